/*
 * Builds the front face: three range buttons sharing the dial selector, six style buttons that
 * load random programs, the turbo switch and knob, labels, level lights and the mixing engraving,
 * placed in resized at fixed offsets inside a 10 px margin. The large dial is bound to whichever
 * range parameter the selector names; dialSelection listens to the selector and each change
 * replaces the dial with one bound to the new range. All controls are tied to the state through
 * bindings, and rebindToState re-refers them after the state is replaced. pollChanges refreshes
 * the range buttons' lights, the level lights and the engraving.
 */
#include "Frontside.h"

#include "analysis/BlenderVisualizer.h"
#include "analysis/visualizer/JarGeometry.h"
#include "core/FrequencyRanges.h"
#include "core/settings/ParameterIDs.h"
#include "core/Processor.h"
#include "editor/Artwork.h"
#include "editor/Style.h"
#include "presets/PresetCatalogue.h"

namespace pelmoria
{
namespace
{
// Indexed by range, 0 lows, 1 mids, 2 highs, as the FreqRangeButton indices.
constexpr const char* rangeTooltips[] {
    "Select low frequency range (0Hz - 250Hz) for the main dial control (Keyboard: S)",
    "Select mid frequency range (250Hz - 2kHz) for the main dial control (Keyboard: D)",
    "Select high frequency range (2kHz - 20kHz) for the main dial control (Keyboard: F)",
};

// The style buttons from left to right; the first draws from all styles.
constexpr psets::PickGroup styleButtonGroups[] { psets::PickGroup::pulse, psets::PickGroup::shred, psets::PickGroup::chop,
                                                 psets::PickGroup::pop,   psets::PickGroup::beat,  psets::PickGroup::mix };

// A group that styleOfGroup maps to no style gets the PULSE caption and the all-styles tooltip
// below.
const char* styleButtonLabel (psets::PickGroup group)
{
    const auto* style = psets::styleOfGroup (group);
    return style != nullptr ? style->buttonLabel : "PULSE";
}

const char* styleButtonTooltip (psets::PickGroup group)
{
    const auto* style = psets::styleOfGroup (group);
    return style != nullptr ? style->buttonTooltip : "Randomize all presets from all styles";
}

juce::String dialTooltip (const juce::String& rangeName)
{
    return "Main EQ control: Adjust the gain for the " + rangeName
         + " frequency range. Double-click to reset to default value. Arrow keys: up/down to adjust value.";
}

} // namespace

//==============================================================================
Frontside::Dial::Dial (Frontside& o) : owner (o)
{
    // The panel shows the dial at 180 x 180: the picture is scaled to that once, so
    // painting only turns it.
    knobLookAndFeel.knobImage = ScaledArtwork ("large_knob_png", dialSize, dialSize);
    // The look and feel is a member, so the destructor must detach it before the member is
    // destroyed with the Dial.
    setLookAndFeel (&knobLookAndFeel);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // rebuildDial sets the range again with a 0.01 step right after constructing each dial.
    setRange (-6.0, 6.0, 0.001);
    // Going through bindings makes the reset one undo step and one host gesture.
    onDoubleClick = [this] { owner.bindings.resetToDefault (*this); };
}

Frontside::Dial::~Dial()
{
    setLookAndFeel (nullptr);
}

void Frontside::Dial::mouseDown (const juce::MouseEvent& event)
{
    // A shift-press is dropped entirely: neither a reset nor a drag starts.
    if (! event.mods.isShiftDown())
        DoubleClickReset::mouseDown (event);
}

//==============================================================================
Frontside::Frontside (ViewHost& h) : PluginView (h)
{
    auto& state = processor.getParameterState();

    // If the selector is not an int parameter no range buttons exist; lowsButton stays null, and
    // later code checks it.
    if (auto* selector = dynamic_cast<juce::AudioParameterInt*> (state.getParameter (ids::dialSelector)))
    {
        lowsButton = std::make_unique<FreqRangeButton> (0, *selector);
        midsButton = std::make_unique<FreqRangeButton> (1, *selector);
        highsButton = std::make_unique<FreqRangeButton> (2, *selector);

        for (int i = 0; i < numFrequencyRanges; ++i)
        {
            auto& b = getRangeButton (i);
            b.setTooltip (rangeTooltips[i]);
            addAndMakeVisible (b);
        }
    }

    // Each change of the selector reaches valueChanged, which rebuilds the dial.
    dialSelection.referTo (state.getParameterAsValue (ids::dialSelector));
    dialSelection.addListener (this);

    // Button i loads from styleButtonGroups[i]; i is captured by value for its click.
    for (int i = 0; i < 6; ++i)
    {
        styleButtons[(size_t) i] = std::make_unique<PulseButton> (styleButtonLabel (styleButtonGroups[i]));
        auto& b = getStyleButton (i);
        b.setTooltip (styleButtonTooltip (styleButtonGroups[i]));
        b.onClick = [this, i] { pickStyle (i); };
        addAndMakeVisible (b);
    }

    turboButton = std::make_unique<TurboButton>();
    addAndMakeVisible (*turboButton);

    turboDial = std::make_unique<TurboDial>();
    addAndMakeVisible (*turboDial);

    turboLabel.setJustificationType (juce::Justification::centred);
    turboLabel.setTooltip ("Turbo mode status indicator");
    turboLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::bold));
    turboLabel.setColour (juce::Label::textColourId, juce::Colour (Style::creamText));
    addAndMakeVisible (turboLabel);

    makerLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    makerLabel.setInterceptsMouseClicks (false, false);
    makerLabel.setTooltip ("By Tessaron.");
    addAndMakeVisible (makerLabel);

    addAndMakeVisible (levelLights);
    addAndMakeVisible (mixingEngraving);
    updateMixingEngraving();

    // The dial does not exist yet, so bindControls skips it and rebuildDial makes and binds it.
    bindControls();
    rebuildDial();

    // The bezel is drawn at 90 % of its size; scaled once here, blitted on every paint.
    const auto bezel = artwork ("large_knob_base_png");
    // An invalid bezel is passed on unscaled; a valid one 200 px wide, for example, is stored at
    // 180 px.
    knobBaseImage = ScaledArtwork (bezel.isValid() ? bezel.rescaled (juce::roundToInt ((float) bezel.getWidth() * 0.9f),
                                                                     juce::roundToInt ((float) bezel.getHeight() * 0.9f),
                                                                     juce::Graphics::highResamplingQuality)
                                                   : bezel,
                                   "large_knob_base_png");
}

Frontside::~Frontside()
{
    dialSelection.removeListener (this);
}

FreqRangeButton& Frontside::getRangeButton (int index) noexcept
{
    // Any index other than 0 or 1 gives the highs button; the buttons must exist, as nothing
    // checks for null here.
    return index == 0 ? *lowsButton : index == 1 ? *midsButton : *highsButton;
}

PulseButton& Frontside::getStyleButton (int index) noexcept
{
    // Clamped, so any index reaches one of the six buttons.
    return *styleButtons[(size_t) juce::jlimit (0, 5, index)];
}

const char* Frontside::backgroundName() const { return "blender_front_png"; }

void Frontside::pollChanges()
{
    for (int i = 0; i < 3; ++i)
        getRangeButton (i).pollRefresh();

    // The current millisecond counter is passed with the levels as the time of this reading.
    levelLights.show (processor.takeInputLevel(), processor.takeOutputLevel(), juce::Time::getMillisecondCounter());
    updateMixingEngraving();
}

void Frontside::updateMixingEngraving()
{
    // A missing id yields null; the engraving then gets mode 0, output 0 and phase off, and phase
    // counts as on from 0.5 up.
    const auto* mode = processor.getParameterState().getRawParameterValue (ids::stereoMode);
    const auto* output = processor.getParameterState().getRawParameterValue (ids::outputGain);
    const auto* phase = processor.getParameterState().getRawParameterValue (ids::phaseMode);
    mixingEngraving.setState (mode != nullptr ? juce::roundToInt (mode->load()) : 0, output != nullptr ? output->load() : 0.0f,
                              phase != nullptr && phase->load() >= 0.5f);
}

//==============================================================================
void Frontside::resized()
{
    const int W = getWidth(), H = getHeight();
    // The inner area is 20 px smaller than the panel, never negative.
    const int w = std::max (W - 20, 0), h = std::max (H - 20, 0);

    if (visualizer != nullptr)
        visualizer->setBounds (jar::frontBounds());

    if (dial != nullptr)
        dial->setBounds (312, h - 204, dialSize, dialSize);

    // Range buttons, cut upwards from 75 px above the inner area's bottom.
    int bottom = 10 + h - std::min (h, 75);
    // With h = 480, bottom starts at 415: highs get y 383, a 4 px gap, mids 347, another gap, lows
    // 311, each 32 high; once remaining runs out, later cuts have height 0.
    int remaining = h - std::min (h, 75);

    const auto cut = [&] (int height)
    {
        const int taken = std::min (remaining, height);
        bottom -= taken;
        remaining -= taken;
        return juce::Rectangle<int> (92, bottom, std::min (w, 120), taken);
    };

    // The three buttons are made together, so testing one covers all.
    if (lowsButton != nullptr)
    {
        highsButton->setBounds (cut (32));
        cut (4);
        midsButton->setBounds (cut (32));
        cut (4);
        lowsButton->setBounds (cut (32));
    }

    if (dial != nullptr && turboDial != nullptr)
        turboDial->setBounds (dial->getRight() + 22, dial->getBottom() - 128, 52, 52);

    if (turboButton != nullptr)
    {
        turboButton->setBounds (w - 96, h - 86, 64, 40);
        // The label starts 16 px above the switch and, 24 px tall, overlaps its top by 8 px.
        turboLabel.setBounds (turboButton->getX(), turboButton->getY() - 16, turboButton->getWidth(), 24);
    }

    makerLabel.setBounds (w / 2 - 60, 20, 120, 30);

    // Between the range buttons and the dial the level lights; under the range buttons the
    // engraving, in line with them.
    levelLights.setBounds (230, h - 131, 60, 34);
    mixingEngraving.setBounds (92, h - 55, 200, 16);

    for (int i = 0; i < 6; ++i)
        getStyleButton (i).setBounds (94 + 79 * i, h - std::min (h, 320) + 98, 76, 26);
}

void Frontside::paint (juce::Graphics& g)
{
    PluginView::paint (g);

    if (knobBaseImage.isValid() && dial != nullptr)
        knobBaseImage.draw (g, knobBaseImage.getImage().getBounds().translated (dial->getX() - 14, dial->getY() - 14).toFloat());
}

//==============================================================================
juce::String Frontside::selectedRangeId()
{
    // The selector's integer picks the range parameter the dial controls.
    return rangeDialId ((int) dialSelection.getValue());
}

void Frontside::bindControls()
{
    // Range buttons set the selector themselves and light from the parameter, so only their
    // presses are wrapped.
    for (int i = 0; i < numFrequencyRanges && lowsButton != nullptr; ++i)
        bindings.bindGestureOnly (getRangeButton (i), ids::dialSelector);

    if (dial != nullptr)
        bindings.bind (*dial, selectedRangeId());

    bindings.bind (*turboButton, ids::turboEnabled);
    bindings.bind (*turboDial, ids::turboDrive);
}

void Frontside::rebuildDial()
{
    if (dial != nullptr)
        bindings.forget (*dial);

    dial = std::make_unique<Dial> (*this);
    dial->setRange (-6.0, 6.0, 0.01);
    bindings.bind (*dial, selectedRangeId());
    dial->setTooltip (dialTooltip (rangeName ((int) dialSelection.getValue())));

    addAndMakeVisible (*dial);
    // Lays out the new dial, which starts with no bounds.
    resized();
}

void Frontside::valueChanged (juce::Value& value)
{
    // Only the selector's Value triggers a rebuild.
    if (value.refersToSameSourceAs (dialSelection))
        rebuildDial();
}

void Frontside::rebindToState()
{
    PluginView::rebindToState();

    // Each button listens to the new state's selector and re-reads it.
    for (int i = 0; i < numFrequencyRanges && lowsButton != nullptr; ++i)
        getRangeButton (i).relisten();

    referIfDifferent (dialSelection, processor.getParameterState().getParameterAsValue (ids::dialSelector));
    // Rebinds every control, the dial to the range the selector now names.
    bindControls();
}

void Frontside::pickStyle (int buttonIndex)
{
    // The index is clamped before it picks the group, and the host loads the chosen program.
    host.loadProgram (psets::pickRandomProgram (styleButtonGroups[juce::jlimit (0, 5, buttonIndex)]));
}
} // namespace pelmoria
