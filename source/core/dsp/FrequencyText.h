#pragma once

#include <juce_core/juce_core.h>

namespace pelmoria
{
/** How many decimals a frequency of 1 kHz or more is written with. */
enum class KiloDecimals
{
    belowTenOnly, // "1.3", "15": one decimal below 10 kHz, none from there on
    always        // "1.3", "14.8"
};

/** A frequency as text: below 1 kHz the whole number of hertz, from 1 kHz on kilohertz.
    Labels write it short ("992", "1.3k"), captions and listings with the unit ("992 Hz",
    "1.3 kHz"). Rounding is the framework's `roundToInt`. */
struct FrequencyText
{
    juce::String number;
    bool kilo = false;

    juce::String shortForm() const { return kilo ? number + "k" : number; }
    juce::String withUnit() const { return number + (kilo ? " kHz" : " Hz"); }
};

inline FrequencyText frequencyText (float hz, KiloDecimals decimals = KiloDecimals::belowTenOnly)
{
    if (hz < 1000.0f)
        return { juce::String (juce::roundToInt (hz)), false };

    const float k = hz / 1000.0f;

    if (decimals == KiloDecimals::always)
        return { juce::String (k, 1), true };

    if (k < 10.0f)
        return { juce::String ((float) juce::roundToInt (k * 10.0f) / 10.0f, 1), true };

    return { juce::String (juce::roundToInt (k)), true };
}
} // namespace pelmoria
