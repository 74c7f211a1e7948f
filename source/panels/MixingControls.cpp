/*
 * Draws the small mixing controls and indicators: a rotary knob for output level or stereo mode,
 * an amber lamp that toggles auto gain, a pair of input and output level lamps, and a line of
 * engraved text that sums up the mixing settings. Two local helpers give them a shared look.
 * drawJewel tints a lamp's glass by a glow amount, and drawEngraved draws text twice, one pixel
 * apart, so it looks cut into the surface. LevelLights keeps each lamp's glow and red-hold state
 * between show calls. Both LevelLights and MixingEngraving repaint only when what they show has
 * changed.
 */
#include "MixingControls.h"

#include "core/Parameters.h"
#include "editor/Style.h"

#include <cmath>

namespace pelmoria
{
namespace
{
// A lamp's glass lit from inside with `colour` at `glow` (0 unlit .. 1 full).
void drawJewel (juce::Graphics& g, juce::Rectangle<float> jewel, juce::Colour colour, float glow)
{
    const auto unlit = juce::Colour (0xff3a2a1c);
    // The glass never goes fully dark: at glow 0 the outer colour is a quarter of the way from the
    // unlit tone to `colour`, and at glow 1 it is `colour` itself; the inner colour is then lifted
    // a further 15% to 65% towards white.
    const auto outer = unlit.interpolatedWith (colour, 0.25f + 0.75f * glow);
    const auto inner = outer.interpolatedWith (juce::Colours::white, 0.15f + 0.5f * glow);
    // The highlight sits up and to the left of centre, by 8% of the width and 10% of the height.
    const auto light = jewel.getCentre() - juce::Point<float> (jewel.getWidth() * 0.08f, jewel.getHeight() * 0.1f);
    Style::drawJewel (g, jewel, inner, outer, light, 0.5f);
}

// Text cut into a surface: a dark cut with a light lower edge on metal, a light inlay
// with a dark shadow on the dark panel.
void drawEngraved (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, bool onMetal,
                   juce::Justification justification = juce::Justification::centred)
{
    // The offset copy is drawn first, one pixel lower, so the text drawn over it leaves only a
    // one-pixel edge showing beneath each stroke.
    g.setColour (onMetal ? juce::Colours::white.withAlpha (0.7f) : juce::Colours::black.withAlpha (0.6f));
    g.drawText (text, area.translated (0, 1), justification, false);
    g.setColour (onMetal ? juce::Colour (0xff4a4a4a) : juce::Colour (0xffd9c8a6));
    g.drawText (text, area, justification, false);
}
} // namespace

//==============================================================================
MixingKnob::MixingKnob (Kind k) : kind (k)
{
    const bool mode = kind == Kind::stereoMode;
    // The knob of the turbo drive: the range knobs' colours stay with the ranges.
    knobLookAndFeel.knobImage = ScaledArtwork ("small_knob_00_png", 30, 30);
    baseImage = ScaledArtwork ("small_knob_base_02_png");
    setLookAndFeel (&knobLookAndFeel);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    if (mode)
    {
        // Five detents over 140 degrees across the top, Side straight up.
        setRange (0.0, 4.0, 1.0);
        const auto twoPi = juce::MathConstants<float>::twoPi;
        // The 2.44-radian sweep (about 140 degrees) is centred on a full turn, which points
        // straight up, so value 2 points up with two detents on either side. Adding the full turn
        // keeps the start angle positive, and stopAtEnd keeps the knob from wrapping round.
        setRotaryParameters (twoPi - 1.22f, twoPi + 1.22f, true);
        // A full sweep of the four steps takes 120 pixels of drag, which is 30 pixels per detent.
        setMouseDragSensitivity (120);
        setTooltip ("Stereo mode: which part of the sound the bands act on - Stereo, Mid (L+R), Side (L-R), Left or Right; "
                    "the rest passes untouched. Double-click to reset (Keyboard: M)");
    }
    else
    {
        // 0.1 dB steps match the one decimal place that MixingEngraving shows.
        setRange (-24.0, 24.0, 0.1);
        setTooltip ("Output level: the level after the bands and turbo, -24 to +24 dB. Double-click to reset.");
    }

    setSize (44, 44);
}

MixingKnob::~MixingKnob()
{
    // The look-and-feel is a member and is destroyed after this body runs; detaching it here stops
    // the slider from holding a pointer to it while it is torn down.
    setLookAndFeel (nullptr);
}

void MixingKnob::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    if (baseImage.isValid())
    {
        const juce::Graphics::ScopedSaveState state (g);
        // The base artwork is centred and scaled to fill the knob without ever being enlarged, so
        // it can spill past the edges; this clip trims the overflow and is undone when the saved
        // state goes out of scope.
        g.reduceClipRegion (getLocalBounds());
        baseImage.draw (g, bounds, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                                       | juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::onlyReduceInSize);
    }

    const auto rotary = getRotaryParameters();

    if (kind == Kind::stereoMode)
    {
        // A dot punched into the chrome at each of the five positions, the chosen one lit.
        const auto centre = bounds.getCentre();
        // The dots sit just inside the edge: on the 44 by 44 knob the radius is 22 - 2.8 = 19.2
        // pixels.
        const float radius = 0.5f * std::min (bounds.getWidth(), bounds.getHeight()) - 2.8f;
        const int chosen = juce::roundToInt (getValue());

        for (int k = 0; k < 5; ++k)
        {
            // Detent k sits k quarters of the way along the sweep, so k = 0 and k = 4 land at the
            // ends and k = 2 at the top, the same angles the knob reaches for values 0 to 4.
            const float angle = rotary.startAngleRadians + (float) k / 4.0f * (rotary.endAngleRadians - rotary.startAngleRadians);
            const auto p = centre.getPointOnCircumference (radius, angle);
            const auto dot = juce::Rectangle<float> (3.4f, 3.4f).withCentre (p);
            g.setColour (juce::Colour (0xff1a1410));
            g.fillEllipse (dot);

            if (k == chosen)
            {
                g.setColour (juce::Colour (0xffffb347));
                g.fillEllipse (dot.reduced (0.5f));
            }
        }
    }

    // The knob image is drawn last, over the base and the dots, and is given the value as a
    // proportion of the range with the same angles the dots used.
    const auto proportion = (float) valueToProportionOfLength (getValue());
    getLookAndFeel().drawRotarySlider (g, 0, 0, getWidth(), getHeight(), proportion,
                                       rotary.startAngleRadians, rotary.endAngleRadians, *this);
}

//==============================================================================
AutoGainSwitch::AutoGainSwitch() : juce::Button ("Auto Gain")
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Auto gain: keeps the loudness where it was, whatever the curve does (worked out from the curve, "
                "not from the sound) (Keyboard: G)");
    setSize (24, 24);
}

void AutoGainSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto area = getLocalBounds().toFloat();

    // A pressed switch shrinks by 0.6 pixels on each side, so the lamp seems to sink.
    if (down)
        area = area.reduced (0.6f);

    const auto jewel = Style::drawLampBezel (g, area);
    // Glow is 0.9 when on and 1.0 when on and hovered; when off it is 0, or a faint 0.12 on hover.
    drawJewel (g, jewel, juce::Colour (0xffffa21f), getToggleState() ? (highlighted ? 1.0f : 0.9f) : (highlighted ? 0.12f : 0.0f));

    // "A", engraved into the glass.
    g.setFont (juce::Font (jewel.getHeight() * 0.74f, juce::Font::bold));
    // The letter sits 3% of the glass height below centre, and a light copy one pixel lower goes
    // underneath it, brighter while the switch is on.
    const auto letterArea = jewel.translated (0.0f, jewel.getHeight() * 0.03f).toNearestInt();
    g.setColour (juce::Colours::white.withAlpha (getToggleState() ? 0.45f : 0.12f));
    g.drawText ("A", letterArea.translated (0, 1), juce::Justification::centred, false);
    g.setColour ((getToggleState() ? juce::Colour (0xff5a3000) : juce::Colour (0xff9a8a74)).withAlpha (0.9f));
    g.drawText ("A", letterArea, juce::Justification::centred, false);
}

//==============================================================================
LevelLights::LevelLights (Surface s) : surface (s)
{
    setTooltip ("Level lights: input and output (after the output level) glow with the level and turn red "
                "for a second when a sample goes over 0 dBFS");
    // Clicks fall through to whatever lies beneath the lights.
    setInterceptsMouseClicks (false, false);
}

void LevelLights::show (const LevelMeter::Reading& input, const LevelMeter::Reading& output, juce::uint32 nowMs)
{
    bool changed = false;
    const LevelMeter::Reading* readings[] { &input, &output };

    for (int k = 0; k < 2; ++k)
    {
        auto& lamp = lamps[k];
        const auto& r = *readings[k];

        // -48 dBFS and below is dark, full scale is full; the light falls back smoothly.
        const float db = r.peak > 0.0f ? 20.0f * std::log10 (r.peak) : -100.0f;
        // -48 dBFS maps to 0 and full scale to 1, so a peak of 0.5 (about -6 dB) gives about 0.87;
        // a zero peak takes the -100 dB floor and gives 0.
        const float level = juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f);
        // A lamp jumps at once to a louder peak but drops by at most 0.06 per call, so a lamp at
        // full glow takes about 17 calls to go dark.
        const float glow = std::max (level, lamp.glow - 0.06f);

        // Each over restarts the hold, so repeated overs keep the lamp red until a second after
        // the last one.
        if (r.over)
            lamp.redUntil = nowMs + overHoldMs;

        // Comparing the signed difference, rather than the two times, keeps the hold working when
        // the millisecond counter wraps. A redUntil of 0 means no hold, and an expired hold is
        // reset to 0.
        const bool red = lamp.redUntil != 0 && (int) (lamp.redUntil - nowMs) > 0;

        if (! red)
            lamp.redUntil = 0;

        // Changes of 0.004 or less are neither stored nor repainted, which saves repaints while
        // the level holds steady.
        if (std::abs (glow - lamp.glow) > 0.004f || red != lamp.red)
        {
            lamp.glow = glow;
            lamp.red = red;
            changed = true;
        }
    }

    if (changed)
        repaint();
}

void LevelLights::paint (juce::Graphics& g)
{
    // Two lamps side by side, each with its caption beneath.
    const auto bounds = getLocalBounds();
    const int half = bounds.getWidth() / 2;
    const int captionHeight = 11;
    const bool metal = surface == Surface::metal;
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 8.5f, juce::Font::bold));

    for (int k = 0; k < 2; ++k)
    {
        // Each lamp takes half the width; an 11-pixel caption strip comes off the bottom, and the
        // lamp is the largest square centred in what is left.
        auto cell = bounds.withWidth (half).withX (k * half);
        const auto caption = cell.removeFromBottom (captionHeight);
        const float size = (float) std::min (cell.getWidth(), cell.getHeight());
        const auto lampArea = cell.toFloat().withSizeKeepingCentre (size, size);

        const auto& lamp = lamps[k];
        const auto jewel = Style::drawLampBezel (g, lampArea);
        // A red lamp shines at full glow whatever its level.
        drawJewel (g, jewel, lamp.red ? juce::Colour (0xffff2a1a) : juce::Colour (0xff7dff4a), lamp.red ? 1.0f : lamp.glow);
        drawEngraved (g, k == 0 ? "IN" : "OUT", caption, metal);
    }
}

//==============================================================================
MixingEngraving::MixingEngraving()
{
    setInterceptsMouseClicks (false, false);
}

juce::String MixingEngraving::textFor (int stereoMode, float outputDecibels, bool linearPhase)
{
    juce::StringArray parts;

    if (linearPhase)
        parts.add ("LINEAR");

    const auto& names = StereoModeParameter::modeNames;

    // Mode 0, the default, and any index outside the names list add no part.
    if (stereoMode > 0 && stereoMode < (int) std::size (names))
        parts.add (juce::String (names[stereoMode]).toUpperCase());

    // The level as the knob shows it, to one decimal.
    const float shown = (float) juce::roundToInt (outputDecibels * 10.0f) / 10.0f;

    // Rounding first means that a level such as -0.04 dB, which the knob shows as 0.0, adds
    // nothing, while 2.46 dB becomes "OUT +2.5 dB"; negative levels carry their own minus sign.
    if (shown != 0.0f)
        parts.add ("OUT " + juce::String (shown > 0.0f ? "+" : "") + juce::String (shown, 1) + " dB");

    // With a single part there is no separator, and with no parts the result is empty, which paint
    // skips.
    return parts.joinIntoString (juce::String::fromUTF8 ("  \xc2\xb7  "));
}

void MixingEngraving::setState (int stereoMode, float outputDecibels, bool linearPhase)
{
    const auto newText = textFor (stereoMode, outputDecibels, linearPhase);

    // Repaints only when the text differs, so repeated calls with unchanged settings draw nothing
    // new.
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void MixingEngraving::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.5f, juce::Font::bold).withExtraKerningFactor (0.06f));
    drawEngraved (g, text, getLocalBounds(), false);
}
} // namespace pelmoria
