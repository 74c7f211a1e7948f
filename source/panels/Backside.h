#pragma once

#include "BandFader.h"
#include "Buttons.h"
#include "ControlBindings.h"
#include "Knobs.h"
#include "editor/PluginView.h"

namespace pelmoria
{
/** The back face of the blender: 24 band faders with their frequencies, the three range
    knobs with their captions, and the turbo switch and knob. */
class Backside : public PluginView
{
public:
    explicit Backside (ViewHost& host);
    ~Backside() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    const char* backgroundName() const override;
    void rebindToState() override;

    BandFader& getFader (int index) noexcept { return *faders[index]; }
    FreqRangeDial& getRangeDial (int index) noexcept { return *rangeDials[index]; }
    DialLabel& getRangeLabel (int index) noexcept;
    juce::Label& getFrequencyLabel (int index) noexcept { return *frequencyLabels[index]; }
    TurboButton& getTurboButton() noexcept { return *turboButton; }
    TurboDial& getTurboDial() noexcept { return *turboDial; }

private:
    void bindControls();

    juce::OwnedArray<BandFader> faders;
    juce::OwnedArray<FreqRangeDial> rangeDials;
    std::unique_ptr<TurboButton> turboButton;
    std::unique_ptr<TurboDial> turboDial;
    std::unique_ptr<DialLabel> lowsLabel, midsLabel, highsLabel;
    juce::OwnedArray<juce::Label> frequencyLabels;
    ControlBindings bindings { host };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Backside)
};
} // namespace pelmoria
