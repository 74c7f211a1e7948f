#pragma once

#include "core/dsp/FilterBank.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

namespace pelmoria
{
/** The gain that keeps the loudness of pink noise where it was: minus the band stage's
    pink-weighted power gain over 20 Hz to 20 kHz, from the exact response of the gains the
    bands head for (range dials included) at the current sample rate. It is worked out off
    the audio thread whenever a band setting changes (at once where the change is made off
    the audio thread, else by a timer on the message thread) and handed to the audio thread
    as one atomic value; it never listens to the signal. */
class AutoGain : private juce::Timer
{
public:
    explicit AutoGain (const FilterBank& bank);
    ~AutoGain() override;

    /** The sample rate the bands run at. Not the audio thread. */
    void setSampleRate (double sampleRate);

    /** A band's gain has changed. With `mayWorkNow` (the caller is not the audio thread) the
        gain is worked out at once; otherwise the timer does it shortly. Any thread. */
    void bandsChanged (bool mayWorkNow);

    /** Works the gain out now from the bands' current targets. Not the audio thread. */
    void update();

    /** The gain in dB the output should get. Any thread. */
    float getDecibels() const noexcept { return decibels.load (std::memory_order_relaxed); }

    /** The gain in dB for a set of band gains at a sample rate. */
    static float decibelsFor (const std::array<float, FilterBank::numBands>& gains, double sampleRate);

private:
    void timerCallback() override;

    const FilterBank& bank;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<float> decibels { 0.0f };
    std::atomic<unsigned> changes { 0 }, workedOut { 0 };
    std::mutex working; // never taken by the audio thread
};
} // namespace pelmoria
