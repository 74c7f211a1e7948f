#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace pelmoria
{
/** Held around every FFTW plan made or destroyed in the process (its planner is not
    reentrant). */
std::mutex& fftwPlanningLock();

/** A forward (real to complex) and an inverse (complex to real) FFTW transform of one
    length, planned on given rows and then run on any rows with FFTW's alignment. Planning
    and destroying take `fftwPlanningLock`; running them is safe from any thread. */
class RealTransforms
{
public:
    RealTransforms() = default;
    ~RealTransforms();

    /** Plans both transforms of `length` samples (`complex` holds length / 2 + 1 bins),
        measuring the fastest way where `measure`, else guessing it (much quicker). */
    void plan (int length, float* time, float* complex, bool measure);

    bool isPlanned() const noexcept { return forwardPlan != nullptr; }
    void forward (float* time, float* complex) const noexcept;
    void inverse (float* complex, float* time) const noexcept;

private:
    void destroy() noexcept;

    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;

    JUCE_DECLARE_NON_COPYABLE (RealTransforms)
};

/** Floats from FFTW's allocator, aligned for its SIMD code. */
struct AlignedFloats
{
    struct Free
    {
        void operator() (float* p) const noexcept;
    };

    void allocate (size_t count);
    float* data() const noexcept { return memory.get(); }
    size_t size() const noexcept { return count; }

private:
    std::unique_ptr<float, Free> memory;
    size_t count = 0;
};

/** A long FIR applied to several channels by uniformly partitioned overlap-save
    convolution (FFTW's real transforms, spectra kept as separate real and imaginary
    rows), with a latency of exactly one partition, `blockSize` samples, whatever the
    lengths of the blocks it is given.

    Kernels live in a few slots. A thread that designs kernels writes one into a free slot
    (`beginKernel`/`publishKernel`); the audio thread picks the latest published kernel up
    at a partition boundary and crossfades from the kernel it was using to the new one
    over `fadeLength` samples (both are applied to the same input history, so the fade
    costs a second multiply-accumulate and inverse transform while it lasts). Kernels
    published faster than they are faded in are coalesced: the last one wins.

    Nothing on the audio thread allocates, locks or waits. */
class PartitionedConvolver
{
public:
    static constexpr int numSlots = 4;


    /** Sizes everything for kernels of up to `maxKernelLength` taps. Allocates and plans
        the transforms: not the audio thread, not concurrent with anything else here. */
    void prepare (int blockSize, int maxKernelLength, int numChannels, int fadeLength);

    int getBlockSize() const noexcept { return blockSize; }
    int getNumChannels() const noexcept { return numChannels; }

    /** Installs a kernel at once, without a fade, and clears the histories. Not the audio
        thread, not concurrent with processing or with a kernel being designed. */
    void setKernelNow (const float* kernel, int length);

    /** The designing thread: a slot to write the next kernel into (never one the audio
        thread uses or may pick up), then its transform, then its publication. */
    int beginKernel() noexcept;
    void writeKernel (int slot, const float* kernel, int length) noexcept;
    void publishKernel (int slot) noexcept;

    /** Convolves channel c of `channels` on convolution channel c, in place, delayed by
        one block. Audio thread. */
    void process (float* const* channels, int numChannelsToProcess, int numSamples) noexcept;

    /** Channel `destination`'s histories become weightA × channel a's plus weightB ×
        channel b's (a weight of 0 for both clears them). Audio thread, between blocks. */
    void mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept;

    /** Clears every channel's histories; a fade in progress lands. Audio thread. */
    void reset() noexcept;

    /** Whether a crossfade between kernels is in progress (to look at, from the audio thread). */
    bool isFading() const noexcept { return fadeSlot >= 0; }

private:
    void runBlock (int numChannelsToProcess) noexcept;
    void takePublishedKernel() noexcept;
    void landNewestKernel() noexcept;
    void accumulate (const float* kernel, int channel, float* outRe, float* outIm) const noexcept;
    float* kernelRow (int slot, int partition, int imaginary) const noexcept;

    int blockSize = 0, numBins = 0, numPartitions = 0, numChannels = 0, fadeLength = 1;

    // Transforms of twice the block size.
    RealTransforms transforms;

    // Kernel spectra: slot × partition × (real row, imaginary row) × numBins.
    AlignedFloats kernels;

    // Per channel: the last two blocks of input (the transform's frame), the position in
    // the current block, the spectra of the last `numPartitions` frames (a ring), and the
    // block of output waiting to go out.
    AlignedFloats frames, spectra, pending;
    int position = 0, ringHead = 0;
    bool fresh = true; // nothing processed since the histories were cleared

    // Scratch for one channel's transforms and sums.
    AlignedFloats scratchTime, scratchComplex, sumRe, sumIm, fadeRe, fadeIm, fadeTime;
    AlignedFloats silence; // a row of zeros, the partner of an odd partition out

    // The designing thread's own scratch for a kernel's transforms.
    AlignedFloats designTime, designComplex;

    // The kernel in use, the one fading in (-1: none) and how far the fade is.
    int currentSlot = 0, fadeSlot = -1, fadePosition = 0;

    // Handing kernels from the designing thread to the audio thread.
    std::atomic<int> published { -1 };
    std::atomic<unsigned> slotsInUse { 1u };
    int lastPublished = 0;
};
} // namespace pelmoria
