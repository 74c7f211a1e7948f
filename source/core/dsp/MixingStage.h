#pragma once

#include "LevelMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace pelmoria
{
/** Which part of a stereo signal the bands act on; the rest passes untouched. */
enum class StereoMode
{
    stereo = 0, // left and right, each through the bands
    mid,        // (L + R) / 2
    side,       // (L - R) / 2
    left,
    right
};

inline constexpr int numStereoModes = 5;

/** What surrounds the band and turbo stages: the stereo mode's split of the input into
    what the bands act on and its exact recombination with what they leave alone, the
    output level (a glide straight in dB), and the host's bypass, which fades to the
    untouched input while the bands keep running. Every change fades or glides over
    `fadeSeconds`; at its defaults (stereo, 0 dB, not bypassed) the stage does no work.

    A mode change runs the old and the new mode side by side for the fade: the bands
    filter both (on filter channels of their own) and the outputs are crossfaded. The new
    mode's filter channels start from the states the old mode's imply, as far as they do.

    A stereo mode needs exactly two channels; any other channel count (a mono bus) goes
    through the bands as it is. Nothing here allocates, locks or waits while processing.

    In the linear phase mode the path delays what it is given by a latency fixed at
    `prepare`: everything the path does not act on (the input the stereo modes rebuild
    around and the bypass's dry signal) is delayed by the same latency here, so the stage
    stays exact. A change of phase mode fades the output out, lets the path start over in
    the new mode from silence, and fades the input in. */
class MixingStage
{
public:
    static constexpr double fadeSeconds = 0.02;

    /** What runs between the split and the recombination: the bands and turbo, over
        every channel of the buffer it is given (channel c on filter channel c). */
    struct Path
    {
        virtual ~Path() = default;
        virtual void process (juce::AudioBuffer<float>& channels) noexcept = 0;

        /** Sets filter channel `destination`'s states to weightA × channel a's plus
            weightB × channel b's. */
        virtual void mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept = 0;

        /** From the next call on, the path runs in the linear phase mode (delaying by the
            latency) or not, starting from silence. */
        virtual void startPhaseMode (bool linear) noexcept { juce::ignoreUnused (linear); }
    };

    struct Settings
    {
        float outputDecibels = 0.0f; // the output level, auto gain included
        StereoMode mode = StereoMode::stereo;
        bool bypass = false;
        bool linear = false;                     // the linear phase mode (needs a latency)
        LevelMeter* inputMeter = nullptr;        // fed the input, as delayed in the linear mode
    };

    /** Filter channels the path needs for a bus of `numChannels`: a stereo bus needs room
        for two modes at once while one fades into the other. */
    static int pathChannelsFor (int numChannels) noexcept { return numChannels == 2 ? 4 : std::max (1, numChannels); }

    /** Sizes the scratch space and lands every fade; the next block takes its settings
        at once. `linearLatency` is the path's delay in the linear phase mode (0: no such
        mode). Allocates: not for the audio thread. */
    void prepare (double sampleRate, int numChannels, int maximumBlockSize, int linearLatency = 0);

    /** Runs the block through the split, the path, the recombination, the output level
        and the bypass, in place. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings, Path& path) noexcept;

private:
    void processChunk (float* const* io, int numChannels, int numSamples, const Settings& settings, Path& path) noexcept;
    void route (float* const* io, const float* const* untouched, int numSamples, Path& path) noexcept;
    void delayInput (float* const* io, int numChannels, int numSamples) noexcept;
    void fadePhaseSwitch (float* const* io, int numChannels, int numSamples, bool rising) noexcept;
    void startModeFade (int mode, Path& path) noexcept;
    void finishModeFade (Path& path) noexcept;
    void applyGain (float* const* io, int numChannels, int numSamples) noexcept;
    void applyBypass (float* const* io, int numChannels, int numSamples) noexcept;

    /** Writes what a mode's bands act on into `out`, returns how many channels. */
    static int split (int mode, const float* left, const float* right, float* const* out, int numSamples) noexcept;

    /** Rebuilds left and right from the input and what the bands made of the mode's part. */
    static void rebuild (int mode, const float* left, const float* right, const float* const* processed,
                         float* outLeft, float* outRight, int numSamples) noexcept;

    int fadeLength = 1;
    int capacity = 0;
    int numPreparedChannels = 0;
    bool landOnNextBlock = true;

    // Stereo mode: the one running on filter channels 0.., and the one fading in after it.
    int currentMode = 0, incomingMode = -1, requestedMode = 0;
    int modeFadePosition = 0;

    // Output level.
    float gain = 1.0f, gainTarget = 1.0f, gainRatio = 1.0f, lastDecibels = 0.0f;
    int gainRemaining = 0;

    // Bypass: 0 = processed, 1 = the untouched input.
    float bypassMix = 0.0f, bypassTarget = 0.0f;

    std::vector<float> storage;
    std::array<float*, 4> work {};
    std::array<float*, 2> fadeOut {};
    std::vector<float*> dry;

    // The linear phase mode: the delay of what the path does not act on (a ring per
    // channel), the mode running and the switch between the modes.
    int linearLatency = 0, delayPosition = 0;
    std::vector<float> delayStorage;
    std::vector<float*> delayRings, delayed;
    bool runningLinear = false;
    enum class Switch { none, fadingOut, fadingIn };
    Switch phaseSwitch = Switch::none;
    int switchPosition = 0;
};
} // namespace pelmoria
