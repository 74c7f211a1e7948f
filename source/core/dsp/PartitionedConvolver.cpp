/*
 * Convolves each channel with a long kernel by uniformly partitioned overlap-save in the frequency
 * domain, using FFTW real transforms of twice the block size, at one block of latency. The kernel
 * is split into block-sized partitions whose spectra sit in one of `numSlots` slots; each channel
 * keeps a ring of its recent input-frame spectra, and each block sums ring spectrum p × partition
 * p before one inverse transform. Another thread picks a free slot with `beginKernel`, fills it
 * with `writeKernel` and hands it over with `publishKernel`; the audio thread takes it at a block
 * boundary and crossfades the two slots' outputs over `fadeLength` samples. The atomics
 * `published` and `slotsInUse` are the only state both threads touch.
 */
#include "PartitionedConvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace pelmoria
{
namespace
{
// Rows are padded to a multiple of 16 floats, so each row sits a multiple of 64 bytes from the
// aligned base and keeps its alignment (257 bins take 272 floats).
constexpr int rowAlignment = 16;

int roundUpToAlignment (int n) noexcept
{
    return (n + rowAlignment - 1) / rowAlignment * rowAlignment;
}

// The bit for a slot in the `slotsInUse` mask; slots must stay below 32.
unsigned bitOf (int slot) noexcept
{
    return 1u << (unsigned) slot;
}

// y (+)= x × h + x2 × h2 over a row of complex bins kept as separate real and imaginary
// rows: two partitions a pass, so the sums go through memory half as often (with `first`
// the sums start from these products). On x86-64 a second copy is built for AVX2 with FMA,
// chosen as the module loads where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
__attribute__ ((target_clones ("arch=haswell", "default")))
#endif
void multiplyAccumulate (const float* __restrict xr, const float* __restrict xi, const float* __restrict hr,
                         const float* __restrict hi, const float* __restrict xr2, const float* __restrict xi2,
                         const float* __restrict hr2, const float* __restrict hi2, float* __restrict yr,
                         float* __restrict yi, size_t count, bool first) noexcept
{
    // With `first` the outputs are overwritten, so the sums never need clearing before the first
    // pair of partitions.
    if (first)
    {
        for (size_t k = 0; k < count; ++k)
        {
            yr[k] = xr[k] * hr[k] - xi[k] * hi[k] + xr2[k] * hr2[k] - xi2[k] * hi2[k];
            yi[k] = xr[k] * hi[k] + xi[k] * hr[k] + xr2[k] * hi2[k] + xi2[k] * hr2[k];
        }
    }
    else
    {
        for (size_t k = 0; k < count; ++k)
        {
            yr[k] += xr[k] * hr[k] - xi[k] * hi[k] + xr2[k] * hr2[k] - xi2[k] * hi2[k];
            yi[k] += xr[k] * hi[k] + xi[k] * hr[k] + xr2[k] * hi2[k] + xi2[k] * hr2[k];
        }
    }
}
} // namespace

std::mutex& fftwPlanningLock()
{
    // FFTW's planner is not reentrant: every plan in the process is made under this lock.
    static std::mutex lock;
    return lock;
}

// The deleter matches `fftwf_alloc_real`, which hands out FFTW-aligned memory.
void AlignedFloats::Free::operator() (float* p) const noexcept
{
    fftwf_free (p);
}

// Zero-filled; a size of zero leaves no memory at all.
void AlignedFloats::allocate (size_t n)
{
    memory.reset (n > 0 ? fftwf_alloc_real (n) : nullptr);

    if (n > 0 && memory == nullptr)
        throw std::bad_alloc();

    count = n;
    std::fill (memory.get(), memory.get() + n, 0.0f);
}

RealTransforms::~RealTransforms()
{
    destroy();
}

// FFTW's plan destruction is not thread-safe either, so it takes the same lock as planning.
void RealTransforms::destroy() noexcept
{
    const std::lock_guard<std::mutex> guard (fftwPlanningLock());

    if (forwardPlan != nullptr)
        fftwf_destroy_plan ((fftwf_plan) forwardPlan);

    if (inversePlan != nullptr)
        fftwf_destroy_plan ((fftwf_plan) inversePlan);

    forwardPlan = inversePlan = nullptr;
}

// `destroy` runs before the lock is taken because it takes the lock itself and the mutex is not
// recursive. FFTW_MEASURE overwrites the given arrays while planning.
void RealTransforms::plan (int length, float* time, float* complex, bool measure)
{
    destroy();
    const std::lock_guard<std::mutex> guard (fftwPlanningLock());
    const unsigned flags = measure ? FFTW_MEASURE : FFTW_ESTIMATE;
    forwardPlan = fftwf_plan_dft_r2c_1d (length, time, (fftwf_complex*) complex, flags);
    inversePlan = fftwf_plan_dft_c2r_1d (length, (fftwf_complex*) complex, time, flags);
}

// Runs the plan on other arrays, which must share the alignment of those it was planned on; writes
// `numBins` interleaved complex values.
void RealTransforms::forward (float* time, float* complex) const noexcept
{
    fftwf_execute_dft_r2c ((fftwf_plan) forwardPlan, time, (fftwf_complex*) complex);
}

// FFTW's complex-to-real transform overwrites its input, so callers pass a scratch copy.
void RealTransforms::inverse (float* complex, float* time) const noexcept
{
    fftwf_execute_dft_c2r ((fftwf_plan) inversePlan, (fftwf_complex*) complex, time);
}

// Allocates and plans: not for the audio thread. For example, a block of 256 and a kernel of 1000
// samples give 257 bins and 4 partitions.
void PartitionedConvolver::prepare (int newBlockSize, int maxKernelLength, int newNumChannels, int newFadeLength)
{
    blockSize = std::max (16, newBlockSize);
    numBins = blockSize + 1;
    numPartitions = std::max (1, (maxKernelLength + blockSize - 1) / blockSize);
    numChannels = std::max (1, newNumChannels);
    fadeLength = std::max (1, newFadeLength);

    const auto row = (size_t) roundUpToAlignment (numBins);
    const auto frameLength = (size_t) (2 * blockSize);

    // Laid out as slot, then partition, then a real row and an imaginary row.
    kernels.allocate ((size_t) numSlots * (size_t) numPartitions * 2 * row);
    frames.allocate ((size_t) numChannels * frameLength);
    spectra.allocate ((size_t) numChannels * (size_t) numPartitions * 2 * row);
    pending.allocate ((size_t) numChannels * (size_t) blockSize);
    scratchTime.allocate (frameLength);
    scratchComplex.allocate (2 * row);
    designTime.allocate (frameLength);
    designComplex.allocate (2 * row);
    sumRe.allocate (row);
    sumIm.allocate (row);
    fadeRe.allocate (row);
    fadeIm.allocate (row);
    fadeTime.allocate (frameLength);
    silence.allocate (row);

    // Planned on the scratch rows (measured: they run on the audio thread); every row
    // handed to them later has FFTW's alignment.
    transforms.plan (2 * blockSize, scratchTime.data(), scratchComplex.data(), true);

    // Measuring the plans overwrote the scratch rows, so they are cleared afterwards.
    std::fill (scratchTime.data(), scratchTime.data() + frameLength, 0.0f);
    std::fill (scratchComplex.data(), scratchComplex.data() + 2 * row, 0.0f);

    // Slot 0 is current and in use, no fade runs and no kernel waits.
    currentSlot = 0;
    fadeSlot = -1;
    fadePosition = 0;
    position = 0;
    ringHead = 0;
    published.store (-1);
    slotsInUse.store (bitOf (0));
    lastPublished = 0;
}

// For example, slot 1, partition 2, imaginary is row ((1 × partitions + 2) × 2 + 1).
float* PartitionedConvolver::kernelRow (int slot, int partition, int imaginary) const noexcept
{
    const auto row = (size_t) roundUpToAlignment (numBins);
    return kernels.data() + (((size_t) slot * (size_t) numPartitions + (size_t) partition) * 2 + (size_t) imaginary) * row;
}

// Meant for the designer thread, on a slot from `beginKernel`; it uses its own design rows, not
// the audio thread's scratch. A kernel longer than partitions × block size is cut short, a shorter
// one zero-padded.
void PartitionedConvolver::writeKernel (int slot, const float* kernel, int length) noexcept
{
    if (slot < 0 || slot >= numSlots || kernels.data() == nullptr)
        return;

    // Each partition zero-padded to a frame, transformed, with the inverse transform's
    // 1 / (2 × blockSize) folded in.
    const float scale = 1.0f / (float) (2 * blockSize);
    auto* time = designTime.data();
    auto* spectrum = designComplex.data();

    for (int p = 0; p < numPartitions; ++p)
    {
        const int start = p * blockSize;
        // With a block of 256 and a length of 600, partitions take 256, 256, 88 and 0 samples.
        const int count = juce::jlimit (0, blockSize, length - start);
        std::fill (time, time + 2 * blockSize, 0.0f);

        if (count > 0)
            std::copy (kernel + start, kernel + start + count, time);

        transforms.forward (time, spectrum);

        auto* re = kernelRow (slot, p, 0);
        auto* im = kernelRow (slot, p, 1);

        for (int k = 0; k < numBins; ++k)
        {
            re[k] = spectrum[2 * k] * scale;
            im[k] = spectrum[2 * k + 1] * scale;
        }
    }
}

// Not concurrent with processing: it overwrites slot 0, drops any kernel waiting and clears every
// history.
void PartitionedConvolver::setKernelNow (const float* kernel, int length)
{
    writeKernel (0, kernel, length);
    currentSlot = 0;
    fadeSlot = -1;
    published.store (-1);
    slotsInUse.store (bitOf (0));
    lastPublished = 0;
    reset();
}

// Returns -1 when every slot is excluded.
int PartitionedConvolver::beginKernel() noexcept
{
    // Never a slot the audio thread uses, the one it may be about to take, or the one last
    // handed over (it may have been taken a moment ago).
    unsigned used = slotsInUse.load() | bitOf (lastPublished);
    const int waiting = published.load();

    if (waiting >= 0)
        used |= bitOf (waiting);

    for (int s = 0; s < numSlots; ++s)
        if ((used & bitOf (s)) == 0)
            return s;

    return -1;
}

void PartitionedConvolver::publishKernel (int slot) noexcept
{
    if (slot < 0 || slot >= numSlots)
        return;

    lastPublished = slot;
    // The replaced slot is neither waiting nor last published, so `beginKernel` may hand it out
    // again.
    published.exchange (slot); // one not yet taken is simply replaced: the last one wins
}

// Audio thread, only at a block boundary with no fade running.
void PartitionedConvolver::takePublishedKernel() noexcept
{
    int slot = published.load();

    if (slot < 0 || slot == currentSlot)
        return;

    // The slot is marked as used before it is taken, so the designer never picks it.
    slotsInUse.store (bitOf (currentSlot) | bitOf (slot));

    // If the designer published another slot since the load, the exchange fails and nothing is
    // taken; the next block tries again.
    if (published.compare_exchange_strong (slot, -1))
    {
        fadeSlot = slot;
        fadePosition = 0;
    }
    else
    {
        slotsInUse.store (bitOf (currentSlot));
    }
}

// Frequency-domain convolution sum: partition p multiplies the spectrum of the frame taken p
// blocks ago.
void PartitionedConvolver::accumulate (const float* kernel, int channel, float* outRe, float* outIm) const noexcept
{
    const auto row = (size_t) roundUpToAlignment (numBins);
    const auto* channelSpectra = spectra.data() + (size_t) channel * (size_t) numPartitions * 2 * row;
    // With 4 partitions, head 1 and p = 2, the spectrum is ring entry (1 − 2 + 4) % 4 = 3.
    const auto spectrumOf = [&] (int p) { return channelSpectra + (size_t) ((ringHead - p + numPartitions) % numPartitions) * 2 * row; };
    const auto kernelOf = [&] (int p) { return kernel + (size_t) p * 2 * row; };

    // Two partitions a pass; an odd one out pairs with a row of zeros.
    for (int p = 0; p + 1 < numPartitions; p += 2)
    {
        const auto* x = spectrumOf (p);
        const auto* x2 = spectrumOf (p + 1);
        const auto* h = kernelOf (p);
        const auto* h2 = kernelOf (p + 1);
        multiplyAccumulate (x, x + row, h, h + row, x2, x2 + row, h2, h2 + row, outRe, outIm, row, p == 0);
    }

    // With one partition this is the only pass, so it starts the sums; with three it adds to the
    // pair before it.
    if (numPartitions % 2 != 0)
    {
        const auto* x = spectrumOf (numPartitions - 1);
        const auto* h = kernelOf (numPartitions - 1);
        const auto* zero = silence.data();
        multiplyAccumulate (x, x + row, h, h + row, zero, zero, zero, zero, outRe, outIm, row, numPartitions == 1);
    }
}

// Called once per `blockSize` samples, when every channel's frame holds a full new block.
void PartitionedConvolver::runBlock (int numChannelsToProcess) noexcept
{
    if (fadeSlot < 0)
        takePublishedKernel();

    // The newest spectrum replaces the oldest, which no partition reaches any more.
    ringHead = (ringHead + 1) % numPartitions;

    const auto row = (size_t) roundUpToAlignment (numBins);
    auto* complex = scratchComplex.data();

    for (int c = 0; c < numChannelsToProcess; ++c)
    {
        auto* frame = frames.data() + (size_t) c * (size_t) (2 * blockSize);
        auto* newest = spectra.data() + ((size_t) c * (size_t) numPartitions + (size_t) ringHead) * 2 * row;

        transforms.forward (frame, complex);

        for (int k = 0; k < numBins; ++k)
        {
            newest[k] = complex[2 * k];
            newest[row + (size_t) k] = complex[2 * k + 1];
        }

        // The newer half becomes the older half of the next frame: the frames overlap by one
        // block.
        std::copy (frame + blockSize, frame + 2 * blockSize, frame);

        // Copies the sums into scratch first because the inverse transform overwrites its input.
        const auto inverse = [&] (const float* re, const float* im, float* time)
        {
            for (int k = 0; k < numBins; ++k)
            {
                complex[2 * k] = re[k];
                complex[2 * k + 1] = im[k];
            }

            transforms.inverse (complex, time);
        };

        accumulate (kernelRow (currentSlot, 0, 0), c, sumRe.data(), sumIm.data());
        inverse (sumRe.data(), sumIm.data(), scratchTime.data());

        auto* out = pending.data() + (size_t) c * (size_t) blockSize;
        // Overlap-save: the first half of the inverse is circularly aliased, so only the second
        // half is kept.
        const auto* wet = scratchTime.data() + blockSize;

        if (fadeSlot < 0)
        {
            std::copy (wet, wet + blockSize, out);
            continue;
        }

        accumulate (kernelRow (fadeSlot, 0, 0), c, fadeRe.data(), fadeIm.data());
        inverse (fadeRe.data(), fadeIm.data(), fadeTime.data());

        const auto* incoming = fadeTime.data() + blockSize;
        const float step = 1.0f / (float) fadeLength;

        for (int i = 0; i < blockSize; ++i)
        {
            // A per-sample ramp; with a fade of 960 and blocks of 256, t reaches 1 at sample 960
            // of the fourth block and stays there.
            const float t = std::min (1.0f, (float) (fadePosition + i + 1) * step);
            out[i] = wet[i] + t * (incoming[i] - wet[i]);
        }
    }

    // A fade ends only on a block boundary; the old slot is then released to the designer.
    if (fadeSlot >= 0)
    {
        fadePosition += blockSize;

        if (fadePosition >= fadeLength)
        {
            currentSlot = fadeSlot;
            fadeSlot = -1;
            slotsInUse.store (bitOf (currentSlot));
        }
    }
}

// Input goes into the frames, and output comes from `pending`, which the previous block filled, so
// the output lags by one block. Channels beyond those prepared are left untouched.
void PartitionedConvolver::process (float* const* channels, int numChannelsToProcess, int numSamples) noexcept
{
    numChannelsToProcess = std::min (numChannelsToProcess, numChannels);

    if (kernels.data() == nullptr || numChannelsToProcess <= 0)
        return;

    // Nothing heard since the histories were cleared: a kernel handed over meanwhile
    // (an offline render's settings, say) applies from the first sample.
    if (fresh && numSamples > 0)
    {
        fresh = false;
        landNewestKernel();
    }

    // Works up to each block boundary: at position 200 of 256 with 100 samples, it takes 56, runs
    // the block, then takes 44.
    for (int done = 0; done < numSamples;)
    {
        const int take = std::min (blockSize - position, numSamples - done);

        for (int c = 0; c < numChannelsToProcess; ++c)
        {
            auto* io = channels[c] + done;
            auto* in = frames.data() + (size_t) c * (size_t) (2 * blockSize) + (size_t) (blockSize + position);
            const auto* out = pending.data() + (size_t) c * (size_t) blockSize + (size_t) position;

            for (int i = 0; i < take; ++i)
            {
                const float x = io[i];
                io[i] = out[i];
                in[i] = x;
            }
        }

        position += take;
        done += take;

        if (position == blockSize)
        {
            runBlock (numChannelsToProcess);
            position = 0;
        }
    }
}

// Every history here is linear in the input, so the destination continues as if it had been fed
// weightA × a plus weightB × b. Indices out of range make it do nothing.
void PartitionedConvolver::mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept
{
    if (! juce::isPositiveAndBelow (destination, numChannels) || ! juce::isPositiveAndBelow (a, numChannels)
        || ! juce::isPositiveAndBelow (b, numChannels))
        return;

    const auto mix = [&] (float* base, size_t perChannel)
    {
        auto* d = base + (size_t) destination * perChannel;
        const auto* x = base + (size_t) a * perChannel;
        const auto* y = base + (size_t) b * perChannel;

        for (size_t i = 0; i < perChannel; ++i)
            d[i] = weightA * x[i] + weightB * y[i];
    };

    const auto row = (size_t) roundUpToAlignment (numBins);
    mix (frames.data(), (size_t) (2 * blockSize));
    mix (spectra.data(), (size_t) numPartitions * 2 * row);
    mix (pending.data(), (size_t) blockSize);
}

// Before any preparing there is nothing to clear. `fresh` makes the next non-empty `process` take
// any kernel published meanwhile without a fade.
void PartitionedConvolver::reset() noexcept
{
    if (kernels.data() == nullptr)
        return;

    std::fill (frames.data(), frames.data() + frames.size(), 0.0f);
    std::fill (spectra.data(), spectra.data() + spectra.size(), 0.0f);
    std::fill (pending.data(), pending.data() + pending.size(), 0.0f);
    position = 0;

    landNewestKernel();
    fresh = true;
}

// Also ends a fade in progress at once, in favour of the incoming slot.
void PartitionedConvolver::landNewestKernel() noexcept
{
    // With no history there is nothing to fade: the newest kernel takes over at once.
    if (fadeSlot < 0)
        takePublishedKernel();

    if (fadeSlot >= 0)
    {
        currentSlot = fadeSlot;
        fadeSlot = -1;
        slotsInUse.store (bitOf (currentSlot));
    }
}
} // namespace pelmoria
