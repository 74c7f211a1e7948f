#include "BlendSession.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace pelmoria
{
BlendSession::BlendSession (InputCapture& c) : juce::Thread ("Pelmoria blend"), capture (c) {}

BlendSession::~BlendSession()
{
    cancel();
}

void BlendSession::start (const juce::Array<juce::File>& references, double rate)
{
    cancel();

    {
        const std::lock_guard guard (lock);
        referenceFiles = references;
        sampleRate = rate > 0.0 ? rate : 48000.0;
        heard = std::make_unique<LongTermSpectrum> (sampleRate);
        reference = {};
        status = {};
        status.stage = Stage::readingReference;
    }

    startThread (juce::Thread::Priority::low);
}

void BlendSession::setSampleRate (double rate)
{
    const std::lock_guard guard (lock);

    if (rate <= 0.0 || rate == sampleRate)
        return;

    sampleRate = rate;
    heard = std::make_unique<LongTermSpectrum> (sampleRate);
    status.secondsHeard = 0.0;
}

void BlendSession::cancel()
{
    stopThread (4000);
    capture.arm (false);
    const std::lock_guard guard (lock);
    status = {};
}

BlendSession::Status BlendSession::getStatus() const
{
    const std::lock_guard guard (lock);
    return status;
}

blend::Fit BlendSession::fit (double amount) const
{
    const std::lock_guard guard (lock);
    blend::Fit result;

    if (! status.canApply() || heard == nullptr)
    {
        result.problem = "not enough of the input has been heard yet";
        return result;
    }

    return blend::fit (reference, blend::balanceOf ({ heard.get() }, "the input"), sampleRate, amount);
}

void BlendSession::fail (const juce::String& problem)
{
    capture.arm (false);
    const std::lock_guard guard (lock);
    status.stage = Stage::failed;
    status.problem = problem;
}

bool BlendSession::readReference()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    juce::int64 total = 0, done = 0;

    for (const auto& file : referenceFiles)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);

        if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
        {
            fail ("cannot read \xe2\x80\x9c" + file.getFileName() + "\xe2\x80\x9d: not an audio file Pelmoria reads (WAV, AIFF, FLAC, Ogg Vorbis)");
            return false;
        }

        total += reader->lengthInSamples;
        readers.push_back (std::move (reader));
    }

    std::vector<std::unique_ptr<LongTermSpectrum>> analyses;
    constexpr int chunk = 65536;

    for (auto& reader : readers)
    {
        auto analysis = std::make_unique<LongTermSpectrum> (reader->sampleRate);
        juce::AudioBuffer<float> audio ((int) reader->numChannels, chunk);

        for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += chunk)
        {
            if (threadShouldExit())
                return false;

            const int n = (int) std::min<juce::int64> (chunk, reader->lengthInSamples - pos);
            reader->read (&audio, 0, n, pos, true, true);
            analysis->add (audio, 0, n);
            done += n;

            const std::lock_guard guard (lock);
            status.progress = (double) done / (double) total;
        }

        analyses.push_back (std::move (analysis));
    }

    std::vector<const LongTermSpectrum*> all;

    for (const auto& a : analyses)
        all.push_back (a.get());

    auto balance = blend::balanceOf (all, "the reference");

    if (! balance.isUsable())
    {
        fail (balance.problem);
        return false;
    }

    const std::lock_guard guard (lock);
    reference = std::move (balance);
    return true;
}

void BlendSession::run()
{
    if (! readReference())
        return;

    capture.clear();
    capture.arm (true);

    {
        const std::lock_guard guard (lock);
        status.stage = Stage::listening;
        status.progress = 1.0;
    }

    std::vector<float> samples (8192);

    while (! threadShouldExit())
    {
        const int n = capture.pull (samples.data(), (int) samples.size());

        if (n == 0)
        {
            wait (20);
            continue;
        }

        const std::lock_guard guard (lock);
        heard->add (samples.data(), n);
        status.secondsHeard = heard->secondsHeard();
    }

    capture.arm (false);
}
} // namespace pelmoria
