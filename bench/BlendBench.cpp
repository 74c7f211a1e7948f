// Blend to a reference: how fast a recording is analysed, and how long the fit takes.

#include "BenchRatios.h"
#include "analysis/blend/ReferenceBlend.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> noise (int seconds, int seed)
{
    juce::AudioBuffer<float> buffer (2, seconds * (int) rate);
    juce::Random random (seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

pelmoria::blend::Balance balanceOf (const juce::AudioBuffer<float>& audio)
{
    pelmoria::LongTermSpectrum analysis (rate);
    analysis.add (audio, 0, audio.getNumSamples());
    return pelmoria::blend::balanceOf ({ &analysis }, "the recording");
}
} // namespace

// One second of stereo 48 kHz audio through the analysis (summed to mid, framed, gated).
static void blendAnalysisPerSecond (benchmark::State& state)
{
    const auto audio = noise (1, 1);
    pelmoria::LongTermSpectrum analysis (rate);

    for (auto _ : state)
        analysis.add (audio, 0, audio.getNumSamples());
}
BENCHMARK (blendAnalysisPerSecond)->Name ("blend/analysis_of_one_second_stereo_48k");

// The fit of the 24 levels for two balances that differ everywhere.
static void blendFit (benchmark::State& state)
{
    auto dark = noise (8, 2);

    for (int c = 0; c < 2; ++c)
    {
        auto* x = dark.getWritePointer (c);

        for (int i = 1; i < dark.getNumSamples(); ++i)
            x[i] = 0.7f * x[i - 1] + 0.3f * x[i];
    }

    const auto input = balanceOf (dark), reference = balanceOf (noise (8, 3));

    for (auto _ : state)
        benchmark::DoNotOptimize (pelmoria::blend::fit (reference, input, rate));
}
BENCHMARK (blendFit)->Name ("blend/fit")->Unit (benchmark::kMillisecond);

static const pelmoria::bench::RegisterShare analysisShare { "blend analysis of stereo 48 kHz audio (100 / share = times real time)",
                                                             "blend/analysis_of_one_second_stereo_48k", 1.0, "second of audio" };
static const pelmoria::bench::RegisterShare fitShare { "blend fit, against its budget of 50 ms", "blend/fit", 20.0, "fit" };
