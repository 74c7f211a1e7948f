#pragma once

#include "CascadeKernel.h"
#include "EqBand.h"
#include "FrequencyBands.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace pelmoria
{
/** The equaliser's band stage: 24 second-order bands in series from 20 Hz to 20 kHz (a low
    shelf, 22 bells, a high shelf), each with a target gain that any thread may set. The
    audio thread glides every band whose target has changed towards its new response,
    filters only the bands off unity (or still gliding or ringing out), and leaves the
    audio untouched when every band rests on unity. Nothing here allocates, locks (beyond
    each filter's spin lock) or waits while processing. */
class FilterBank
{
public:
    static constexpr int numBands = ts::dsp::numFrequencyBands;

    /** Every change of a band's gain reaches its new response over this time. */
    static constexpr double glideSeconds = 0.02;

    /** While a band glides, its coefficients are worked out exactly at least this often
        (in samples) and move in a straight line in between. */
    static constexpr int glideSegment = 64;

    /** A band that has landed on unity keeps filtering until what its glide left in its
        filters' states has rung out, then leaves the cascade: as soon as the states are
        below ringOutLevel (-100 dBFS), and at the latest ringOutSeconds after the glide,
        when even the lowest band's leftovers have decayed below the rounding noise that
        loud material keeps stirring up in them. */
    static constexpr float ringOutLevel = 1.0e-5f;
    static constexpr double ringOutSeconds = 0.2;

    /** A gain this close to unity counts as unity: the band leaves the cascade. */
    static constexpr float unityTolerance = 1.0e-6f;

    /** The lowest gain a band is given. */
    static constexpr float gainFloor = 1.58e-4f;

    /** The linear gain of a band set to `decibels` (its fader plus its range dial). */
    static float gainForLevel (float decibels) noexcept;

    FilterBank();

    /** Rebuilds the filters for a sample rate and channel count. Not concurrent with
        processing. */
    void prepare (double sampleRate, int numChannels);

    /** Whatever the targets are when the next block comes is taken at once, without a
        glide: no audio has gone through the filters since preparing. */
    void startOnNextBlock() noexcept;

    /** Publishes a band's linear target gain (exactly 1 for unity). Any thread. */
    void setTargetGain (int bandIndex, float gain) noexcept;

    /** Filters every channel of the buffer in place. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Sets channel `destination`'s filter states in every band to a mix of channels `a`
        and `b` (see EqBand::mixStates), so a channel can take over a signal made of
        others without starting from silence. Audio thread, between blocks. */
    void mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept;

    /** Sets the glide time (0 makes every change take effect at the next sample) and lands
        any glide in progress. Not concurrent with processing. */
    void setGlideTime (double seconds);

    /** The glide length in samples at the current sample rate. */
    int getGlideLength() const noexcept { return glideLength.load (std::memory_order_relaxed); }

    /** The linear target gains of every band, as last published. Any thread. */
    using Gains = std::array<float, numBands>;
    Gains getTargetGains() const noexcept;
    float getTargetGain (int bandIndex) const noexcept { return bandGains[(size_t) bandIndex].load(); }

    /** Whether a band is off unity (and can be represented at the current rate). */
    bool isBandActive (int bandIndex) const noexcept { return activeBands[(size_t) bandIndex].load(); }

    /** A band, to look at. */
    const EqBand& getBand (int bandIndex) const noexcept { return *bands[(size_t) bandIndex]; }

private:
    void landGlides() noexcept;
    void processPreciseBand (EqBand& band, juce::AudioBuffer<float>& buffer) noexcept;
    void processCascade (juce::AudioBuffer<float>& buffer, int numActive) noexcept;
    void finishCascade (juce::AudioBuffer<float>& buffer, int numActive, int numChannels) noexcept;
    EqBand& cascadeBand (int j) noexcept;
    void loadSections (int numActive, int c0, int c1) noexcept;
    void storeSections (int numActive, int c0, int c1) noexcept;
    static void silenceNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    std::array<std::unique_ptr<EqBand>, numBands> bands;

    // The linear gains as last published, and whether each band is off unity (and can be
    // represented at the current rate).
    std::array<std::atomic<float>, numBands> bandGains;
    std::array<std::atomic<bool>, numBands> activeBands;

    double glideTime = glideSeconds;
    std::atomic<int> glideLength { 1 };
    int ringOutLength = 1;

    // Set by startOnNextBlock: no audio has gone through the filters since, so whatever
    // was set in the meantime takes effect with the first block, without a glide.
    bool landOnFirstBlock = false;

    // Scratch space, sized once so the audio thread never allocates.
    std::array<CascadeSection, maxCascadeSections> cascade {};
    std::array<BiquadCoefficients, maxCascadeSections> cascadeSteps {}, cascadeEnds {};
    std::array<int, numBands> cascadeBands {};

    JUCE_DECLARE_NON_COPYABLE (FilterBank)
};
} // namespace pelmoria
