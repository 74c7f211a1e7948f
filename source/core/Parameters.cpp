/*
 * Defines the plug-in's parameter types, all with version hint 1. Band and range-dial parameters
 * pass each change to the processor, which re-publishes band gains and then tells the auto gain.
 * The turbo drive forwards its value to the turbo stage. Switches read back strictly as 0 or 1,
 * and the phase switch also parses text.
 */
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

// The ID comes from the band index and the name uses its two-digit number; the range is -16..16 dB
// with a default of 0.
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
    // Publishes the band's own gain first, then reports the change for the auto gain.
    processor.updateBandLevel (bandIndex);
    processor.bandSettingsChanged();
}

// The index must be 0..2 because it indexes the range dial IDs and names.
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
    // Each band's gain is its level plus its range dial, so every band in this range is
    // re-published.
    processor.updateRangeLevels (rangeIndex);
    processor.bandSettingsChanged();
}

TurboDriveParameter::TurboDriveParameter (TurboState& t)
    : juce::AudioParameterFloat (juce::ParameterID { ids::turboDrive, versionHint },
                                 "Turbo Drive", 0.0f, TurboState::maxDrive, 0.0f),
      turbo (t)
{
    // An interval of 1 snaps the drive to whole numbers from 0 to maxDrive.
    range.interval = 1.0f;
}

TurboDriveParameter::~TurboDriveParameter() = default;

void TurboDriveParameter::valueChanged (float newValue)
{
    turbo.setDriveFromParameter (newValue);
}

SwitchParameter::SwitchParameter (const char* id, const juce::String& parameterName, const juce::AudioParameterBoolAttributes& attributes)
    : juce::AudioParameterBool (juce::ParameterID { id, versionHint }, parameterName, false, attributes)
{
}

SwitchParameter::~SwitchParameter() = default;

float SwitchParameter::getValue() const
{
    // get() is true from a raw value of 0.5 upward, so a host's 0.7 reads back as 1 and 0.3 as 0.
    return get() ? 1.0f : 0.0f;
}

TurboEnabledParameter::TurboEnabledParameter() : SwitchParameter (ids::turboEnabled, "Turbo Enabled") {}

TurboEnabledParameter::~TurboEnabledParameter() = default;

// The range is -24..24 dB with a default of 0.
OutputGainParameter::OutputGainParameter()
    : juce::AudioParameterFloat (juce::ParameterID { ids::outputGain, versionHint }, "Output", -24.0f, 24.0f, 0.0f)
{
    // The text keeps the two decimals of the constructing step.
    range.interval = 0.1f;
}

OutputGainParameter::~OutputGainParameter() = default;

// The choices are modeNames in order, and the default is index 0, "Stereo".
StereoModeParameter::StereoModeParameter()
    : juce::AudioParameterChoice (juce::ParameterID { ids::stereoMode, versionHint }, "Stereo Mode",
                                  juce::StringArray (modeNames, (int) std::size (modeNames)), 0)
{
}

StereoModeParameter::~StereoModeParameter() = default;

PhaseModeParameter::PhaseModeParameter()
    : SwitchParameter (ids::phaseMode, "Phase",
                       juce::AudioParameterBoolAttributes()
                           .withStringFromValueFunction ([] (bool linear, int) { return juce::String (modeNames[linear ? 1 : 0]); })
                           .withValueFromStringFunction ([] (const juce::String& text)
                           {
                               const auto t = text.trim();
                               // Text means Linear when it is "linear" in any case, or digits and
                               // dots worth at least 0.5. So "1" gives Linear, while "0.4" and
                               // "-1" give Natural.
                               return t.equalsIgnoreCase (modeNames[1]) || (t.containsOnly ("0123456789.") && t.getFloatValue() >= 0.5f);
                           }))
{
}

PhaseModeParameter::~PhaseModeParameter() = default;

// Values run 0..2 and the default is 1, the mids dial.
TheDialSelectorParameter::TheDialSelectorParameter()
    : juce::AudioParameterInt (juce::ParameterID { ids::dialSelector, versionHint }, "Dial Selector", 0, 2, 1)
{
}

TheDialSelectorParameter::~TheDialSelectorParameter() = default;
} // namespace pelmoria
