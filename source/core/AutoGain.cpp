/*
 * Works out the output gain from the bank's target gains and the sample rate. A change counter
 * lets the 25 ms timer recompute only when a change arrived after the last computation.
 */
#include "AutoGain.h"

#include "core/dsp/CascadeResponse.h"

namespace pelmoria
{
AutoGain::AutoGain (const FilterBank& b) : bank (b)
{
    startTimer (25);
}

AutoGain::~AutoGain()
{
    stopTimer();
}

void AutoGain::setSampleRate (double rate)
{
    if (rate > 0.0)
        sampleRate.store (rate);

    update();
}

void AutoGain::bandsChanged (bool mayWorkNow)
{
    changes.fetch_add (1);

    if (mayWorkNow)
        update();
}

float AutoGain::decibelsFor (const std::array<float, FilterBank::numBands>& gains, double rate)
{
    return (float) -CascadeResponse (rate).pinkPowerGainDecibels (gains);
}

void AutoGain::update()
{
    const std::lock_guard<std::mutex> guard (working);
    // The count is read before the work, so a change that lands during it leaves `workedOut`
    // behind and the timer runs again.
    const auto seen = changes.load();
    decibels.store (decibelsFor (bank.getTargetGains(), sampleRate.load()));
    workedOut.store (seen);
}

void AutoGain::timerCallback()
{
    if (changes.load() != workedOut.load())
        update();
}
} // namespace pelmoria
