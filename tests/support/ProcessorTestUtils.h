#pragma once

#include "core/FrequencyRanges.h"
#include "core/settings/ParameterIDs.h"
#include "core/SettingsDocument.h"
#include "core/Processor.h"

namespace pelmoria::test
{
/** Sets a parameter to a plain value the way a host does, through its normalised value. */
inline void setParameter (Processor& p, const juce::String& id, float plainValue)
{
    auto* param = p.getParameterState().getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float plainValue (Processor& p, const juce::String& id)
{
    return p.getParameterState().getRawParameterValue (id)->load();
}

/** A processor prepared for stereo at the given rate. */
inline std::unique_ptr<Processor> makePrepared (double sampleRate = 48000.0, int channels = 2, int blockSize = 512)
{
    auto p = std::make_unique<Processor>();
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    Processor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}
} // namespace pelmoria::test
