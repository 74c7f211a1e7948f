/*
 * Shows which A/B slot is live by polling the liveSlot function in follow, which updates the
 * tooltip and repaints only when the slot changes. A click released inside the lamp calls onClick
 * and then follows at once, so the switch shows without waiting for the owner's next poll. paint
 * draws the bezel, then a jewel coloured by the shown slot, with the slot's letter engraved on it.
 */
#include "CompareLamp.h"

#include "Style.h"

namespace pelmoria
{
CompareLamp::CompareLamp (std::function<int()> slot) : liveSlot (std::move (slot))
{
    setRepaintsOnMouseActivity (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // shown starts at -1, so this first call applies any slot the function returns other than -1.
    follow();
}

CompareLamp::~CompareLamp() = default;

void CompareLamp::follow()
{
    // When no function is given, slot A is assumed.
    const auto slot = liveSlot != nullptr ? liveSlot() : 0;

    if (slot == shown)
        return;

    shown = slot;
    const auto letter = juce::String (shown == 0 ? "A" : "B");
    const auto otherLetter = juce::String (shown == 0 ? "B" : "A");
    setTooltip ("Compare: settings " + letter + " are live. Click to switch to " + otherLetter + " (Keyboard: C)");
    repaint();
}

void CompareLamp::mouseUp (const juce::MouseEvent& event)
{
    // Right-clicks, and releases dragged outside the lamp, do not count as clicks.
    if (event.mods.isPopupMenu() || ! getLocalBounds().contains (event.getPosition()))
        return;

    if (onClick != nullptr)
        onClick();

    follow();
}

void CompareLamp::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto size = std::min (area.getWidth(), area.getHeight());
    const bool hover = isMouseOver (true);
    const auto jewel = Style::drawLampBezel (g, area);

    // The jewel, lit from inside: amber for A, green for B; the light sits off its middle
    // by a share of the whole lamp, bezel and all.
    const auto inner = shown == 1 ? juce::Colour (0xffc8ffb4) : juce::Colour (0xffffe7a8);
    const auto outer = shown == 1 ? juce::Colour (0xff2f8f3c) : juce::Colour (0xffd0700a);
    Style::drawJewel (g, jewel, inner.brighter (hover ? 0.25f : 0.0f), outer,
                      jewel.getCentre() - juce::Point<float> (size * 0.08f, size * 0.1f), 0.55f);

    // The letter, engraved: a dark cut with a light lower edge.
    const auto letter = juce::String (shown == 1 ? "B" : "A");
    g.setFont (juce::Font (jewel.getHeight() * 0.78f, juce::Font::bold));
    // The letter is moved down by 2% of the lamp's size. The lighter copy drawn one pixel lower
    // shows as a light edge under the dark cut.
    const auto letterArea = jewel.translated (0.0f, size * 0.02f).toNearestInt();
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.drawText (letter, letterArea.translated (0, 1), juce::Justification::centred, false);
    g.setColour (juce::Colour (0xff3a2208).withAlpha (0.9f));
    g.drawText (letter, letterArea, juce::Justification::centred, false);
}
} // namespace pelmoria
