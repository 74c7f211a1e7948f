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

#include <functional>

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
