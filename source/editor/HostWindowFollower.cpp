/*
 * Works out from the size of the host's window whether that host scales the editor's window
 * itself. update() records the verdict in host. When the host's window matches, it asks for a
 * resize to fill that window. When there is still no match by settleSeconds, it settles on
 * doesNotScale and asks, once, for the desktop scale to be applied.
 */
#include "HostWindowFollower.h"

#include <cmath>

namespace pelmoria
{
HostWindowFollower::HostWindowFollower (float desktopScale, double settle) noexcept
    : scale (desktopScale), settleSeconds (settle)
{
}

bool HostWindowFollower::isScaled (juce::Rectangle<int> ours, juce::Rectangle<int> hosts) const noexcept
{
    // Rounding on the host's side may cost a pixel or two.
    constexpr float slack = 2.0f;
    // With scale 2 and our width 624, any host width from 1246 to 1250 counts as scaled.
    return scale > 1.0f && std::abs ((float) hosts.getWidth() - (float) ours.getWidth() * scale) <= slack
           && std::abs ((float) hosts.getHeight() - (float) ours.getHeight() * scale) <= slack;
}

HostWindowFollower::Step HostWindowFollower::update (juce::Rectangle<int> ours, std::optional<juce::Rectangle<int>> hosts,
                                                     double secondsShown) noexcept
{
    if (host == Host::doesNotScale || ours.isEmpty() || scale <= 1.0f)
        return {};

    if (hosts.has_value() && isScaled (ours, *hosts))
    {
        host = Host::scales;
        return { hosts->withZeroOrigin(), false };
    }

    if (host == Host::unknown && secondsShown >= settleSeconds)
    {
        host = Host::doesNotScale;
        return { std::nullopt, true };
    }

    return {};
}
} // namespace pelmoria
