/*
 * Checks that the low-shelf, high-shelf and peak coefficient makers give exactly the five numbers
 * that JUCE's IIRCoefficients makers give, both when called with a rate and a frequency and when
 * called with a FilterAngle worked out beforehand. Every case runs at three rates and five gains
 * with EqBand's default Q, and a single differing bit fails it.
 */
#include "core/dsp/Biquad.h"
#include "core/dsp/EqBand.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

using namespace pelmoria;

TEST (Biquad, CoefficientsMatchTheFrameworkFormulas)
{
    // EXPECT_EQ rather than a tolerance, so the formulas must agree to the bit; JUCE keeps its
    // coefficients already divided by a0, in the order b0, b1, b2, a1, a2.
    const auto check = [] (const BiquadCoefficients& ours, const juce::IIRCoefficients& theirs)
    {
        EXPECT_EQ (ours.b0, theirs.coefficients[0]);
        EXPECT_EQ (ours.b1, theirs.coefficients[1]);
        EXPECT_EQ (ours.b2, theirs.coefficients[2]);
        EXPECT_EQ (ours.a1, theirs.coefficients[3]);
        EXPECT_EQ (ours.a2, theirs.coefficients[4]);
    };

    // The gains run from about -76 dB (1.58e-4) through 0 dB (1.0) and +6 dB (1.9953) to about +22
    // dB (12.59).
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (float g : { 1.58e-4f, 0.5f, 1.0f, 1.9953f, 12.59f })
        {
            const double q = EqBand::defaultQ;
            // The shelves sit at the ends of the band range, so the 20 kHz shelf at 44.1 kHz lies
            // close to half the rate.
            check (BiquadCoefficients::lowShelf (sr, 20.0, q, g), juce::IIRCoefficients::makeLowShelf (sr, 20.0, q, g));
            check (BiquadCoefficients::highShelf (sr, 20000.0, q, g), juce::IIRCoefficients::makeHighShelf (sr, 20000.0, q, g));
            check (BiquadCoefficients::peak (sr, 734.93, q, g), juce::IIRCoefficients::makePeakFilter (sr, 734.93, q, g));

            // With the angle worked out once beforehand, as gliding bands use them.
            check (BiquadCoefficients::lowShelf (FilterAngle::of (sr, 20.0), q, g), juce::IIRCoefficients::makeLowShelf (sr, 20.0, q, g));
            check (BiquadCoefficients::highShelf (FilterAngle::of (sr, 20000.0), q, g), juce::IIRCoefficients::makeHighShelf (sr, 20000.0, q, g));
            check (BiquadCoefficients::peak (FilterAngle::of (sr, 734.93), q, g), juce::IIRCoefficients::makePeakFilter (sr, 734.93, q, g));
        }
}
