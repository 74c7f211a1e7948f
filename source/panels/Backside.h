#pragma once

#include "BandFader.h"
#include "Buttons.h"
#include "ControlBindings.h"
#include "Knobs.h"
#include "MixingControls.h"
#include "editor/PluginView.h"

namespace pelmoria
{
/** The back face of the blender: 24 band faders with their frequencies, the three range
    knobs with their captions, the output level knob, the stereo mode selector and the
    auto-gain switch with theirs, the turbo switch and knob, and the level lights on the
    plate. */
class Backside : public PluginView
{
public:
    explicit Backside (ViewHost& host);
    ~Backside() override;

    void resized() override;
    const char* backgroundName() const override;
    void rebindToState() override;
    void pollChanges() override;
    void showListening (int band) override;
    int bandAt (juce::Point<int> point) const override;

    BandFader& getFader (int index) noexcept { return *faders[index]; }
    FreqRangeDial& getRangeDial (int index) noexcept { return *rangeDials[index]; }
    DialLabel& getRangeLabel (int index) noexcept;
    juce::Label& getFrequencyLabel (int index) noexcept { return *frequencyLabels[index]; }
    TurboButton& getTurboButton() noexcept { return *turboButton; }
    TurboDial& getTurboDial() noexcept { return *turboDial; }
    MixingKnob& getOutputKnob() noexcept { return *outputKnob; }
    MixingKnob& getStereoModeKnob() noexcept { return *stereoModeKnob; }
    AutoGainSwitch& getAutoGainSwitch() noexcept { return *autoGainSwitch; }
    DialLabel& getOutputLabel() noexcept { return *outputLabel; }
    DialLabel& getStereoModeLabel() noexcept { return *stereoModeLabel; }
    DialLabel& getAutoGainLabel() noexcept { return *autoGainLabel; }
    LevelLights& getLevelLights() noexcept { return *levelLights; }

private:
    void bindControls();
    void buildMixingControls();

    juce::OwnedArray<BandFader> faders;
    juce::OwnedArray<FreqRangeDial> rangeDials;
    std::unique_ptr<TurboButton> turboButton;
    std::unique_ptr<TurboDial> turboDial;
    std::unique_ptr<DialLabel> lowsLabel, midsLabel, highsLabel;
    juce::OwnedArray<juce::Label> frequencyLabels;
    std::unique_ptr<MixingKnob> outputKnob, stereoModeKnob;
    std::unique_ptr<AutoGainSwitch> autoGainSwitch;
    std::unique_ptr<DialLabel> outputLabel, stereoModeLabel, autoGainLabel;
    std::unique_ptr<LevelLights> levelLights;
    ControlBindings bindings { host };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Backside)
};
} // namespace pelmoria
