/*
 * Provides the panels' picture buttons and the label that resets a dial on double-click.
 * ArtworkButton shows a normal or pressed picture. Above a physical scale of 1 it draws the
 * ScaledArtwork itself instead of through the image button. FreqRangeButton mirrors an integer
 * parameter: it lights when the parameter equals its index and stores its index when clicked. On a
 * parameter change it re-syncs every FreqRangeButton sharing its parent, either at once on the
 * message thread or later through pollRefresh.
 */
#include "Buttons.h"

#include "core/FrequencyRanges.h"

namespace pelmoria
{
namespace
{
void drawCaption (juce::Graphics& g, const juce::Button& b, juce::Colour colour, float height)
{
    // A height of zero or less keeps the current font's height, as PulseButton asks.
    auto font = g.getCurrentFont().boldened();

    if (height > 0.0f)
        font.setHeight (height);

    g.setFont (font);
    g.setColour (colour);
    // The text is upper-cased, trimmed, and fitted on a single line.
    g.drawFittedText (b.getButtonText().toUpperCase().trim(), b.getLocalBounds(), juce::Justification::centred, 1);
}
} // namespace

//==============================================================================
ArtworkButton::ArtworkButton (const juce::String& name, const char* normalPicture, const char* pressedPicture)
    : juce::ImageButton (name), normal (normalPicture), pressed (pressedPicture)
{
    setImages (true, true, true,
               normal.getImage(), 1.0f, juce::Colours::transparentBlack,
               normal.getImage(), 1.0f, juce::Colours::transparentBlack,
               pressed.getImage(), 1.0f, juce::Colours::transparentBlack,
               0.0f);
}

void ArtworkButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // At a scale of 1 or less, the image button's own drawing is used.
    if (physicalScale (g) <= 1.0f)
    {
        juce::ImageButton::paintButton (g, highlighted, down);
        return;
    }

    // Where the image button would put its picture: fitted into the button, proportions kept.
    auto& picture = (isEnabled() && down) || getToggleState() ? pressed : normal;

    // A picture that failed to load leaves the button blank.
    if (! picture.isValid())
        return;

    // The picture is fitted with proportions kept, then rounded to whole pixels and centred.
    const auto fitted = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                            .appliedTo (picture.getImage().getBounds().toFloat(), getLocalBounds().toFloat());
    const int w = juce::roundToInt (fitted.getWidth()), h = juce::roundToInt (fitted.getHeight());
    picture.draw (g, juce::Rectangle<int> ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h).toFloat());
}

//==============================================================================
FreqRangeButton::FreqRangeButton (int i, juce::AudioParameterInt& p)
    : ArtworkButton (rangeName (i), "front_big_btn_regular_png", "front_big_btn_clicked_png"), index (i), parameter (p)
{
    setButtonText (rangeName (index));

    // The parameter is written only when it differs, so clicking the lit button sets nothing.
    onClick = [this]
    {
        if (parameter.get() != index)
            parameter = index;
    };

    setToggleState (parameter.get() == index, juce::dontSendNotification);
    parameter.addListener (this);
}

FreqRangeButton::~FreqRangeButton()
{
    parameter.removeListener (this);
}

void FreqRangeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    ArtworkButton::paintButton (g, highlighted, down);
    drawCaption (g, *this, down || getToggleState() ? juce::Colours::black : juce::Colours::whitesmoke, 15.0f);
}

// The listener may be called off the message thread. There it only raises a flag, and the refresh
// waits for pollRefresh.
void FreqRangeButton::parameterValueChanged (int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Siblings are refreshed too, because when one index becomes current the previously lit
        // button has to go dark.
        refreshSiblings();
        return;
    }

    refreshPending.store (true);
}

void FreqRangeButton::parameterGestureChanged (int, bool) {}

// Removing before adding keeps the button from being registered twice. The toggle is then re-read
// from the parameter.
void FreqRangeButton::relisten()
{
    parameter.removeListener (this);
    parameter.addListener (this);
    setToggleState (parameter.get() == index, juce::dontSendNotification);
}

void FreqRangeButton::refreshSiblings()
{
    if (auto* parent = getParentComponent())
    {
        for (auto* child : parent->getChildren())
            if (auto* b = dynamic_cast<FreqRangeButton*> (child))
                b->setToggleState (b->parameter.get() == b->index, juce::dontSendNotification);
    }
    else
    {
        setToggleState (parameter.get() == index, juce::dontSendNotification);
    }
}

void FreqRangeButton::pollRefresh()
{
    // The flag is cleared at the same moment it is read, so a change that arrives during the
    // refresh is kept for the next poll.
    if (refreshPending.exchange (false))
        refreshSiblings();
}

//==============================================================================
PulseButton::PulseButton (const juce::String& name)
    : ArtworkButton (name, "wooden_btn_regular_png", "wooden_btn_clicked_png")
{
    setButtonText (name);
}

void PulseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    ArtworkButton::paintButton (g, highlighted, down);
    drawCaption (g, *this, juce::Colours::whitesmoke, 0.0f);
}

//==============================================================================
TurboButton::TurboButton() : ArtworkButton ("TURBO", "turbo_off_png", "turbo_on_png")
{
    setButtonText ("TURBO");
    setClickingTogglesState (true);
    setTooltip ("Enable/disable turbo mode for enhanced EQ processing (Keyboard: T)");
}

//==============================================================================
DialLabel::DialLabel (const juce::String& text, std::function<void()> callback)
    : DoubleClickReset (juce::String(), text)
{
    // The callback runs on a double-click, which is how the owning panel resets a dial through its
    // label.
    onDoubleClick = std::move (callback);
    setJustificationType (juce::Justification::centred);
    setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 12.0f));
    setColour (juce::Label::textColourId, juce::Colours::white);
}
} // namespace pelmoria
