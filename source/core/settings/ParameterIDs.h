#pragma once

#include <juce_core/juce_core.h>

namespace pelmoria::ids
{
inline constexpr const char* lows = "lows";
inline constexpr const char* mids = "mids";
inline constexpr const char* highs = "highs";
inline constexpr const char* turboEnabled = "turbo-enabled";
inline constexpr const char* turboDrive = "turbo-drive";
inline constexpr const char* dialSelector = "the-dial-selector";
inline constexpr const char* outputGain = "output-gain";
inline constexpr const char* autoGain = "auto-gain";
inline constexpr const char* stereoMode = "stereo-mode";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* phaseMode = "phase-mode";

/** The tree type of the parameter state, and the root element of a settings document. */
inline constexpr const char* stateType = "Pelmoria";

/** The level, routing and bypass: the user's, not a program's. Programs leave them as
    they are; a saved state or settings file from before they existed (one that names
    none of them) loads them at their defaults. */
inline constexpr const char* mixing[] { outputGain, autoGain, stereoMode, bypass };

/** Whether a user preset leaves a parameter as it is when it loads: the mixing parameters,
    as for programs, the range the big dial drives (a choice, not a sound) and the phase
    mode (how the user works, not a sound). */
inline bool keptByUserPresets (const juce::String& id)
{
    if (id == dialSelector || id == phaseMode)
        return true;

    for (const char* m : mixing)
        if (id == m)
            return true;

    return false;
}

/** Range dial IDs by range index (0 lows, 1 mids, 2 highs). */
inline constexpr const char* rangeDials[] { lows, mids, highs };

/** Two-digit band number 1..24 for band index 0..23 ("01" ... "24"). */
inline juce::String twoDigitBandNumber (int bandIndex)
{
    return juce::String (bandIndex + 1).paddedLeft ('0', 2);
}

/** "band-level-01" ... "band-level-24" for band index 0..23. */
inline juce::String bandLevel (int bandIndex)
{
    return "band-level-" + twoDigitBandNumber (bandIndex);
}
} // namespace pelmoria::ids
