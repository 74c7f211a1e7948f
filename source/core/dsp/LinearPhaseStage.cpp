#include "LinearPhaseStage.h"

#include "CascadeResponse.h"

#include <cmath>

namespace pelmoria
{
LinearPhaseLayout LinearPhaseLayout::forRate (double sampleRate) noexcept
{
    LinearPhaseLayout l;

    if (! (sampleRate > 0.0))
        return l;

    // About a hundredth of a second per partition (512 samples at 44.1 and 48 kHz): the
    // partition adds its length to the latency, and shorter ones cost more per sample.
    const int octave = (int) std::lround (std::log2 (sampleRate / 96.0));
    l.blockSize = 1 << juce::jlimit (5, 12, octave);
    l.latency = std::max (l.blockSize + 1, (int) std::lround (latencySeconds * sampleRate));
    l.halfLength = l.latency - l.blockSize;
    return l;
}

//==============================================================================
void LinearPhaseDesigner::prepare (double rate, const LinearPhaseLayout& layout)
{
    sampleRate = rate;
    halfLength = std::max (1, layout.halfLength);

    // The response is sampled four times as finely as the FIR resolves it, so the
    // zero-phase impulse response hardly wraps around before it is windowed.
    transformSize = 1024;

    while (transformSize < 4 * (2 * halfLength + 1))
        transformSize *= 2;

    const int numBins = transformSize / 2 + 1;
    wanted.assign ((size_t) numBins, 1.0);
    target.assign ((size_t) numBins, 1.0);
    time.allocate ((size_t) transformSize);
    spectrum.allocate ((size_t) (2 * numBins));

    // A Kaiser window: low side lobes (deep cuts stay deep) for a main lobe narrow enough
    // that the corrections can restore the steep low bands.
    window.assign ((size_t) halfLength + 1, 0.0);
    const double beta = 4.0;
    const auto bessel0 = [] (double x)
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 64 && term > 1.0e-14 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    };

    for (int n = 0; n <= halfLength; ++n)
    {
        const double r = (double) n / (double) (halfLength + 1);
        window[(size_t) n] = bessel0 (beta * std::sqrt (1.0 - r * r)) / bessel0 (beta);
    }

    transforms.plan (transformSize, time.data(), spectrum.data(), false);
}

void LinearPhaseDesigner::design (const FilterBank::Gains& gains, float* kernel) noexcept
{
    if (! transforms.isPlanned())
        return;

    const int numBins = transformSize / 2 + 1;
    const int m = transformSize;
    CascadeResponse (sampleRate).linearMagnitudes (gains, numBins, wanted.data());
    std::copy (wanted.begin(), wanted.end(), target.begin());

    auto* t = time.data();
    auto* s = spectrum.data();

    for (int pass = 0;; ++pass)
    {
        // The target as a zero-phase spectrum, into the time domain, windowed.
        for (int k = 0; k < numBins; ++k)
        {
            s[2 * k] = (float) target[(size_t) k];
            s[2 * k + 1] = 0.0f;
        }

        transforms.inverse (s, t);

        const double scale = 1.0 / m;

        for (int n = 0; n <= halfLength; ++n)
        {
            const auto tap = (float) (t[n] * scale * window[(size_t) n]);
            kernel[halfLength + n] = tap;
            kernel[halfLength - n] = tap;
        }

        if (pass == numCorrections)
            break;

        // What the windowed FIR makes of it (zero phase again), and the target corrected
        // by what that misses of the wanted magnitude.
        std::fill (t, t + m, 0.0f);

        for (int n = 0; n <= halfLength; ++n)
        {
            t[n] = kernel[halfLength + n];

            if (n > 0)
                t[m - n] = kernel[halfLength + n];
        }

        transforms.forward (t, s);

        for (int k = 0; k < numBins; ++k)
            target[(size_t) k] += wanted[(size_t) k] - (double) s[2 * k];
    }
}

std::vector<double> LinearPhaseDesigner::decibelsOf (const float* kernel, int numTaps, double sampleRate,
                                                     const std::vector<double>& frequencies)
{
    // Symmetric about its middle tap: its amplitude is a sum of cosines.
    const int half = numTaps / 2;
    std::vector<double> result;
    result.reserve (frequencies.size());

    for (double hz : frequencies)
    {
        const double omega = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
        double sum = kernel[half];

        for (int n = 1; n <= half; ++n)
            sum += 2.0 * kernel[half + n] * std::cos (omega * n);

        result.push_back (20.0 * std::log10 (std::max (std::abs (sum), 1.0e-12)));
    }

    return result;
}

//==============================================================================
LinearPhaseStage::LinearPhaseStage (const FilterBank& b) : juce::Thread ("Pelmoria linear-phase design"), bank (b) {}

LinearPhaseStage::~LinearPhaseStage()
{
    stopThread (4000);
}

void LinearPhaseStage::prepare (double sampleRate, int numChannels)
{
    stopThread (4000);

    layout = LinearPhaseLayout::forRate (sampleRate);
    const auto fadeLength = std::max (1, (int) std::lround (kernelFadeSeconds * sampleRate));
    convolver.prepare (layout.blockSize, layout.numTaps(), numChannels, fadeLength);
    designer.prepare (sampleRate, layout);
    kernel.assign ((size_t) layout.numTaps(), 0.0f);

    const auto seen = changes.load();
    designer.design (bank.getTargetGains(), kernel.data());
    convolver.setKernelNow (kernel.data(), layout.numTaps());
    designed.store (seen);

    startThread();
}

void LinearPhaseStage::setWanted (bool shouldDesign) noexcept
{
    wanted.store (shouldDesign);
}

void LinearPhaseStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    convolver.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void LinearPhaseStage::run()
{
    while (! threadShouldExit())
    {
        designIfChanged();
        wait (3);
    }
}

void LinearPhaseStage::catchUp()
{
    if (! isUpToDate())
        designIfChanged();
}

void LinearPhaseStage::designIfChanged()
{
    if (! wanted.load())
        return;

    const std::lock_guard<std::mutex> guard (designing);

    const auto seen = changes.load();

    if (seen == designed.load())
        return;

    designer.design (bank.getTargetGains(), kernel.data());
    const int slot = convolver.beginKernel();

    if (slot < 0)
        return;

    convolver.writeKernel (slot, kernel.data(), layout.numTaps());
    convolver.publishKernel (slot);
    designed.store (seen);
    numDesigns.fetch_add (1);
}
} // namespace pelmoria
