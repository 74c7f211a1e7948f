// The editor at every size the user can choose, times the host's scale: the whole editor
// scales (hit areas included), the choice is kept for the user, and a host that sizes the
// window to a multiple of the editor is followed.

#include "EditorFixture.h"
#include "MessageLoop.h"
#include "ProcessorTestUtils.h"
#include "editor/Editor.h"
#include "editor/UserSettings.h"
#include "panels/Backside.h"
#include "panels/Frontside.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
class EditorZoom : public EditorFixture
{
protected:
    /** Where a control lies in the editor, as the pointer finds it. */
    juce::Rectangle<int> area (juce::Component& control) { return editor->getLocalArea (&control, control.getLocalBounds()); }

    Frontside& front() { return *dynamic_cast<Frontside*> (editor->getView()); }

    std::vector<std::pair<const char*, std::function<juce::Component&()>>> frontControls()
    {
        return {
            { "view toggle", [this]() -> juce::Component& { return editor->getViewToggleButton(); } },
            { "dial", [this]() -> juce::Component& { return front().getDial(); } },
            { "Blend button", [this]() -> juce::Component& { return front().getStyleButton (3); } },
            { "turbo switch", [this]() -> juce::Component& { return front().getTurboButton(); } },
            { "view", [this]() -> juce::Component& { return *editor->getView(); } },
        };
    }

};

/** How much fine structure an area holds: the mean absolute Laplacian of its brightness. */
double detail (const juce::Image& image, juce::Rectangle<int> crop)
{
    const auto brightness = [&image] (int x, int y) { return (double) image.getPixelAt (x, y).getPerceivedBrightness(); };
    crop = crop.getIntersection (image.getBounds().reduced (1));
    double sum = 0.0;

    for (int y = crop.getY(); y < crop.getBottom(); ++y)
        for (int x = crop.getX(); x < crop.getRight(); ++x)
            sum += std::abs (4.0 * brightness (x, y) - brightness (x - 1, y) - brightness (x + 1, y)
                             - brightness (x, y - 1) - brightness (x, y + 1));

    return sum / std::max (1, crop.getWidth() * crop.getHeight());
}
} // namespace

TEST_F (EditorZoom, EverySizeIsTheHundredPercentLayoutScaled)
{
    std::vector<juce::Rectangle<int>> base;

    for (auto& [name, control] : frontControls())
        base.push_back (area (control()));

    for (const int percent : UserSettings::sizesOffered)
    {
        editor->setSizePercent (percent);
        const float s = (float) percent / 100.0f;
        EXPECT_EQ (editor->getWidth(), juce::roundToInt (624.0f * s)) << percent;
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (697.0f * s)) << percent;

        size_t i = 0;

        for (auto& [name, control] : frontControls())
        {
            const auto scaled = base[i++].toFloat() * s;
            const auto found = area (control()).toFloat();
            EXPECT_NEAR (found.getX(), scaled.getX(), 1.0f) << name << " at " << percent << " %";
            EXPECT_NEAR (found.getY(), scaled.getY(), 1.0f) << name << " at " << percent << " %";
            EXPECT_NEAR (found.getWidth(), scaled.getWidth(), 1.5f) << name << " at " << percent << " %";
            EXPECT_NEAR (found.getHeight(), scaled.getHeight(), 1.5f) << name << " at " << percent << " %";
        }
    }
}

TEST_F (EditorZoom, TheSizeIsKeptForTheUserAndTheHostsScaleMultipliesIt)
{
    editor->setSizePercent (150);
    EXPECT_EQ (UserSettings::load().sizePercent, 150);

    openEditor();
    EXPECT_EQ (editor->getWidth(), 936) << "a new editor opens at the size the user chose";
    EXPECT_EQ (editor->getHeight(), 1046);

    // On the screen: the editor's own size times the host's scale, which the plug-in
    // wrappers size the host's window by.
    const auto screenSize = [this]
    {
        float x = (float) editor->getWidth(), y = (float) editor->getHeight();
        editor->getTransform().transformPoint (x, y);
        return juce::Point<int> (juce::roundToInt (x), juce::roundToInt (y));
    };

    editor->setScaleFactor (2.0f);
    EXPECT_EQ (screenSize(), juce::Point<int> (1872, 2092));
    EXPECT_FLOAT_EQ (editor->getContentScale(), 1.5f);

    editor->setSizePercent (100);
    EXPECT_EQ (screenSize(), juce::Point<int> (1248, 1394)) << "the host's scale stays when the user changes the size";

    editor->setSizePercent (90);
    EXPECT_EQ (UserSettings::load().sizePercent, 100) << "only the sizes offered";
}

TEST_F (EditorZoom, AHostThatSizesTheWindowIsFollowed)
{
    editor->toggleView();
    auto& fader = dynamic_cast<Backside*> (editor->getView())->getFader (6);
    const auto before = area (fader);

    editor->setSize (1248, 1394);
    EXPECT_FLOAT_EQ (editor->getContentScale(), 2.0f);
    EXPECT_EQ (area (fader), before * 2);
}

TEST_F (EditorZoom, TheMenuChangesTheSize)
{
    editor->handleMenuResult (Editor::firstSizeItem + 4);
    EXPECT_EQ (editor->getSizePercent(), 200);
    EXPECT_EQ (editor->getWidth(), 1248);
    EXPECT_EQ (editor->getHeight(), 1394);
}

TEST_F (EditorZoom, ZoomedArtworkShowsTheDrawingsOwnDetail)
{
    // At 200 % every picture is drawn from its twice-size rendering: a crop of a picture (no
    // text in it, which is crisp at any size) holds well over twice the fine structure of the
    // same crop of the 100 % editor scaled up. Drawn from the 100 % pictures it holds less
    // than twice.
    const std::vector<std::pair<const char*, std::function<juce::Component&()>>> controls {
        { "dial", [this]() -> juce::Component& { return front().getDial(); } },
        { "turbo knob", [this]() -> juce::Component& { return front().getTurboDial(); } },
    };

    std::vector<juce::Rectangle<int>> areas;
    for (auto& [name, control] : controls)
        areas.push_back (area (control()));

    // The face's own picture: the motor base below the controls, and the lid.
    areas.push_back ({ 200, 640, 220, 40 });
    areas.push_back ({ 150, 2, 320, 16 });

    const auto upscaled = editor->createComponentSnapshot (editor->getLocalBounds())
                              .rescaled (1248, 1394, juce::Graphics::highResamplingQuality);
    editor->setSizePercent (200);
    const auto zoomed = editor->createComponentSnapshot (editor->getLocalBounds());

    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto crop = areas[i] * 2;
        const auto sharp = detail (zoomed, crop), soft = detail (upscaled, crop);
        const auto* name = i < controls.size() ? controls[i].first : i == controls.size() ? "motor base" : "lid";
        std::cout << "[ detail  ] " << name << ": zoomed " << sharp << ", 100 % scaled up " << soft << std::endl;
        EXPECT_GT (sharp, soft * 2.0) << name;
    }
}
