/*
 * Solos one frequency band with a click-free crossfade. `design` chooses the coefficients: a
 * Butterworth cascade for the two end bands, or four identical band-pass sections for any band
 * between. `process` cuts each block into runs that either fade or hold the mix steady. `run`
 * sends each channel through the cascade and blends the result with the dry input. The shared
 * state is `band`, `mix` and the per-channel section states, which `begin` clears when a band
 * starts from idle. `prepare` must come first, because it sizes `states` and sets the fade `step`.
 */
#include "BandListen.h"

#include "FrequencyBands.h"

#include <cmath>
#include <complex>

namespace pelmoria
{
namespace
{
enum class Shape { lowPass, highPass, bandPass };

// Works out the angle w and alpha = sin w / 2q. The default numerator (alpha, 0, -alpha) is the
// band-pass, whose gain at `hz` is 1. All terms are divided by a0 so the section can run with a0 =
// 1.
BandListen::Section section (Shape shape, double sampleRate, double hz, double q) noexcept
{
    const double w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    const double cosine = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    double b0 = alpha, b1 = 0.0, b2 = -alpha;

    if (shape == Shape::lowPass)
    {
        b0 = b2 = 0.5 * (1.0 - cosine);
        b1 = 1.0 - cosine;
    }
    else if (shape == Shape::highPass)
    {
        b0 = b2 = 0.5 * (1.0 + cosine);
        b1 = -(1.0 + cosine);
    }

    return { b0 / a0, b1 / a0, b2 / a0, -2.0 * cosine / a0, (1.0 - alpha) / a0 };
}
} // namespace

BandListen::Design BandListen::design (int band, double sampleRate) noexcept
{
    const int last = ts::dsp::numFrequencyBands - 1;
    band = juce::jlimit (0, last, band);

    // A region at or beyond half the sample rate is heard as the top of what there is.
    const double hz = std::min ((double) ts::dsp::frequencyBands[(size_t) band], 0.45 * sampleRate);
    Design d;

    if (band == 0 || band == last)
    {
        // Eighth-order Butterworth: the four sections' Q from the poles' angles.
        for (int k = 0; k < numSections; ++k)
        {
            // For four sections this gives q ≈ 0.51, 0.60, 0.90 and 2.56 for k = 0 to 3.
            const double q = 1.0 / (2.0 * std::cos ((2 * k + 1) * juce::MathConstants<double>::pi / (4.0 * numSections)));
            d[(size_t) k] = section (band == 0 ? Shape::lowPass : Shape::highPass, sampleRate, hz, q);
        }

        return d;
    }

    // Each section 3/numSections dB down at the edges, half a band's spacing either side.
    const double halfSpacing = std::pow (1000.0, 0.5 / last);
    // A band-pass section's power at frequency ratio x from its centre is 1 / (1 + q²(x - 1/x)²).
    // Setting this to 2^(-1/numSections) at x = halfSpacing gives this q, so the four sections
    // together fall 3 dB at the edges.
    const double q = std::sqrt (std::pow (2.0, 1.0 / numSections) - 1.0) / (halfSpacing - 1.0 / halfSpacing);
    d.fill (section (Shape::bandPass, sampleRate, hz, q));
    return d;
}

double BandListen::powerGain (const Design& sections, double hz, double sampleRate) noexcept
{
    // z here stands for e^(-jw), the delay term. Each section's squared magnitude is multiplied
    // into the total.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / sampleRate);
    double power = 1.0;

    for (const auto& s : sections)
        power *= std::norm ((s.b0 + z * (s.b1 + z * s.b2)) / (1.0 + z * (s.a1 + z * s.a2)));

    return power;
}

void BandListen::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // This is the mix change per sample. At 48000 Hz a fade lasts 960 samples. The floor of 1
    // keeps `step` at most 1 for very low rates.
    step = 1.0 / std::max (1.0, fadeSeconds * sampleRate);
    states.assign ((size_t) std::max (0, numChannels), {});
    reset();
}

void BandListen::reset() noexcept
{
    band = -1;
    mix = 0.0;
}

void BandListen::begin (int newBand) noexcept
{
    band = newBand;
    mix = 0.0;
    sections = design (newBand, sampleRate);

    for (auto& channel : states)
        channel.fill ({});
}

void BandListen::process (juce::AudioBuffer<float>& buffer, int requestedBand) noexcept
{
    const int n = buffer.getNumSamples();

    for (int pos = 0; pos < n;)
    {
        if (band < 0)
        {
            if (requestedBand < 0)
                return;

            begin (requestedBand);
        }

        // A request for a different band fades the current one out first. Once `mix` reaches 0,
        // `band` returns to -1, and the next pass of the loop begins the new band. While fading,
        // the run stops where `mix` reaches its target. For example, mix 0.5 with step 1/960 stops
        // after 480 samples.
        const double target = requestedBand == band ? 1.0 : 0.0;
        int length = n - pos;

        if (mix != target)
            length = std::min (length, (int) std::ceil (std::abs (target - mix) / step));

        run (buffer, pos, length, target);
        pos += length;

        if (mix == 0.0 && target == 0.0)
            band = -1;
    }
}

void BandListen::run (juce::AudioBuffer<float>& buffer, int start, int length, double target) noexcept
{
    const double startMix = mix;
    // Moves one step toward the target and never overshoots it.
    const auto approach = [this, target] (double m)
    {
        return target > m ? std::min (target, m + step) : std::max (target, m - step);
    };

    // Channels beyond those sized in `prepare` pass through untouched.
    for (int c = 0; c < std::min (buffer.getNumChannels(), (int) states.size()); ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        auto& channel = states[(size_t) c];
        // Every channel starts from the same mix and follows the same steps, so they all fade
        // together. The member `mix` is advanced by the same number of steps at the end.
        double m = startMix;

        for (int i = 0; i < length; ++i)
        {
            const double in = x[i];
            double y = in;

            for (size_t k = 0; k < (size_t) numSections; ++k)
            {
                const auto& s = sections[k];
                auto& st = channel[k];
                // This is the transposed direct form II: s1 and s2 carry the section's two delayed
                // sums.
                const double out = s.b0 * y + st.s1;
                st.s1 = s.b1 * y - s.a1 * out + st.s2;
                st.s2 = s.b2 * y - s.a2 * out;
                y = out;
            }

            m = approach (m);
            // A linear blend: m = 0 is the dry input, m = 1 the filtered signal.
            x[i] = (float) (in + m * (y - in));
        }

        // One bad input sample must not latch the filters.
        for (auto& st : channel)
            if (! std::isfinite (st.s1) || ! std::isfinite (st.s2))
                channel.fill ({});
    }

    for (int i = 0; i < length; ++i)
        mix = approach (mix);
}
} // namespace pelmoria
