#pragma once

#include "analysis/blend/InputCapture.h"
#include "analysis/blend/ReferenceBlend.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

namespace pelmoria
{
/** Blend to a reference, inside the plug-in: reads the reference files on a thread of its
    own, then listens to what the plug-in hears (its input, before the bands) through an
    InputCapture while the host plays, until the user applies the levels or cancels.
    Neither the audio thread nor the message thread ever waits for the analysis. */
class BlendSession : private juce::Thread
{
public:
    /** How much signal must have been heard before the levels can be applied. */
    static constexpr double secondsNeeded = 10.0;

    enum class Stage
    {
        idle,
        readingReference,
        listening,
        failed
    };

    struct Status
    {
        Stage stage = Stage::idle;
        double progress = 0.0;     // of reading the reference, 0 .. 1
        double secondsHeard = 0.0; // of the plug-in's input, loud enough to count
        juce::String problem;      // why it failed

        bool canApply() const noexcept { return stage == Stage::listening && secondsHeard >= secondsNeeded; }
        bool isActive() const noexcept { return stage == Stage::readingReference || stage == Stage::listening; }
    };

    explicit BlendSession (InputCapture& capture);
    ~BlendSession() override;

    /** Starts over with these reference files, for audio at this sample rate. */
    void start (const juce::Array<juce::File>& references, double sampleRate);

    /** The rate the plug-in runs at now; what was heard at another rate is started afresh. */
    void setSampleRate (double sampleRate);

    /** Stops listening and forgets everything. */
    void cancel();

    Status getStatus() const;

    /** The levels for what has been heard so far (a problem when they cannot be had yet). */
    blend::Fit fit (double amount = 1.0) const;

private:
    void run() override;
    bool readReference();
    void fail (const juce::String& problem);

    InputCapture& capture;
    mutable std::mutex lock;
    Status status;
    juce::Array<juce::File> referenceFiles;
    double sampleRate = 48000.0;
    blend::Balance reference;
    std::unique_ptr<LongTermSpectrum> heard;
};
} // namespace pelmoria
