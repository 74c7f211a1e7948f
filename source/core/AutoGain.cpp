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
    const auto seen = changes.load();
    std::array<float, FilterBank::numBands> gains {};

    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = bank.bandGains[k].load();

    decibels.store (decibelsFor (gains, sampleRate.load()));
    workedOut.store (seen);
}

void AutoGain::timerCallback()
{
    if (changes.load() != workedOut.load())
        update();
}
} // namespace pelmoria
