/*
 * Reads reference audio files and then the plug-in's own input on a background thread, and turns
 * both into levels on request. run first has readReference open, analyse and reduce every
 * reference file to one balance, then arms the InputCapture and keeps pulling its samples into
 * `heard`. start and cancel bracket each session, and cancel stops the thread before it disarms
 * the capture and clears the status. One mutex guards status, reference, heard and sampleRate,
 * which the thread, getStatus, fit and setSampleRate all share. fit compares the reference balance
 * with the balance of what has been heard once the status allows it.
 */
#include "BlendSession.h"

#include "analysis/audio/AudioFileReader.h"

namespace pelmoria
{
// The capture is held by reference, so it has to outlive the session.
BlendSession::BlendSession (InputCapture& c) : juce::Thread ("Pelmoria blend"), capture (c) {}

BlendSession::~BlendSession()
{
    // The thread is stopped here, before the members that run uses are destroyed.
    cancel();
}

void BlendSession::start (const juce::Array<juce::File>& references, double rate)
{
    // A running session is stopped first, so the thread is idle before its inputs are replaced.
    cancel();

    {
        const std::lock_guard guard (lock);
        referenceFiles = references;
        // A rate of zero or below falls back to 48 kHz, so start (files, 0) analyses the input as
        // 48000 Hz.
        sampleRate = rate > 0.0 ? rate : 48000.0;
        heard = std::make_unique<LongTermSpectrum> (sampleRate);
        reference = {};
        status = {};
        // The stage is set before the thread starts, so getStatus reports the session as active at
        // once.
        status.stage = Stage::readingReference;
    }

    startThread (juce::Thread::Priority::low);
}

void BlendSession::setSampleRate (double rate)
{
    const std::lock_guard guard (lock);

    // A new rate, say 44100 after 48000, empties `heard` and zeroes secondsHeard, so canApply
    // stays false until ten more seconds are heard. The reference balance is kept.
    if (rate <= 0.0 || rate == sampleRate)
        return;

    sampleRate = rate;
    heard = std::make_unique<LongTermSpectrum> (sampleRate);
    status.secondsHeard = 0.0;
}

void BlendSession::cancel()
{
    // This waits up to 4000 ms for run to return, then disarms the capture and resets the status
    // to idle.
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

    // The stage must be listening with at least secondsNeeded heard. Otherwise only the problem is
    // set.
    if (! status.canApply() || heard == nullptr)
    {
        result.problem = "not enough of the input has been heard yet";
        return result;
    }

    // The lock is held for the whole fit, so the listening thread cannot add to `heard` during it.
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
    // The readers poll this, so cancel can interrupt the opening of a file.
    const audio::ShouldStop stop = [this] { return threadShouldExit(); };
    juce::int64 total = 0, done = 0;

    const auto refuse = [this] (const juce::File& file, const juce::String& problem)
    {
        // A failure caused by stopping is not reported, and the status is left for cancel to
        // reset.
        if (! threadShouldExit())
            fail ("cannot read \xe2\x80\x9c" + file.getFileName() + "\xe2\x80\x9d: " + problem);

        return false;
    };

    // Every file is checked before any is analysed: a damaged one is refused at once. Only
    // one is open at a time.
    for (const auto& file : referenceFiles)
    {
        juce::String problem;
        const auto reader = file.existsAsFile() ? audio::AudioFileReader::open (formats, file, problem, stop) : nullptr;

        if (reader == nullptr)
            return refuse (file, problem.isEmpty() ? juce::String ("no such file") : problem);

        // Progress runs over all the files together: with files of 1 M and 3 M samples, it reads
        // 0.25 after the first.
        total += reader->getLengthInSamples();
    }

    std::vector<std::unique_ptr<LongTermSpectrum>> analyses;

    for (const auto& file : referenceFiles)
    {
        juce::String problem;
        // The file is opened again, since the first pass kept none open.
        const auto reader = audio::AudioFileReader::open (formats, file, problem, stop);

        if (reader == nullptr)
            return refuse (file, problem);

        // Each file is analysed at its own sample rate.
        auto analysis = std::make_unique<LongTermSpectrum> (reader->getSampleRate());

        // Sized by the channels the file was accepted with: a megabyte at most.
        const int chunk = reader->chunkLength();
        juce::AudioBuffer<float> audio (reader->getNumChannels(), chunk);
        const auto length = reader->getLengthInSamples();

        for (juce::int64 pos = 0; pos < length; pos += chunk)
        {
            if (threadShouldExit())
                return false;

            // The last chunk is shorter: with a chunk of 1000 and a length of 2500, the reads are
            // 1000, 1000 and 500.
            const int n = (int) std::min<juce::int64> (chunk, length - pos);

            if (! reader->read (audio, 0, n, pos, problem))
                return refuse (file, problem);

            analysis->add (audio, 0, n);
            done += n;

            const std::lock_guard guard (lock);
            // The max with 1 avoids dividing by zero when every file is empty.
            status.progress = (double) done / (double) std::max<juce::int64> (1, total);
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

    // The capture is cleared before it is armed, so anything captured before the reference was
    // ready is dropped.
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
            // With nothing captured, the thread sleeps 20 ms and then checks again whether it
            // should exit.
            wait (20);
            continue;
        }

        // The lock covers each add, so fit never reads `heard` halfway through one, and
        // setSampleRate swaps it only between pulls.
        const std::lock_guard guard (lock);
        heard->add (samples.data(), n);
        status.secondsHeard = heard->secondsHeard();
    }

    capture.arm (false);
}
} // namespace pelmoria
