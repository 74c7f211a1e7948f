// The look of both faces, rendered offscreen and compared with committed reference
// pictures, so an unintended change of the look fails. When the look is meant to change,
// regenerate the pictures with scripts/update-reference-images.sh and look at them.

#include "ProcessorTestUtils.h"
#include "ProgramLevels.h"
#include "analysis/BlenderVisualizer.h"
#include "editor/Editor.h"
#include "editor/UserSettings.h"

#include <gtest/gtest.h>

using namespace pelmoria;

namespace
{
const juce::File referenceFolder (PELMORIA_REFERENCE_IMAGE_DIR);

bool updating() { return juce::SystemStats::getEnvironmentVariable ("PELMORIA_UPDATE_REFERENCES", {}) == "1"; }

/** The editor as a user first sees it, with program 30 loaded and no audio yet (so the
    liquid shows no bubbles and its colour is where it starts). */
juce::Image snapshot (bool back, bool browser = false, int sizePercent = 100)
{
    UserSettings::defaultFile().deleteFile();
    auto processor = test::makePrepared();
    processor->setCurrentProgram (test::sweepProgram);
    std::unique_ptr<Editor> editor (static_cast<Editor*> (processor->createEditorIfNeeded()));

    if (back)
        editor->toggleView();

    if (sizePercent != 100)
        editor->setSizePercent (sizePercent);

    if (browser)
    {
        // The card as a user sees it after starring two presets, with the loaded one marked.
        editor->setFavourites ({ psets::PresetList::factoryKey (2), psets::PresetList::factoryKey (test::sweepProgram) });
        editor->showPresetBrowser (true);
    }

    editor->getVisualizer()->setHue (0.08f);
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true);
    editor.reset();
    UserSettings::defaultFile().deleteFile();
    return image;
}

struct Difference
{
    double meanPerChannel = 0;
    int pixelsOff = 0; // pixels with a channel more than 24 levels off
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    double sum = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int dr = std::abs (p.getRed() - q.getRed()), dg = std::abs (p.getGreen() - q.getGreen()),
                      db = std::abs (p.getBlue() - q.getBlue());
            sum += dr + dg + db;
            d.pixelsOff += std::max ({ dr, dg, db }) > 24 ? 1 : 0;
        }

    d.meanPerChannel = sum / (3.0 * a.getWidth() * a.getHeight());
    return d;
}
} // namespace

class Look : public testing::TestWithParam<bool> {};

void expectMatchesReference (const juce::Image& image, const juce::String& name)
{
    const auto file = referenceFolder.getChildFile (name);

    if (updating())
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    const auto reference = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reference.isValid()) << "no reference picture at " << file.getFullPathName();
    ASSERT_EQ (reference.getBounds(), image.getBounds());

    const auto d = compare (image, reference);
    EXPECT_LT (d.meanPerChannel, 1.0) << name;
    EXPECT_LT (d.pixelsOff, 200) << name << ": of " << image.getWidth() * image.getHeight();
}

TEST_P (Look, FaceMatchesItsReference)
{
    const bool back = GetParam();
    expectMatchesReference (snapshot (back), back ? "back.png" : "front.png");
}

INSTANTIATE_TEST_SUITE_P (Faces, Look, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& p) { return p.param ? std::string ("Back") : std::string ("Front"); });

// The preset card over the jar, at 100 % and at twice the size (drawn anew, not blown up).
class BrowserLook : public testing::TestWithParam<int> {};

TEST_P (BrowserLook, MatchesItsReference)
{
    expectMatchesReference (snapshot (false, true, GetParam()), "browser-" + juce::String (GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P (Faces, BrowserLook, testing::Values (100, 200),
                          [] (const testing::TestParamInfo<int>& p) { return "Size" + std::to_string (p.param); });

TEST (LookComparison, NoticesAMovedControl)
{
    // The comparison itself must see a change the size of a control moved.
    auto image = snapshot (false);
    auto moved = image.createCopy();
    {
        juce::Graphics g (moved);
        g.drawImage (image, 100, 500, 120, 32, 92, 508, 120, 32);
    }

    const auto d = compare (image, moved);
    EXPECT_GT (d.pixelsOff, 200);
}
