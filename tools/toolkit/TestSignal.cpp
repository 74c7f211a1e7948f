/*
 * Generates test audio: make parses a description into one of four kinds, and each fill call
 * writes that kind's next stretch into a buffer. Sine and music derive each sample from a running
 * counter, so consecutive buffers join without a seam.
 */
#include "TestSignal.h"

#include <cmath>

namespace pelmoria::toolkit
{
std::optional<TestSignal> TestSignal::make (const juce::String& description, double sampleRate, juce::String& error)
{
    if (description == "silence" || description == "none")
        return TestSignal (Kind::silence, sampleRate, 0.0);

    if (description == "noise")
        return TestSignal (Kind::noise, sampleRate, 0.0);

    if (description == "music")
        return TestSignal (Kind::music, sampleRate, 0.0);

    if (description.startsWith ("sine:"))
    {
        // The text after the first colon is read leniently, so "sine:abc" gives 0 and is refused;
        // at 48000 Hz the value must lie strictly below 24000.
        const auto hz = description.fromFirstOccurrenceOf (":", false, false).getDoubleValue();

        if (hz > 0.0 && hz < sampleRate / 2)
            return TestSignal (Kind::sine, sampleRate, hz);

        error = "sine frequency must be between 0 and half the sample rate";
        return std::nullopt;
    }

    error = "unknown signal " + description;
    return std::nullopt;
}

void TestSignal::fill (juce::AudioBuffer<float>& buffer)
{
    buffer.clear();

    if (kind == Kind::noise)
        fillNoise (buffer);

    if (kind == Kind::sine || kind == Kind::music)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // One value per sample index goes to every channel, so position advances once per
            // sample, not once per channel.
            const auto v = kind == Kind::sine ? nextSine() : nextMusic();

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, v);
        }
    }
}

void TestSignal::fillNoise (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
}

float TestSignal::nextSine()
{
    const auto i = (double) position++;
    return (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
}

float TestSignal::nextMusic()
{
    const double t = (double) (position++) / sampleRate;
    // Two beats per second, the bass cycling every two seconds; at t = 0.75 the beat is 1, inBeat
    // 0.5 and the envelope exp(-1.5), about 0.22.
    const int beat = (int) (t * 2.0);
    const double inBeat = t * 2.0 - beat;
    const double bass[] { 55.0, 55.0, 65.41, 49.0 };
    const double root = bass[beat % 4];
    const auto env = (float) std::exp (-3.0 * inBeat);
    float s = 0.30f * env * (float) std::sin (juce::MathConstants<double>::twoPi * root * t);

    for (const double ratio : { 4.0, 5.04, 6.0 })
        s += 0.06f * (float) std::sin (juce::MathConstants<double>::twoPi * root * ratio * t);

    // Four hat hits per second; all parts together stay within 0.30 + 3 × 0.06 + 0.12 + 0.01 =
    // 0.61 in magnitude.
    const auto hat = (float) std::exp (-40.0 * std::fmod (t * 4.0, 1.0));
    s += 0.12f * hat * (random.nextFloat() * 2.0f - 1.0f);
    s += 0.01f * (random.nextFloat() * 2.0f - 1.0f);
    return s;
}
} // namespace pelmoria::toolkit
