#pragma once

#include "FilterBank.h"
#include "PartitionedConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <mutex>

namespace pelmoria
{
/** The sizes of the linear-phase band stage at a sample rate. The latency is the same
    number of milliseconds at every rate: the FIR's own delay (half its length) plus the
    convolution's partition. */
struct LinearPhaseLayout
{
    /** The latency the stage adds, in seconds (rounded to whole samples at each rate):
        4607 samples at 48 kHz, 96.0 ms, which keeps the FIR within 0.25 dB of the exact
        response above 30 Hz for every factory program (75 ms would do for single bands,
        not for the steep low cuts of some programs). */
    static constexpr double latencySeconds = 4607.0 / 48000.0;

    int blockSize = 0;  // the convolution's partition (a power of two)
    int halfLength = 0; // the FIR's delay: it has 2 × halfLength + 1 taps
    int latency = 0;    // halfLength + blockSize

    int numTaps() const noexcept { return 2 * halfLength + 1; }

    static LinearPhaseLayout forRate (double sampleRate) noexcept;
};

/** Designs the linear-phase FIR whose magnitude is the band stage's exact response
    (CascadeResponse) for a set of band gains: the response sampled finely, made into a
    zero-phase impulse response, windowed to the FIR's length, then corrected a few times
    by adding what the windowed FIR's response misses of the wanted one to the target, so
    that what the window smooths away at the steep low bands is put back. Allocates in
    `prepare` only. */
class LinearPhaseDesigner
{
public:
    static constexpr int numCorrections = 8;

    void prepare (double sampleRate, const LinearPhaseLayout& layout);

    /** Writes the 2 × halfLength + 1 taps for the gains into `kernel`. Allocates nothing. */
    void design (const FilterBank::Gains& gains, float* kernel) noexcept;

    /** A symmetric FIR's magnitude in dB at each frequency (Hz at `sampleRate`), worked
        out from its taps (to check a design). */
    static std::vector<double> decibelsOf (const float* kernel, int numTaps, double sampleRate, const std::vector<double>& frequencies);

private:
    double sampleRate = 48000.0;
    int halfLength = 0, transformSize = 0;
    RealTransforms transforms;
    std::vector<double> wanted, target, window;
    AlignedFloats time, spectrum;
};

/** The band stage as one linear-phase FIR: the convolution on the audio thread and, on a
    thread of its own, the design of a new kernel whenever the band gains change (it polls
    a change count every few milliseconds, so changes made on the audio thread need no
    signal). Designs that arrive faster than they are made are coalesced: each design
    takes the gains as they are when it starts. The convolver crossfades to each new
    kernel. */
class LinearPhaseStage : private juce::Thread
{
public:
    static constexpr double kernelFadeSeconds = 0.02;

    explicit LinearPhaseStage (const FilterBank& bank);
    ~LinearPhaseStage() override;

    /** Lays the stage out for a rate and channel count and designs the current gains'
        kernel at once. Allocates: not the audio thread. */
    void prepare (double sampleRate, int numChannels);

    const LinearPhaseLayout& getLayout() const noexcept { return layout; }

    /** Whether kernels are wanted (the mode is linear): the designing thread idles
        otherwise. Any thread. */
    void setWanted (bool shouldDesign) noexcept;

    /** The band gains have changed. Any thread, the audio thread included. */
    void gainsChanged() noexcept { changes.fetch_add (1, std::memory_order_relaxed); }

    /** Convolves every channel of the buffer in place (channel c on convolution channel c),
        delayed by the layout's latency. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    void mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept
    {
        convolver.mixChannelStates (destination, a, weightA, b, weightB);
    }

    /** Offline processing only: designs and hands over the kernel for the current gains
        on the calling thread if one is due (waiting for a design in progress), so that a
        render faster than real time never runs ahead of its settings. */
    void catchUp();

    /** Clears the histories (a new start after silence). Audio thread. */
    void reset() noexcept { convolver.reset(); }

    /** Designs waiting or in progress have all been made and handed over (for tests). */
    bool isUpToDate() const noexcept { return designed.load() == changes.load(); }

    /** The number of kernels designed since preparing (for tests). */
    int getNumDesigns() const noexcept { return numDesigns.load(); }

private:
    void run() override;
    void designIfChanged();

    const FilterBank& bank;
    LinearPhaseLayout layout;
    LinearPhaseDesigner designer;
    PartitionedConvolver convolver;
    std::vector<float> kernel;
    std::mutex designing; // the designing thread's, or an offline render's
    std::atomic<bool> wanted { false };
    std::atomic<unsigned> changes { 0 }, designed { 0 };
    std::atomic<int> numDesigns { 0 };
};
} // namespace pelmoria
