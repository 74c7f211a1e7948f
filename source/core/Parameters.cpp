#include "Parameters.h"

#include "core/settings/ParameterIDs.h"
#include "FrequencyRanges.h"
#include "Processor.h"
#include "core/dsp/TurboState.h"

namespace pelmoria
{
namespace
{
constexpr int versionHint = 1;
}

BandLevelParameter::BandLevelParameter (Processor& p, unsigned int index)
    : juce::AudioParameterFloat (juce::ParameterID { ids::bandLevel ((int) index), versionHint },
                                 "Band Level " + ids::twoDigitBandNumber ((int) index),
                                 -16.0f, 16.0f, 0.0f),
      bandIndex (index),
      processor (p)
{
    // The text keeps the two decimals of the constructing step.
    range.interval = 0.1f;
}

BandLevelParameter::~BandLevelParameter() = default;

void BandLevelParameter::valueChanged (float)
{
    processor.updateBandLevel (bandIndex);
}

TheDialParameter::TheDialParameter (Processor& p, unsigned int index)
    : juce::AudioParameterFloat (juce::ParameterID { ids::rangeDials[index], versionHint },
                                 rangeName ((int) index),
                                 -6.0f, 6.0f, 0.0f),
      rangeIndex (index),
      processor (p)
{
}

TheDialParameter::~TheDialParameter() = default;

void TheDialParameter::valueChanged (float)
{
    processor.updateRangeLevels (rangeIndex);
}

TurboDriveParameter::TurboDriveParameter (TurboState& t)
    : juce::AudioParameterFloat (juce::ParameterID { ids::turboDrive, versionHint },
                                 "Turbo Drive", 0.0f, TurboState::maxDrive, 0.0f),
      turbo (t)
{
    range.interval = 1.0f;
}

TurboDriveParameter::~TurboDriveParameter() = default;

void TurboDriveParameter::valueChanged (float newValue)
{
    turbo.setDriveFromParameter (newValue);
}

TurboEnabledParameter::TurboEnabledParameter()
    : juce::AudioParameterBool (juce::ParameterID { ids::turboEnabled, versionHint }, "Turbo Enabled", false)
{
}

TurboEnabledParameter::~TurboEnabledParameter() = default;

float TurboEnabledParameter::getValue() const
{
    return get() ? 1.0f : 0.0f;
}

TheDialSelectorParameter::TheDialSelectorParameter()
    : juce::AudioParameterInt (juce::ParameterID { ids::dialSelector, versionHint }, "Dial Selector", 0, 2, 1)
{
}

TheDialSelectorParameter::~TheDialSelectorParameter() = default;
} // namespace pelmoria
