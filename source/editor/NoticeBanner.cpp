/*
 * Shows a dismissible message strip. show() stores the text and kind, brings the strip to the
 * front and starts a timer. The timer's callback, like a click, calls dismiss(), which stops the
 * timer and hides the strip.
 */
#include "NoticeBanner.h"

#include "Style.h"

namespace pelmoria
{
NoticeBanner::NoticeBanner()
{
    setVisible (false);
    // The hand cursor marks that a click dismisses the banner.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

NoticeBanner::~NoticeBanner() = default;

void NoticeBanner::show (const juce::String& text, Kind k)
{
    message = text;
    kind = k;
    setVisible (true);
    toFront (false);
    repaint();
    // Restarting the timer on each show gives a replacing message its full time: 12 seconds for
    // errors, 4 for info.
    startTimer (kind == Kind::error ? 12000 : 4000);
}

void NoticeBanner::dismiss()
{
    stopTimer();
    setVisible (false);
}

void NoticeBanner::timerCallback()
{
    dismiss();
}

void NoticeBanner::mouseUp (const juce::MouseEvent&)
{
    dismiss();
}

void NoticeBanner::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto accent = kind == Kind::error ? juce::Colour (0xffd9694a) : juce::Colour (0xff8fbf6a);

    g.setColour (juce::Colour (0xf02a1f16));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (area, 8.0f, 1.5f);
    g.fillRoundedRectangle (area.withWidth (6.0f).reduced (0.0f, 6.0f).translated (6.0f, 0.0f), 3.0f);

    g.setColour (juce::Colour (Style::creamText));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 14.0f));
    g.drawFittedText (message, getLocalBounds().reduced (20, 6), juce::Justification::centredLeft, 3, 0.9f);
}
} // namespace pelmoria
