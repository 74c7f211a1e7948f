/*
 * Draws the image knobs: KnobImageLookAndFeel turns a prescaled knob picture about the slider's
 * centre by the angle of its position, and falls back to the stock drawing without a picture.
 * TurboDial and FreqRangeDial each own a base picture and a look and feel; they paint the base,
 * then the knob through paintRotary, and detach the look and feel in their destructors before that
 * member is destroyed.
 */
#include "Knobs.h"

#include "core/FrequencyRanges.h"
#include "core/dsp/FrequencyText.h"

namespace pelmoria
{
void KnobImageLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                             juce::Slider& slider)
{
    if (! knobImage.isValid())
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    // E.g. start -2.4 and end 2.4 radians at position 0.5 give 0, the picture drawn unturned.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float cx = (float) x + 0.5f * (float) width;
    const float cy = (float) y + 0.5f * (float) height;

    // Turning about the centre keeps the picture centred in its bounds at every angle.
    g.addTransform (juce::AffineTransform::rotation (angle, cx, cy));
    // Centred and shrunk to fit the bounds, never enlarged.
    knobImage.draw (g, juce::Rectangle<int> (x, y, width, height).toFloat(),
                    juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                        | juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::onlyReduceInSize);
}

namespace
{
void configureRotary (juce::Slider& s, double minimum, double maximum, double step)
{
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s.setRange (minimum, maximum, step);
}

void paintRotary (juce::Slider& s, juce::Graphics& g)
{
    const auto rotary = s.getRotaryParameters();
    // The position as a 0 to 1 proportion: TurboDial at 11 gives 1.0, a -6 to 6 dial at 0 gives
    // 0.5.
    const auto proportion = (float) s.valueToProportionOfLength (s.getValue());
    s.getLookAndFeel().drawRotarySlider (g, 0, 0, s.getWidth(), s.getHeight(), proportion,
                                         rotary.startAngleRadians, rotary.endAngleRadians, s);
}
} // namespace

TurboDial::TurboDial()
{
    knobLookAndFeel.knobImage = ScaledArtwork ("small_knob_00_png", 34, 34);
    baseImage = ScaledArtwork ("small_knob_base_01_png", 52, 52);
    setLookAndFeel (&knobLookAndFeel);
    configureRotary (*this, 0.0, 11.0, 1.0);
    // The bounds match the 52 px base, in which the 34 px knob is centred.
    setSize (52, 52);
    setTooltip ("Turbo drive control: Adjusts the intensity of turbo processing (0-11)");
}

TurboDial::~TurboDial()
{
    setLookAndFeel (nullptr);
}

void TurboDial::paint (juce::Graphics& g)
{
    if (baseImage.isValid())
        baseImage.draw (g, getLocalBounds().toFloat(),
                        juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::doNotResize);

    paintRotary (*this, g);
}

FreqRangeDial::FreqRangeDial (int i) : index (i)
{
    static constexpr const char* knobs[] { "small_knob_01_png", "small_knob_02_png", "small_knob_03_png" };
    // The index is clamped so each range knob gets one of the three pictures.
    knobLookAndFeel.knobImage = ScaledArtwork (knobs[juce::jlimit (0, 2, index)], 34, 34);
    baseImage = ScaledArtwork ("small_knob_base_02_png");
    setLookAndFeel (&knobLookAndFeel);
    configureRotary (*this, -6.0, 6.0, 0.01);
    setSize (47, 47);

    const auto name = rangeName (index);
    setTooltip (name + " frequency range control: Adjust overall gain for the " + name + " frequency range. Double-click to reset.");
}

FreqRangeDial::~FreqRangeDial()
{
    setLookAndFeel (nullptr);
}

void FreqRangeDial::paint (juce::Graphics& g)
{
    if (baseImage.isValid())
    {
        // The saved state keeps the clip from reaching the knob drawn after it.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (getLocalBounds());
        // This base is not prescaled, so it is fitted into the 47 px bounds, shrunk but never
        // enlarged.
        baseImage.draw (g, getLocalBounds().toFloat(),
                        juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                            | juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::onlyReduceInSize);
    }

    paintRotary (*this, g);
}

juce::String formatFrequency (float frequencyHz)
{
    return frequencyText (frequencyHz).shortForm();
}
} // namespace pelmoria
