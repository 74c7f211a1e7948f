#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace pelmoria
{
/** Listening to one band: the signal through a band-pass over that band's region,
    crossfaded in and out so that neither starting nor stopping clicks.

    A bell's region is centred on its frequency and as wide as the spacing of the bands
    (a ratio of 1000^(1/23), its edges half-way to its neighbours on a log axis): four
    equal band-pass sections whose cascade is 3 dB down at the edges. The low shelf's
    region is what lies below its corner, the high shelf's what lies above it: four
    sections of an eighth-order Butterworth low-pass or high-pass there.

    The stage does nothing at all, and costs nothing per sample, while no band is asked
    for and no fade is under way. Asked for another band while listening, it fades back
    to the full sound and then into the new band. Audio thread only: nothing allocates
    after `prepare`. */
class BandListen
{
public:
    static constexpr int numSections = 4;
    static constexpr double fadeSeconds = 0.02;

    /** Second-order section coefficients, normalised (a0 = 1). */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    using Design = std::array<Section, numSections>;

    /** The sections over a band's region at a sample rate. */
    static Design design (int band, double sampleRate) noexcept;

    /** The sections' power gain at a frequency. */
    static double powerGain (const Design& sections, double hz, double sampleRate) noexcept;

    /** Sizes the stage for a sample rate and channel count, and ends any listening. */
    void prepare (double sampleRate, int numChannels);

    /** Ends any listening at once. */
    void reset() noexcept;

    /** Plays the block through the band-pass of `requestedBand` (-1: the full sound),
        fading between the two over `fadeSeconds`. */
    void process (juce::AudioBuffer<float>& buffer, int requestedBand) noexcept;

    /** The band being heard or faded, -1 when the stage is idle. */
    int getBand() const noexcept { return band; }

    /** How much of the output is the band-pass (0 the full sound, 1 the band alone). */
    double getMix() const noexcept { return mix; }

private:
    struct State
    {
        double s1 = 0.0, s2 = 0.0;
    };

    void begin (int newBand) noexcept;
    void run (juce::AudioBuffer<float>& buffer, int start, int length, double target) noexcept;

    double sampleRate = 48000.0;
    double step = 1.0;
    Design sections {};
    std::vector<std::array<State, numSections>> states;
    int band = -1;
    double mix = 0.0;
};
} // namespace pelmoria
