// An editor whose host passes no scale on a scaled desktop: what the desktop's settings say,
// how a host's window tells whether the host scales the editor itself, and the editor grown
// by the desktop's scale until the host passes one.

#include "EditorFixture.h"
#include "editor/Editor.h"
#include "editor/HostWindowFollower.h"
#include "editor/X11Desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
/** The data of an XSettings manager's settings property, written setting by setting. */
class XSettingsData
{
public:
    // Starts the data with a byte-order byte (1 when big, 0 otherwise), three zero bytes, a serial
    // and the settings count. The count is written exactly as given, so a test can make it
    // disagree with the settings actually appended.
    explicit XSettingsData (bool bigEndian, uint32_t count) : big (bigEndian)
    {
        bytes = { (uint8_t) (big ? 1 : 0), 0, 0, 0 };
        put32 (7); // serial
        put32 (count);
    }

    // Appends an integer setting: a type-0 header, then the value as 32 bits in the chosen order;
    // a negative value keeps its two's-complement bits through the cast.
    XSettingsData& integer (const std::string& name, int32_t value) { return header (0, name).put32 ((uint32_t) value); }

    // Appends a string setting: a type-1 header, a 32-bit length, the bytes, then zero padding to
    // a multiple of four. "Adwaita" has 7 bytes, so its length is 7 and one pad byte follows.
    XSettingsData& text (const std::string& name, const std::string& value)
    {
        header (1, name).put32 ((uint32_t) value.size());
        bytes.insert (bytes.end(), value.begin(), value.end());
        return pad();
    }

    // Appends a type-2 setting with eight bytes of 0x80; the tests only need the parser to step
    // over it, so these bytes are never checked.
    XSettingsData& colour (const std::string& name) { header (2, name); bytes.insert (bytes.end(), 8, 0x80); return *this; }

    // Shifts are 24, 16, 8, 0 when big, putting the most significant byte first, and 0, 8, 16, 24
    // otherwise; e.g. 7 becomes 00 00 00 07 or 07 00 00 00.
    XSettingsData& put32 (uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) (v >> (big ? 24 - 8 * i : 8 * i)));
        return *this;
    }

    // Hands the parser all but the last cut bytes, which simulates a truncated property; cut must
    // not exceed bytes.size().
    std::map<juce::String, int> parse (size_t cut = 0) const
    {
        return X11Desktop::parseIntegerSettings (bytes.data(), bytes.size() - cut);
    }

    std::vector<uint8_t> bytes;

private:
    // Each setting begins with a type byte, a zero byte, the name's 16-bit length in the chosen
    // order, the name padded to four bytes and a 32-bit serial. "Xft/DPI" has 7 bytes, so one pad
    // byte follows it.
    XSettingsData& header (uint8_t type, const std::string& name)
    {
        bytes.push_back (type);
        bytes.push_back (0);
        const auto n = (uint16_t) name.size();
        bytes.push_back ((uint8_t) (big ? n >> 8 : n & 0xff));
        bytes.push_back ((uint8_t) (big ? n & 0xff : n >> 8));
        bytes.insert (bytes.end(), name.begin(), name.end());
        pad();
        return put32 (3); // last-change serial
    }

    XSettingsData& pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
        return *this;
    }

    bool big;
};

// Mixes a string, an integer, a colour and an integer, so the second integer is reached only if
// the parser skips the other kinds correctly.
XSettingsData gnomeAtTwice (bool bigEndian)
{
    XSettingsData d (bigEndian, 4);
    d.text ("Net/ThemeName", "Adwaita").integer ("Gdk/WindowScalingFactor", 2).colour ("Gtk/Color").integer ("Xft/DPI", 196608);
    return d;
}
} // namespace

TEST (XSettings, ReadsIntegersInEitherByteOrderPastOtherKinds)
{
    for (const bool big : { false, true })
    {
        const auto settings = gnomeAtTwice (big).parse();
        // Exactly two entries, because the string and colour settings must be skipped, not
        // reported.
        ASSERT_EQ (settings.size(), 2u) << big;
        EXPECT_EQ (settings.at ("Gdk/WindowScalingFactor"), 2);
        EXPECT_EQ (settings.at ("Xft/DPI"), 196608);
    }
}

TEST (XSettings, DamagedDataGivesNothing)
{
    const auto whole = gnomeAtTwice (false);

    // Cut anywhere short of the end: nothing half-read.
    for (size_t cut = 1; cut < whole.bytes.size(); ++cut)
        EXPECT_TRUE (whole.parse (cut).empty()) << "cut " << cut;

    // Byte 8 is the low byte of the count in little-endian data, after the 4-byte order prefix and
    // the 4-byte serial. A claim of 200 settings when only 4 are present must give nothing, not
    // the 4 read so far.
    auto lying = whole;
    lying.bytes[8] = 200; // says 200 settings
    EXPECT_TRUE (lying.parse().empty());

    XSettingsData longText (false, 1);
    longText.text ("Net/ThemeName", "Adwaita");
    // "Adwaita" padded to 8 bytes follows its 4-byte length, so size()-12 is the length's lowest
    // byte and size()-9 its highest; together they give 0x7f0000ff.
    longText.bytes[longText.bytes.size() - 12] = 0xff; // the text's length byte, far past the end
    longText.bytes[longText.bytes.size() - 9] = 0x7f;
    EXPECT_TRUE (longText.parse().empty());

    auto unknownType = whole;
    // Byte 12 is the first setting's type byte, right after the 12-byte preamble; 9 is none of the
    // three kinds the builder writes.
    unknownType.bytes[12] = 9;
    EXPECT_TRUE (unknownType.parse().empty());

    auto badOrder = whole;
    // The order byte must be one the parser knows; 'B' is neither 0 nor 1, so the whole data must
    // be refused.
    badOrder.bytes[0] = 'B';
    EXPECT_TRUE (badOrder.parse().empty());

    // A null pointer with zero length must be treated as empty input.
    EXPECT_TRUE (X11Desktop::parseIntegerSettings (nullptr, 0).empty());
}

TEST (XSettings, ScaleFromTheSettingsAndGdkScale)
{
    const std::map<juce::String, int> none, twice { { "Gdk/WindowScalingFactor", 2 }, { "Xft/DPI", 196608 } },
        dpiOnly { { "Xft/DPI", 120 * 1024 } }, silly { { "Gdk/WindowScalingFactor", 40 } },
        zero { { "Gdk/WindowScalingFactor", 0 }, { "Xft/DPI", -5 } };

    const struct
    {
        const char* gdkScale;
        const std::map<juce::String, int>& settings;
        float scale;
    } cases[] {
        { "", none, 1.0f },     { "", twice, 2.0f },    { "", dpiOnly, 1.25f }, { "", silly, 4.0f },
        { "", zero, 1.0f },     { "3", twice, 3.0f },   { "1", twice, 1.0f },   { "1.5", none, 1.5f },
        { "0", twice, 2.0f },   { "-2", twice, 2.0f },  { "two", none, 1.0f },  { " 2 ", none, 2.0f },
    };

    // A positive GDK_SCALE wins over the settings ("3" and "1" over a factor of 2, "1.5" as a
    // fraction, surrounding spaces ignored). A zero, negative or non-numeric value falls back to
    // the settings. Without a scaling factor the DPI setting decides (120 * 1024 gives 1.25). A
    // factor of 40 is held at 4, and non-positive settings give 1.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (X11Desktop::scaleFrom (c.gdkScale, c.settings), c.scale) << "GDK_SCALE '" << c.gdkScale << "'";
}

TEST (HostWindow, AHostThatScalesIsFollowedAndOneThatDoesNotGetsTheDesktopsScale)
{
    using Host = HostWindowFollower::Host;
    // The editor's 100 % size, and the window a host scaling by 2 would make for it.
    const juce::Rectangle<int> ours (624, 697), twice (1248, 1394);

    {
        // A GTK host at 2x: the window it makes for the editor is twice the editor.
        HostWindowFollower f (2.0f);
        // The host window still matches the editor at this early call, so no decision is made yet;
        // the third argument rises from call to call and sets when waiting ends.
        EXPECT_FALSE (f.update (ours, ours, 0.1).resizeTo.has_value()) << "not yet allocated";
        // Once the window is twice the editor, the follower asks to resize to fill it, does not
        // apply the desktop's scale itself, and classes the host as one that scales.
        const auto step = f.update (ours, twice, 0.3);
        ASSERT_TRUE (step.resizeTo.has_value());
        EXPECT_EQ (*step.resizeTo, twice);
        EXPECT_FALSE (step.applyDesktopScale);
        EXPECT_EQ (f.getHost(), Host::scales);

        // Filled; later the user asks for 150 %: the host scales that too.
        EXPECT_FALSE (f.update (twice, twice, 5.0).resizeTo.has_value());
        // After a user change to 150 % (936 x 1046) the host window is still twice the old size.
        // No resize is asked for until the window catches up at 1873 x 2091, about twice the new
        // size, which is then followed exactly.
        EXPECT_FALSE (f.update ({ 936, 1046 }, twice, 5.2).resizeTo.has_value()) << "the host has not answered yet";
        EXPECT_EQ (f.update ({ 936, 1046 }, juce::Rectangle<int> (1873, 2091), 5.4).resizeTo, juce::Rectangle<int> (1873, 2091));
        EXPECT_FALSE (f.update (twice, twice, 9.0).applyDesktopScale);
    }

    {
        // A host that makes the window the size asked for.
        HostWindowFollower f (2.0f);
        EXPECT_FALSE (f.update (ours, ours, 0.5).applyDesktopScale);
        // The window never grows: the follower is still waiting at 0.5 and applies the desktop's
        // scale by 1.0, so the cutoff in these calls lies between the two.
        EXPECT_TRUE (f.update (ours, ours, 1.0).applyDesktopScale);
        EXPECT_EQ (f.getHost(), Host::doesNotScale);
        // Once the host is classed as doesNotScale, later window sizes are ignored, even an exact
        // doubling of the current size.
        EXPECT_FALSE (f.update (twice, juce::Rectangle<int> (2496, 2788), 2.0).resizeTo.has_value()) << "decided";
    }

    {
        // The window around cannot be told, or is some other size: the desktop's scale.
        HostWindowFollower f (2.0f);
        // With no host window to measure, the desktop's scale is applied after the wait.
        EXPECT_TRUE (f.update (ours, std::nullopt, 1.5).applyDesktopScale);
        HostWindowFollower g (2.0f);
        // 700 x 760 is neither the editor's size nor a multiple of it, so it is never followed,
        // and after the wait the desktop's scale applies.
        EXPECT_FALSE (g.update (ours, juce::Rectangle<int> (700, 760), 0.2).resizeTo.has_value());
        EXPECT_TRUE (g.update (ours, juce::Rectangle<int> (700, 760), 1.2).applyDesktopScale);
    }

    {
        // A desktop at 1x: nothing to do.
        HostWindowFollower f (1.0f);
        // At a desktop scale of 1 a doubled window is not followed, and there is no scale to
        // apply.
        EXPECT_FALSE (f.update (ours, twice, 0.3).resizeTo.has_value());
        EXPECT_FALSE (f.update (ours, ours, 3.0).applyDesktopScale);
    }
}

namespace
{
class DesktopScaledEditor : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Set before the fixture opens the editor, so the editor reads a desktop scale of 2; it is
        // removed after teardown so that later tests see no scale.
        setenv ("GDK_SCALE", "2", 1);
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        unsetenv ("GDK_SCALE");
    }

    // The editor's size after its transform, i.e. its size on screen; mapping the bottom-right
    // corner gives the size as long as the transform only scales.
    juce::Point<int> screenSize()
    {
        float x = (float) editor->getWidth(), y = (float) editor->getHeight();
        editor->getTransform().transformPoint (x, y);
        return { juce::roundToInt (x), juce::roundToInt (y) };
    }
};
} // namespace

TEST_F (DesktopScaledEditor, TheDesktopsScaleCountsUntilTheHostPassesOne)
{
    EXPECT_FLOAT_EQ (editor->getDesktopScale(), 2.0f);
    // 624 x 697 times the desktop's 2.
    EXPECT_EQ (screenSize(), juce::Point<int> (1248, 1394));

    editor->setScaleFactor (1.0f); // what a wrapper passes when its host passed nothing
    // A host scale of exactly 1 leaves the desktop's scale in force, because it is treated as no
    // scale given.
    EXPECT_EQ (screenSize(), juce::Point<int> (1248, 1394));

    editor->setSizePercent (150);
    // 150 % of 624 x 697 is 936 x 1045.5, held as 936 x 1046; times 2 that gives 1872 x 2092.
    EXPECT_EQ (screenSize(), juce::Point<int> (1872, 2092)) << "the user's size on top";

    editor->setScaleFactor (1.25f);
    // 1.25 replaces 2: 936 x 1046 times 1.25 is 1170 x 1307.5, which rounds to 1308, while the
    // editor's own width stays 936.
    EXPECT_EQ (screenSize(), juce::Point<int> (1170, 1308)) << "the host's scale replaces the desktop's";
    EXPECT_EQ (editor->getWidth(), 936);
}
