/*
 * Draws and drives one band-level fader. The look-and-feel reveals the bar picture from the bottom
 * up to the fader's level, and falls back to the stock drawing when it cannot. The fader itself
 * reports Shift-presses through onListen and draws a glow over itself while its band is being
 * listened to.
 */
#include "BandFader.h"

#include <utility>

namespace pelmoria
{
BandFaderLookAndFeel::BandFaderLookAndFeel() : barImage ("eq_dark_png") {}

BandFaderLookAndFeel::~BandFaderLookAndFeel() = default;

int BandFaderLookAndFeel::filledHeight (double value, double minimum, double maximum, int height) noexcept
{
    if (maximum <= minimum)
        return 0;

    return (int) ((value - minimum) / (maximum - minimum) * (double) height);
}

void BandFaderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                             juce::Slider& slider)
{
    // Other slider styles, or a bar picture that failed to load, get the stock drawing.
    if (style != juce::Slider::LinearBarVertical || ! barImage.isValid())
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const int t = filledHeight (slider.getValue(), slider.getMinimum(), slider.getMaximum(), height);

    // Below one pixel, nothing is drawn.
    if (t < 1)
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Clips to the bottom t rows, then draws the whole picture stretched over the full track. The
    // picture therefore stays put and only its lower part shows.
    g.reduceClipRegion (x, y + height - t, width, t);
    barImage.draw (g, juce::Rectangle<int> (x, y, width, height).toFloat(), juce::RectanglePlacement::stretchToFit);
}

BandFader::BandFader()
{
    setLookAndFeel (&lookAndFeel);
    setSliderStyle (juce::Slider::LinearBarVertical);
    setRange (-16.0, 16.0, 0.1);
    setNumDecimalPlacesToDisplay (1);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 10, 10);
}

BandFader::~BandFader()
{
    // The look-and-feel member is destroyed before the Slider base, so it is detached first.
    setLookAndFeel (nullptr);
}

void BandFader::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (! listening)
        return;

    // Lit: a warm glow over the bar and a bright rim.
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xffffb347).withAlpha (0.28f));
    g.fillRect (area);
    g.setColour (juce::Colour (0xffffd27f));
    g.drawRect (area, 1.5f);
}

void BandFader::mouseDown (const juce::MouseEvent& event)
{
    // A Shift right-click or popup-menu click does not start listening.
    pressedToListen = event.mods.isShiftDown() && ! event.mods.isPopupMenu();

    if (pressedToListen && onListen != nullptr)
        onListen (true);

    juce::Slider::mouseDown (event);
}

void BandFader::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);

    // Clearing the flag as it is read means only the press that started listening ends it.
    if (std::exchange (pressedToListen, false) && onListen != nullptr)
        onListen (false);
}

void BandFader::setListening (bool shouldLight)
{
    // Repaints only when the lit state actually changes.
    if (std::exchange (listening, shouldLight) != shouldLight)
        repaint();
}
} // namespace pelmoria
