#pragma once

#include "Style.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelmoria
{
/** The tooltip window every editor of the module shares: a desktop-level window that
    shows a control's tip after the mouse has rested on it for 800 ms. */
class TooltipWindowShared : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 800;
    static constexpr juce::uint32 background = 0xff3d332b;
    static constexpr juce::uint32 text = Style::creamText;
    static constexpr juce::uint32 outline = 0xff634b33;

    TooltipWindowShared();
    ~TooltipWindowShared() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipWindowShared)
};
} // namespace pelmoria
