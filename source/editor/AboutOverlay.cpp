/*
 * Draws a translucent card over its parent with a top-down stack of text lines, the artwork and a
 * description, and has a close button that only forwards to onClose. The overlay starts visible
 * but fully transparent. fadeIn and fadeOut animate its alpha with the desktop animator, and
 * fadeOut runs its callback shortly after its 250 ms fade. paint lays out rows by slicing the
 * remaining height from the top, so on a small editor the later rows shrink to zero height instead
 * of overlapping.
 */
#include "AboutOverlay.h"

#include "Artwork.h"

namespace pelmoria
{
namespace
{
constexpr int artworkWidth = 200;
constexpr int descriptionHeight = 120;

constexpr const char* description =
    "Pelmoria is a powerful EQ plugin designed to help you\n"
    "create smooth, rich sounds with precision control\n"
    "over your audio spectrum. With 24 bands, this parametric\n"
    "EQ provides detailed and professional sound shaping.";
} // namespace

AboutOverlay::AboutOverlay()
{
    setOpaque (false);
    // The overlay takes clicks itself, so controls underneath do not receive them while it is
    // shown.
    setInterceptsMouseClicks (true, true);

    addAndMakeVisible (closeButton);
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black.withAlpha (0.5f));
    closeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::black.withAlpha (0.7f));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    closeButton.setTooltip ("Close About Screen");
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    image = ScaledArtwork ("blender_front_png");

    setAlpha (0.0f);
    setVisible (true);
}

AboutOverlay::~AboutOverlay() = default;

void AboutOverlay::fadeIn()
{
    juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 1.0f, 300, false, 0.3, 0.0);
}

void AboutOverlay::fadeOut (std::function<void()> whenGone)
{
    juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 0.0f, 250, false, 0.0, 0.3);
    // The delay is 50 ms longer than the fade, so the callback runs after the animation has
    // finished.
    juce::Timer::callAfterDelay (300, std::move (whenGone));
}

juce::String AboutOverlay::makerNotice() { return "Designed and built by Tessaron."; }

juce::String AboutOverlay::rightsLine()
{
    return juce::String::fromUTF8 ("\xc2\xa9 2026 Tessaron. All rights reserved.");
}

juce::String AboutOverlay::webAddress() { return PELMORIA_MAKER_URL; }

void AboutOverlay::resized()
{
    closeButton.setBounds (getWidth() - 70, 50, 24, 24);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float a = getAlpha();

    // The card is inset 40 px on every side and the text column 60 px, with sizes clamped at zero
    // for very small bounds.
    const juce::Rectangle<float> card (40.0f, 40.0f, (float) std::max (0, w - 80), (float) std::max (0, h - 80));
    g.setColour (juce::Colours::black.withAlpha (0.85f * a));
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (juce::Colours::grey.withAlpha (a));
    g.drawRoundedRectangle (card, 12.0f, 1.0f);

    const int tw = std::max (0, w - 120);
    int remaining = std::max (0, h - 120);
    int y = 60;

    // Hands out the next horizontal band below y, at most limit tall and never more than what is
    // left, then moves y down. For example, with 30 px left, slice (50) gives 30 px and every
    // later slice gets 0.
    const auto slice = [&] (int limit)
    {
        const int s = std::min (remaining, limit);
        const int top = y;
        y += s;
        remaining -= s;
        return juce::Rectangle<int> (60, top, tw, s);
    };

    const auto line = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, int limit)
    {
        const auto box = slice (limit);
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, box, juce::Justification::centredTop, true);
    };

    line ("Pelmoria", titleFont, juce::Colours::white, 50);
    line ("Version " + juce::String (JucePlugin_VersionString), bodyFont, juce::Colours::lightgrey, 30);
    slice (20);

    if (image.isValid())
    {
        // A column narrower than 480 px draws the artwork at half the column's width; for example,
        // a 300 px column gives 150. The height keeps the image's aspect ratio.
        const int dw = tw >= 480 ? artworkWidth : tw / 2;
        const int dh = (int) ((double) image.getHeight() / (double) image.getWidth() * dw);
        image.draw (g, juce::Rectangle<int> (60 + tw / 2 - dw / 2, y + 20, dw, dh).toFloat());
        // The slice reserves 20 px above and 20 px below the artwork.
        slice (dh + 40);
    }

    // The description is centred in its own slice, so the maker's lines below it (down to
    // the web address) all fit on the editor.
    const auto descriptionBox = slice (descriptionHeight);
    g.setFont (bodyFont);
    g.setColour (juce::Colours::white);
    // The description is inset a further 20 px on each side and wraps to at most 5 lines.
    g.drawFittedText (description, descriptionBox.withX (80).withWidth (std::max (0, tw - 40)),
                      juce::Justification::centred, 5);

    line (makerNotice(), smallFont, juce::Colours::lightgrey, 20);
    line (rightsLine(), smallFont, juce::Colours::lightgrey, 20);
    slice (20);
    line (webAddress(), smallFont, juce::Colours::lightblue, 30);
}
} // namespace pelmoria
