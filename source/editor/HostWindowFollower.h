#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace pelmoria
{
/** How an editor whose host passes no scale fits a scaled desktop. Some hosts scale the
    window they make for an editor by the desktop's scale themselves (a GTK host at 2x makes
    a 1248 x 1394 window for a 624 x 697 editor): the editor then fills that window and draws
    at the host's scale, without asking for more. Others make the window the size asked for:
    the editor then grows by the desktop's scale itself. Which kind a host is shows in the
    window it makes, so the editor watches it for a moment after it opens, and follows it
    later whenever the host scales a new size. */
class HostWindowFollower
{
public:
    enum class Host
    {
        unknown,
        scales,       ///< makes its window the desktop's scale times what the editor asks
        doesNotScale  ///< makes its window what the editor asks
    };

    struct Step
    {
        /** The size to give the editor's window, to fill the host's. */
        std::optional<juce::Rectangle<int>> resizeTo;

        /** The host does not scale: from now on the editor grows by the desktop's scale. */
        bool applyDesktopScale = false;
    };

    explicit HostWindowFollower (float desktopScale, double settleSeconds = 1.0) noexcept;

    /** What to do, seeing the editor's window (`ours`) and the host's window around it
        (`hosts`, if it can be told) `secondsShown` after the editor was shown. */
    Step update (juce::Rectangle<int> ours, std::optional<juce::Rectangle<int>> hosts, double secondsShown) noexcept;

    Host getHost() const noexcept { return host; }

private:
    bool isScaled (juce::Rectangle<int> ours, juce::Rectangle<int> hosts) const noexcept;

    float scale;
    double settleSeconds;
    Host host = Host::unknown;
};
} // namespace pelmoria
