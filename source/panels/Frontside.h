#pragma once

#include "Buttons.h"
#include "ControlBindings.h"
#include "DoubleClickReset.h"
#include "Knobs.h"
#include "MixingControls.h"
#include "editor/PluginView.h"

#include <array>

namespace pelmoria
{
/** The front face of the blender: the large dial for the selected range, the range
    buttons, PULSE and the five style buttons, the turbo switch and knob, the level lights,
    and an engraving of the stereo mode and output level when they are not at rest. */
class Frontside : public PluginView, private juce::Value::Listener
{
public:
    /** The large dial. Shift-presses do nothing; a double-click resets it to 0. */
    class Dial : public DoubleClickReset<juce::Slider>
    {
    public:
        explicit Dial (Frontside& owner);
        ~Dial() override;

        void mouseDown (const juce::MouseEvent& event) override;

        Frontside& owner;
        KnobImageLookAndFeel knobLookAndFeel;
    };

    static constexpr int dialSize = 180;

    explicit Frontside (ViewHost& host);
    ~Frontside() override;

    const char* backgroundName() const override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void rebindToState() override;
    void pollChanges() override;

    Dial& getDial() noexcept { return *dial; }
    FreqRangeButton& getRangeButton (int index) noexcept;
    PulseButton& getStyleButton (int index) noexcept;
    TurboButton& getTurboButton() noexcept { return *turboButton; }
    TurboDial& getTurboDial() noexcept { return *turboDial; }
    juce::Label& getTurboLabel() noexcept { return turboLabel; }
    juce::Label& getMakerLabel() noexcept { return makerLabel; }
    LevelLights& getLevelLights() noexcept { return levelLights; }
    MixingEngraving& getMixingEngraving() noexcept { return mixingEngraving; }

    /** Loads a random program of a style button's group (0 PULSE, 1 Shred, 2 Chop,
        3 Blend, 4 Beat, 5 Mix), raises the pulse and names the pick. */
    void pickStyle (int buttonIndex);

private:
    void valueChanged (juce::Value& value) override;
    void bindControls();
    void rebuildDial();
    void updateMixingEngraving();
    juce::String selectedRangeId();

    ScaledArtwork knobBaseImage;
    std::unique_ptr<FreqRangeButton> lowsButton, midsButton, highsButton;
    std::unique_ptr<Dial> dial;
    juce::Value dialSelection;
    std::array<std::unique_ptr<PulseButton>, 6> styleButtons;
    std::unique_ptr<TurboButton> turboButton;
    std::unique_ptr<TurboDial> turboDial;
    juce::Label turboLabel { "TURBO", "TURBO" };
    juce::Label makerLabel;
    LevelLights levelLights { LevelLights::Surface::dark };
    MixingEngraving mixingEngraving;
    ControlBindings bindings { host };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Frontside)
};
} // namespace pelmoria
