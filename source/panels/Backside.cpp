/*
 * Builds the back panel of the blender and keeps it in step with the processor's parameters. The
 * constructor creates the band faders, range dials, turbo controls, mixing controls and their
 * captions, then binds each control to its parameter through the panel's ControlBindings.
 * buildMixingControls has to run before bindControls, because binding reads the mixing knobs and
 * switch and writes the stereo mode caption. pollChanges is called repeatedly to keep that caption
 * and the level lights current. resized places everything from the panel size with clamped
 * arithmetic, plus a few fixed positions.
 */
#include "Backside.h"

#include "analysis/BlenderVisualizer.h"
#include "analysis/visualizer/JarGeometry.h"
#include "core/dsp/FrequencyBands.h"
#include "core/FrequencyRanges.h"
#include "core/Parameters.h"
#include "core/settings/ParameterIDs.h"
#include "core/Processor.h"
#include "editor/Artwork.h"

namespace pelmoria
{
Backside::Backside (ViewHost& h) : PluginView (h)
{
    // Bars alternate by band: n = 1, 3, 5 … (indices 0, 2, 4 …) get the dark picture, and even
    // bands get the light one.
    for (int n = 1; n <= Processor::numBands; ++n)
    {
        auto* fader = faders.add (new BandFader());
        fader->lookAndFeel.barImage = ScaledArtwork (n % 2 == 1 ? "eq_dark_png" : "eq_light_png");
    }

    for (int i = 0; i < faders.size(); ++i)
    {
        // Each fader captures its own index, so a Shift-press on fader 5 asks to listen to band 5.
        // Letting go passes -1, which means no band.
        faders[i]->onListen = [this, i] (bool on) { host.listenToBand (on ? i : -1); };
        addAndMakeVisible (faders[i]);
    }

    for (int n = 1; n <= Processor::numBands; ++n)
    {
        // frequencyBands is indexed from zero, so it needs at least numBands entries.
        const auto f = ts::dsp::frequencyBands[(size_t) n - 1];
        faders[n - 1]->setTooltip ("Band " + juce::String (n) + " (" + formatFrequency (f) + "Hz): Adjust gain for this frequency band");
    }

    for (int k = 0; k < numFrequencyRanges; ++k)
    {
        auto* dial = rangeDials.add (new FreqRangeDial (k));
        // The dial pointer stays valid as long as the panel does, because rangeDials owns it.
        dial->onDoubleClick = [this, dial] { bindings.resetToDefault (*dial); };
        addAndMakeVisible (dial);
    }

    turboButton = std::make_unique<TurboButton>();
    addAndMakeVisible (*turboButton);

    turboDial = std::make_unique<TurboDial>();
    addAndMakeVisible (*turboDial);

    // This order is required, since bindControls dereferences outputKnob, stereoModeKnob,
    // autoGainSwitch and stereoModeLabel, which are created only in buildMixingControls.
    buildMixingControls();
    bindControls();

    static constexpr const char* rangeLabelTooltips[] {
        "Lows frequency range label - Double-click to reset dial to default value",
        "Mids frequency range label - Double-click to reset dial to default value",
        "Highs frequency range label - Double-click to reset dial to default value",
    };

    // Pointers to the three caption members let the loop fill them by index. With only three
    // entries, numFrequencyRanges must be at most three.
    std::unique_ptr<DialLabel>* labels[] { &lowsLabel, &midsLabel, &highsLabel };

    for (int k = 0; k < numFrequencyRanges; ++k)
    {
        *labels[k] = std::make_unique<DialLabel> (rangeName (k), [this, k]
        {
            // The guard keeps a caption from reaching for a dial that does not exist.
            if (k < rangeDials.size())
                bindings.resetToDefault (*rangeDials[k]);
        });

        addAndMakeVisible (labels[k]->get());
        (*labels[k])->setTooltip (rangeLabelTooltips[k]);
    }

    for (int n = 1; n <= Processor::numBands; ++n)
    {
        const auto f = ts::dsp::frequencyBands[(size_t) n - 1];
        auto* label = frequencyLabels.add (new juce::Label (juce::String(), formatFrequency (f)));
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 9.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::lightgrey);
        label->setTooltip ("Band " + juce::String (n) + ": " + juce::String (f, 1) + " Hz center frequency");
        addAndMakeVisible (label);
    }

    // Lays the children out for the current size. At zero size the derived widths and heights
    // clamp to zero instead of going negative.
    resized();
}

Backside::~Backside() = default;

DialLabel& Backside::getRangeLabel (int index) noexcept
{
    // Any index other than 0 or 1 returns the highs caption.
    return index == 0 ? *lowsLabel : index == 1 ? *midsLabel : *highsLabel;
}

const char* Backside::backgroundName() const { return "blender_back_png"; }

void Backside::showListening (int band)
{
    // Lights only the matching fader, so band -1 turns every fader off.
    for (int i = 0; i < faders.size(); ++i)
        faders[i]->setListening (i == band);
}

// Point is in panel coordinates. Returns -1 when it falls on no fader.
int Backside::bandAt (juce::Point<int> point) const
{
    for (int i = 0; i < faders.size(); ++i)
        if (faders[i]->getBounds().contains (point))
            return i;

    return -1;
}

void Backside::bindControls()
{
    for (int i = 0; i < faders.size(); ++i)
        bindings.bind (*faders[i], ids::bandLevel (i));

    // Both counts bound the loop, because ids::rangeDials is indexed by the same k.
    for (int k = 0; k < rangeDials.size() && k < numFrequencyRanges; ++k)
        bindings.bind (*rangeDials[k], ids::rangeDials[k]);

    bindings.bind (*turboButton, ids::turboEnabled);
    bindings.bind (*turboDial, ids::turboDrive);
    bindings.bind (*outputKnob, ids::outputGain);
    bindings.bind (*stereoModeKnob, ids::stereoMode);
    bindings.bind (*autoGainSwitch, ids::autoGain);
    // Sets the caption straight from the bound knob's value, so it names the mode right after
    // binding or rebinding.
    stereoModeLabel->setText (stereoModeKnob->getTextFromValue (stereoModeKnob->getValue()), juce::dontSendNotification);
}

void Backside::buildMixingControls()
{
    outputKnob = std::make_unique<MixingKnob> (MixingKnob::Kind::outputLevel);
    stereoModeKnob = std::make_unique<MixingKnob> (MixingKnob::Kind::stereoMode);
    autoGainSwitch = std::make_unique<AutoGainSwitch>();
    outputKnob->onDoubleClick = [this] { bindings.resetToDefault (*outputKnob); };
    stereoModeKnob->onDoubleClick = [this] { bindings.resetToDefault (*stereoModeKnob); };

    // The selector's caption names the mode it stands on.
    if (auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterState().getParameter (ids::stereoMode)))
    {
        // Copies the choice names into the lambda. The value is rounded, then clamped to a valid
        // index: with three names, 2.6 rounds to 3 and clamps to 2. If the parameter is not a
        // choice, the knob keeps its default text.
        const auto names = parameter->choices;
        stereoModeKnob->textFromValueFunction = [names] (double v) { return names[juce::jlimit (0, names.size() - 1, juce::roundToInt (v))]; };
    }

    outputLabel = std::make_unique<DialLabel> ("Output", [this] { bindings.resetToDefault (*outputKnob); });
    // modeNames[0] is only the first caption; bindControls replaces it with the bound mode.
    stereoModeLabel = std::make_unique<DialLabel> (StereoModeParameter::modeNames[0], [this] { bindings.resetToDefault (*stereoModeKnob); });
    autoGainLabel = std::make_unique<DialLabel> ("Auto", [this] { bindings.resetToDefault (*autoGainSwitch); });
    outputLabel->setTooltip ("Output level label - Double-click to reset knob to default value");
    stereoModeLabel->setTooltip ("Stereo mode label - Double-click to reset to Stereo");
    autoGainLabel->setTooltip ("Auto gain label - Double-click to switch auto gain off");

    // Follows changes made through the knob. Changes that arrive without a value-change call are
    // picked up in pollChanges.
    stereoModeKnob->onValueChange = [this]
    {
        stereoModeLabel->setText (stereoModeKnob->getTextFromValue (stereoModeKnob->getValue()), juce::dontSendNotification);
        stereoModeKnob->repaint();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> { outputKnob.get(), stereoModeKnob.get(), autoGainSwitch.get(),
                                                                        outputLabel.get(), stereoModeLabel.get(), autoGainLabel.get() })
        addAndMakeVisible (c);

    levelLights = std::make_unique<LevelLights> (LevelLights::Surface::metal);
    addAndMakeVisible (*levelLights);
}

void Backside::pollChanges()
{
    // The selector follows its parameter without telling: its caption follows it here.
    const auto modeName = stereoModeKnob->getTextFromValue (stereoModeKnob->getValue());

    // Writes only when the text differs, since this runs on every poll.
    if (stereoModeLabel->getText() != modeName)
        stereoModeLabel->setText (modeName, juce::dontSendNotification);

    // The millisecond counter is passed as the time stamp that goes with the input and output
    // levels.
    levelLights->show (processor.takeInputLevel(), processor.takeOutputLevel(), juce::Time::getMillisecondCounter());
}

void Backside::rebindToState()
{
    // The base class rebinds first, then the panel's own controls are bound again to the new
    // state.
    PluginView::rebindToState();
    bindControls();
}

void Backside::resized()
{
    const int w = getWidth(), h = getHeight();

    // The visualizer may be absent, so it is placed only when it exists.
    if (visualizer != nullptr)
        visualizer->setBounds (jar::backBounds());

    // A 10 px margin on each side, clamped at zero. For a 600×400 panel: W = 580, H = 380,
    // rowHeight = 72, Yc = 318, x0 = 64, R = 526.
    const int W = std::max (w - 20, 0), H = std::max (h - 20, 0);
    const int blockHeight = std::min (H, 320);
    const int rowHeight = std::min (H, 72);
    const int Yc = 10 + H - rowHeight;
    const int x0 = 10 + std::min (W, 54);
    const int R = W - std::min (W, 54);

    // Range knobs and their captions, from the left of the row span.
    int x = x0, remaining = R;

    // Each dial takes up to 52 px plus a 16 px gap from what remains, so the row never passes x0 +
    // R. With R = 526 the dials land at x = 64, 132 and 200.
    for (int k = 0; k < rangeDials.size(); ++k)
    {
        const int width = std::min (remaining, 52);
        rangeDials[k]->setBounds (x, Yc - 54, width, std::min (H, 52));

        if (k < numFrequencyRanges)
            getRangeLabel (k).setBounds (x, Yc - 54 + std::min (H, 52), width, rowHeight - std::min (H, 52));

        x += width;
        remaining -= width;
        const int gap = std::min (remaining, 16);
        x += gap;
        remaining -= gap;
    }

    // Turbo knob and switch, from the right of the row span.
    int rest = R - std::min (R, 72);
    // The last 72 px of the row are kept free, and the turbo pair is placed leftwards from there.
    // With R = 526: rest = 454, so the dial sits at x = 466. Then rest = 398, so the 60 px button
    // sits at x = 402.
    const int knobWidth = std::min (rest, 52);
    turboDial->setBounds (x0 + rest - knobWidth, Yc - 54, knobWidth, std::min (H, 52));
    rest -= knobWidth;
    rest -= std::min (rest, 4);
    const int buttonWidth = std::min (rest, 60);
    turboButton->setBounds (x0 + rest - buttonWidth, Yc - 46, buttonWidth, std::max (std::min (H, 52) - 16, 0));

    // Faders above the control row, with the caption strip under them.
    const int blockTop = 10 + H - blockHeight;
    int faderTop = blockTop;
    int faderHeight = blockHeight - rowHeight;
    // Worked for H = 380: blockTop = 70, and faderHeight starts at 248. The 90 px drop makes
    // faderTop 160 and faderHeight 158. Taking 64 px leaves 94, and the 12 px caption leaves 82,
    // so captionTop = 242.
    const int dropTop = std::min (faderHeight, 90);
    faderTop += dropTop;
    faderHeight -= dropTop;
    faderHeight -= std::min (faderHeight, 64);
    const int captionHeight = std::min (faderHeight, 12);
    faderHeight -= captionHeight;
    const int captionTop = faderTop + faderHeight;

    for (int i = 0; i < faders.size(); ++i)
        faders[i]->setBounds (11 + std::min (W, 54) + 19 * i, faderTop, 17, faderHeight);

    // Each 25 px caption starts 3 px left of the pitch, which centres it on its 17 px fader. Only
    // the first 24 captions are placed.
    for (int i = 0; i < frequencyLabels.size() && i <= 23; ++i)
        frequencyLabels[i]->setBounds (x0 - 3 + 19 * i, captionTop, 25, 12);

    // Output level, stereo mode and auto gain between the range knobs and the turbo
    // controls, their captions in line with the range knobs' ones.
    const int knobTop = Yc - 52, captionTop2 = Yc - 54 + std::min (H, 52);
    const int captionHeight2 = rowHeight - std::min (H, 52);
    // These x positions are fixed and do not follow the panel width; only the vertical position
    // follows Yc.
    outputKnob->setBounds (268, knobTop, 44, 44);
    stereoModeKnob->setBounds (322, knobTop, 44, 44);
    autoGainSwitch->setBounds (379, knobTop + 11, 22, 22);
    outputLabel->setBounds (262, captionTop2, 54, captionHeight2);
    stereoModeLabel->setBounds (316, captionTop2, 54, captionHeight2);
    autoGainLabel->setBounds (370, captionTop2, 40, captionHeight2);

    // The level lights on the right of the metal plate at the top right of the artwork.
    levelLights->setBounds (w - 146, std::max (0, h - 321), 52, 36);
}
} // namespace pelmoria
