// Processing cost for stereo 48 kHz audio in 512-sample blocks, against a plain loop
// of 24 scalar transposed-direct-form-II biquads with the same coefficients.

#include "BenchRatios.h"

#include "core/dsp/FrequencyBands.h"
#include "core/settings/ParameterIDs.h"
#include "core/Processor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// +6 / -6 dB on alternate bands.
float alternatingLevel (int band) { return band % 2 == 0 ? 6.0f : -6.0f; }

void setParameter (pelmoria::Processor& p, const juce::String& id, float value)
{
    auto* param = p.getParameterState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (1);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
}

enum class Setup { unity, active, activeTurbo, activeWithoutFeed, automated, activeMid, activeBandsTurboFeedOnly, activeListening,
                   activeLinear, automatedLinear };

void processor (benchmark::State& state, Setup setup)
{
    pelmoria::Processor p;
    p.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    if (setup != Setup::unity)
        for (int b = 0; b < 24; ++b)
            setParameter (p, pelmoria::ids::bandLevel (b), alternatingLevel (b));

    if (setup == Setup::activeMid)
    {
        setParameter (p, pelmoria::ids::stereoMode, 1.0f);
        p.prepareToPlay (sampleRate, blockSize);
    }

    if (setup == Setup::activeListening)
        p.setListenBand (6);

    // The linear phase mode: the kernel for the bands is designed as it prepares.
    if (setup == Setup::activeLinear || setup == Setup::automatedLinear)
    {
        setParameter (p, pelmoria::ids::phaseMode, 1.0f);
        p.prepareToPlay (sampleRate, blockSize);
    }

    if (setup == Setup::activeTurbo)
    {
        setParameter (p, "turbo-enabled", 1.0f);
        setParameter (p, "turbo-drive", 11.0f);
        p.prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);
    juce::MidiBuffer midi;

    std::vector<juce::RangedAudioParameter*> bandLevels;
    for (int b = 0; b < 24; ++b)
        bandLevels.push_back (p.getParameterState().getParameter (pelmoria::ids::bandLevel (b)));

    int block = 0;

    for (auto _ : state)
    {
        // Host automation: every band a tenth of a dB further along a slow 1 dB
        // triangle each block, so every band starts a new glide in every block.
        if (setup == Setup::automated || setup == Setup::automatedLinear)
        {
            const float offset = 0.1f * (float) std::abs (block++ % 20 - 10);

            for (int b = 0; b < 24; ++b)
                bandLevels[(size_t) b]->setValueNotifyingHost (bandLevels[(size_t) b]->convertTo0to1 (alternatingLevel (b) + offset));
        }

        // Fresh input each block keeps the filters out of denormal territory.
        buffer.makeCopyOf (source, true);

        if (setup == Setup::activeBandsTurboFeedOnly)
        {
            // The block as processBlock ran it before the stereo modes, the output level,
            // the bypass and the level feed: capture, bands, turbo, spectrum feed.
            const juce::ScopedNoDenormals noDenormals;
            p.getBlendCapture().push (buffer);
            p.processBands (buffer);
            p.processTurbo (buffer, false);
            p.getVizData().pushSamples (buffer.getReadPointer (0), buffer.getNumSamples());
            midi.clear();
        }
        else if (setup == Setup::activeWithoutFeed)
        {
            // The block as processBlock runs it, less the spectrum feed.
            const juce::ScopedNoDenormals noDenormals;
            p.processBands (buffer);
            p.processTurbo (buffer, false);
        }
        else
        {
            p.processBlock (buffer, midi);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

// The reference: each channel through 24 plain biquads in turn.
struct PlainBiquad
{
    float b0, b1, b2, a1, a2, s1 = 0.0f, s2 = 0.0f;

    void process (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            const float out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            x[i] = out;
        }
    }
};

void reference (benchmark::State& state)
{
    std::vector<PlainBiquad> sections[2];

    for (int b = 0; b < 24; ++b)
    {
        pelmoria::EqBand band (b == 0 ? pelmoria::BandShape::LowShelf : b == 23 ? pelmoria::BandShape::HighShelf : pelmoria::BandShape::Peak,
                               ts::dsp::frequencyBands[(size_t) b]);
        band.prepare (sampleRate, 1);
        const auto c = band.makeCoefficients (std::pow (10.0f, alternatingLevel (b) / 20.0f));

        for (auto& channel : sections)
            channel.push_back ({ c.b0, c.b1, c.b2, c.a1, c.a2 });
    }

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);

        for (int c = 0; c < 2; ++c)
            for (auto& s : sections[c])
                s.process (buffer.getWritePointer (c), blockSize);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

// The spectrum feed's share of a block, measured alone: a block of channel 0 pushed in,
// with the message thread taking a frame about every fourth block as its 41 ms timer does
// at 48 kHz (that part is not the audio thread's and is left out of the timing).
void spectrumFeed (benchmark::State& state)
{
    pelmoria::VizData feed;
    juce::AudioBuffer<float> source (1, blockSize);
    fillNoise (source);
    int block = 0;

    for (auto _ : state)
    {
        feed.pushSamples (source.getReadPointer (0), blockSize);

        if (++block % 4 == 0)
        {
            state.PauseTiming();
            feed.timerCallback();
            state.ResumeTiming();
        }
    }
}

// The turbo stage alone, on at drive 11 (or off), stereo, on one 512-sample block at 48 kHz
// or the same stretch of audio at a higher rate, so the cases compare per second of audio.
// The same audio at any rate: 64 sines spread over 20 Hz .. 20 kHz (log-spaced, random
// phases), at about the level of `fillNoise`. White noise would not do for comparing rates:
// at 96 kHz it holds twice the bandwidth, half of it above anything audible.
void fillAudibleBand (juce::AudioBuffer<float>& buffer, double rate)
{
    juce::Random random (2);
    constexpr int count = 64;
    double hz[count], phase[count];

    for (int k = 0; k < count; ++k)
    {
        hz[k] = 20.0 * std::pow (1000.0, (k + random.nextDouble()) / count);
        phase[k] = juce::MathConstants<double>::twoPi * random.nextDouble();
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double sum = 0.0;

            for (int k = 0; k < count; ++k)
                sum += std::sin (juce::MathConstants<double>::twoPi * hz[k] * i / rate + phase[k] + c);

            buffer.setSample (c, i, (float) (0.0255 * sum));
        }
}

enum class TurboInput { whiteNoise, audibleBand };

void turboStage (benchmark::State& state, double rate, bool enabled, TurboInput input)
{
    const int samples = (int) (blockSize * rate / sampleRate);
    pelmoria::TurboState turbo;
    turbo.setDriveFromParameter (11.0f);
    turbo.prepare (rate, blockSize, 2);

    juce::AudioBuffer<float> source (2, samples), buffer (2, samples);

    if (input == TurboInput::whiteNoise)
        fillNoise (source);
    else
        fillAudibleBand (source, rate);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);

        for (int start = 0; start < samples; start += blockSize)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, blockSize);
            turbo.process (block, enabled);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

// The cost of copying the input in, measured alone, so it can be read off the others.
void copyOnly (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillNoise (source);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
} // namespace

BENCHMARK_CAPTURE (processor, all_unity, Setup::unity);
BENCHMARK_CAPTURE (processor, all_24_active, Setup::active);
BENCHMARK_CAPTURE (processor, all_24_active_turbo_11, Setup::activeTurbo);
BENCHMARK_CAPTURE (processor, all_24_active_without_feed, Setup::activeWithoutFeed);
BENCHMARK_CAPTURE (processor, all_24_automated_every_block, Setup::automated);
BENCHMARK_CAPTURE (processor, all_24_active_mid, Setup::activeMid);
BENCHMARK_CAPTURE (processor, all_24_active_bands_turbo_feed_only, Setup::activeBandsTurboFeedOnly);
BENCHMARK_CAPTURE (processor, all_24_active_listening, Setup::activeListening);
BENCHMARK_CAPTURE (processor, all_24_active_linear, Setup::activeLinear);
BENCHMARK_CAPTURE (processor, all_24_automated_every_block_linear, Setup::automatedLinear);
BENCHMARK_CAPTURE (turboStage, on_48k, 48000.0, true, TurboInput::whiteNoise);
BENCHMARK_CAPTURE (turboStage, on_48k_audible_band, 48000.0, true, TurboInput::audibleBand);
BENCHMARK_CAPTURE (turboStage, on_96k_same_audio, 96000.0, true, TurboInput::audibleBand);
BENCHMARK_CAPTURE (turboStage, off_48k, 48000.0, false, TurboInput::whiteNoise);
BENCHMARK (reference)->Name ("reference_24_plain_biquads");
BENCHMARK (copyOnly)->Name ("input_copy_only");
BENCHMARK (spectrumFeed)->Name ("spectrum_feed_per_block");

static const pelmoria::bench::RegisterRatio unityRatio { "all unity / reference", "processor/all_unity", "reference_24_plain_biquads" };
static const pelmoria::bench::RegisterRatio turboRatio { "24 active + turbo 11 / reference", "processor/all_24_active_turbo_11", "reference_24_plain_biquads" };
static const pelmoria::bench::RegisterRatio turboStageRatio { "turbo stage on, 48 kHz / reference", "turboStage/on_48k", "reference_24_plain_biquads" };
static const pelmoria::bench::RegisterRatio turboRateRatio { "turbo stage on, 96 kHz / 48 kHz, per second of audio", "turboStage/on_96k_same_audio", "turboStage/on_48k_audible_band" };
static const pelmoria::bench::RegisterRatio turboOffRatio { "turbo stage off / reference", "turboStage/off_48k", "reference_24_plain_biquads" };
static const pelmoria::bench::RegisterRatio feedShareRatio { "spectrum feed per block / 24 active without it", "spectrum_feed_per_block", "processor/all_24_active_without_feed" };
static const pelmoria::bench::RegisterRatio feedRatio { "24 active with the spectrum feed / without it", "processor/all_24_active", "processor/all_24_active_without_feed" };
static const pelmoria::bench::RegisterRatio automatedRatio { "24 bands automated every block / reference", "processor/all_24_automated_every_block", "reference_24_plain_biquads" };
static const pelmoria::bench::RegisterRatio mixingDefaultsRatio { "24 active, mixing stage at defaults / bands, turbo and feed alone", "processor/all_24_active", "processor/all_24_active_bands_turbo_feed_only" };
static const pelmoria::bench::RegisterRatio midRatio { "24 active in Mid mode / bands, turbo and feed alone in stereo", "processor/all_24_active_mid", "processor/all_24_active_bands_turbo_feed_only" };
static const pelmoria::bench::RegisterRatio listenRatio { "24 active, listening to a band / not listening", "processor/all_24_active_listening", "processor/all_24_active" };
// The linear phase mode: the same 24 bands as one FIR of 8191 taps at 48 kHz (96 ms of
// latency). An equaliser with an FFT mode reporting 256 ms of latency, measured the same
// way, took 0.1 to 0.17 of the reference.
static const pelmoria::bench::RegisterRatio linearRatio { "24 active, linear phase / reference", "processor/all_24_active_linear", "reference_24_plain_biquads" };
static const pelmoria::bench::RegisterRatio linearAutomatedRatio { "24 bands automated every block, linear phase / reference", "processor/all_24_automated_every_block_linear", "reference_24_plain_biquads" };
static const pelmoria::bench::RegisterRatio headline { "24 active bands / reference", "processor/all_24_active", "reference_24_plain_biquads", true };
