/*
 * Sets up the shared tooltip window with no parent component, the class's delay, and its
 * background, cream text and outline colours.
 */
#include "TooltipWindowShared.h"

namespace pelmoria
{
TooltipWindowShared::TooltipWindowShared() : juce::TooltipWindow (nullptr, delayMs)
{
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (background));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (text));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (outline));
}

TooltipWindowShared::~TooltipWindowShared() = default;
} // namespace pelmoria
