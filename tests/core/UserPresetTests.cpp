// The user's preset folder: where it is, how names map to files and back, saving,
// renaming and deleting, damaged and foreign files beside good ones, and loading a
// preset into a processor the way a program change does.

#include "ProcessorTestUtils.h"
#include "ScratchFolder.h"

#include "presets/UserPresets.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelmoria;
using namespace pelmoria::test;
using psets::UserPreset;
using psets::UserPresetFolder;
using Overwrite = UserPresetFolder::Overwrite;

namespace
{
// Returns a lookup that answers true only for ids the processor's parameter state holds. The
// lambda captures the processor by reference, so the lookup must not outlive that processor.
settings::ParameterLookup lookupOf (Processor& p)
{
    return [&p] (const juce::String& id) { return p.getParameterState().getParameter (id) != nullptr; };
}

/** A folder of presets in a scratch folder, with a processor to ask about parameters. */
struct PresetFolderTest : ::testing::Test
{
    // folder is built from this path, and members are initialised in declaration order, so scratch
    // must stay declared above folder.
    ScratchFolder scratch { "pelmoria-presets" };
    UserPresetFolder folder { scratch / "Pelmoria/Presets" };
    Processor processor;
    // Captures processor, declared just above, by reference through lookupOf, so it must stay
    // declared after processor.
    settings::ParameterLookup isParameter = lookupOf (processor);

    // Saves the processor's current settings under name. The tests read an empty returned string
    // as success and any other string as a refusal.
    juce::String save (const juce::String& name, Overwrite overwrite = Overwrite::no)
    {
        return folder.save (name, *settings::createPresetDocument (processor), overwrite);
    }

    // Keeps the order folder.list gives. Some tests compare this list against a fixed vector
    // directly, while the first one sorts it first.
    std::vector<juce::String> names() const
    {
        std::vector<juce::String> result;
        for (const auto& preset : folder.list (isParameter))
            result.push_back (preset.name);
        return result;
    }

    // A missing name is recorded as a test failure without aborting, and then a default UserPreset
    // comes back, so later calls get an empty preset rather than an empty optional.
    UserPreset found (const juce::String& name) const
    {
        const auto preset = folder.find (name, isParameter);
        EXPECT_TRUE (preset.has_value()) << name;
        return preset.value_or (UserPreset {});
    }
};
} // namespace

// Only an absolute XDG data home is used as given. An empty or relative one falls back to
// .local/share under the home folder, and Pelmoria/Presets is appended in every case.
TEST (UserPresets, FolderFollowsXdgDataHome)
{
    const juce::File home ("/home/someone");
    struct Case { const char* xdg; const char* folder; };
    const Case cases[] {
        { "/data/here", "/data/here/Pelmoria/Presets" },
        { "", "/home/someone/.local/share/Pelmoria/Presets" },
        { "relative/data", "/home/someone/.local/share/Pelmoria/Presets" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserPresetFolder::folderFor (c.xdg, home).getFullPathName(), juce::String (c.folder)) << c.xdg;
}

TEST (UserPresets, NamesMapToSafeFileNamesAndBack)
{
    struct Case { const char* name; const char* fileName; };
    // Worked cases: ".." becomes "%2E.", since escaping only the leading dot is enough to keep it
    // from naming the parent. A slash becomes "%2F" and a backslash "%5C". "%" itself becomes
    // "%25", so decoding cannot mistake a typed percent sign for an escape. Letters outside ASCII
    // pass through unchanged.
    const Case cases[] {
        { "Warm Vocal", "Warm Vocal" },
        { "AC/DC", "AC%2FDC" },
        { "..", "%2E." },
        { "../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd" },
        { "back\\slash", "back%5Cslash" },
        { "100% wet", "100%25 wet" },
        { ".hidden", "%2Ehidden" },
        { "tab\there", "tab%09here" },
        { "Ärger über Ölfässer", "Ärger über Ölfässer" },
        { "ボーカル", "ボーカル" },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name);
        const auto fileName = UserPresetFolder::encodeFileName (name);
        EXPECT_EQ (fileName, juce::String::fromUTF8 (c.fileName)) << c.name;
        // No slash means a file name can't reach into another folder, and no leading dot means it
        // can't become a hidden file.
        EXPECT_FALSE (fileName.containsChar ('/')) << c.name;
        EXPECT_FALSE (fileName.startsWithChar ('.')) << c.name;
        EXPECT_EQ (UserPresetFolder::decodeFileName (fileName), name) << c.name;
    }
}

TEST (UserPresets, EmptyAndOverlongNamesAreRefused)
{
    // checkName returns an empty string for an acceptable name. A name of only spaces is refused
    // like an empty one, and exactly maxNameLength characters is allowed while one more is not.
    EXPECT_NE (UserPresetFolder::checkName (""), juce::String());
    EXPECT_NE (UserPresetFolder::checkName ("   "), juce::String());
    EXPECT_EQ (UserPresetFolder::checkName (juce::String::repeatedString ("x", UserPresetFolder::maxNameLength)), juce::String());
    EXPECT_NE (UserPresetFolder::checkName (juce::String::repeatedString ("x", UserPresetFolder::maxNameLength + 1)), juce::String());

    // The longest name of four-byte letters still makes a file name a file system takes.
    const auto longest = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"), UserPresetFolder::maxNameLength);
    // Counts UTF-8 bytes rather than characters, because 255 is a byte limit and each of these
    // letters takes four bytes.
    EXPECT_LE ((UserPresetFolder::encodeFileName (longest) + UserPresetFolder::fileExtension).getNumBytesAsUTF8(), (size_t) 255);
}

TEST_F (PresetFolderTest, SavedNamesComeBackAsTypedAndStayInTheFolder)
{
    // Slashes, dots and a percent sign must all be escaped in the file names. The padded name
    // checks that surrounding spaces are dropped on save.
    const juce::String typed[] { "AC/DC", "..", "../escape", "100% wet", juce::String::fromUTF8 ("Ärger über Ölfässer"), "  Padded  " };

    for (const auto& name : typed)
        EXPECT_EQ (save (name), juce::String()) << name;

    auto listed = names();
    std::sort (listed.begin(), listed.end());
    // "Padded" comes back without its spaces. The expected vector is in juce::String sort order.
    EXPECT_EQ (listed, (std::vector<juce::String> { "..", "../escape", "100% wet", "AC/DC", "Padded",
                                                    juce::String::fromUTF8 ("Ärger über Ölfässer") }));

    // Every file sits directly in the folder; nothing reached outside it.
    EXPECT_EQ (folder.getFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 6);
    // Without recursion, the scratch root holds only the Pelmoria folder, so ".." and "../escape"
    // created nothing one or two levels up.
    EXPECT_EQ (scratch.root.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);

    for (const auto& preset : folder.list (isParameter))
    {
        EXPECT_EQ (preset.file.getParentDirectory(), folder.getFolder()) << preset.name;
        // problem holds the reason a preset is unreadable; here it is only printed to explain a
        // failure.
        EXPECT_TRUE (preset.isReadable()) << preset.name << ": " << preset.problem;
    }

    // An empty name is refused on save just as checkName refuses it.
    EXPECT_NE (save (""), juce::String());
}

// Band level 3 is read back from the file after each save. This shows the refused save left the
// first file untouched, and the overwriting save replaced it instead of adding a second file.
TEST_F (PresetFolderTest, AnExistingNameIsReplacedOnlyWhenAsked)
{
    setParameter (processor, ids::bandLevel (3), 4.0f);
    ASSERT_EQ (save ("Lift"), juce::String());

    setParameter (processor, ids::bandLevel (3), -7.0f);
    EXPECT_NE (save ("Lift"), juce::String());
    EXPECT_FLOAT_EQ (folder.read (found ("Lift"), isParameter).document->getChildByAttribute ("id", ids::bandLevel (3))
                         ->getDoubleAttribute ("value"), 4.0);

    EXPECT_EQ (save ("Lift", Overwrite::yes), juce::String());
    EXPECT_FLOAT_EQ (folder.read (found ("Lift"), isParameter).document->getChildByAttribute ("id", ids::bandLevel (3))
                         ->getDoubleAttribute ("value"), -7.0);
    EXPECT_EQ (names().size(), (size_t) 1);

    // Saving leaves no temporary file behind, hidden or not.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetFolderTest, RenameAndDelete)
{
    ASSERT_EQ (save ("First"), juce::String());
    ASSERT_EQ (save ("Second"), juce::String());

    // The new name contains a slash, so renaming goes through the same name-to-file escaping as
    // saving.
    EXPECT_EQ (folder.rename (found ("First"), "Renamed/1", Overwrite::no, isParameter), juce::String());
    EXPECT_EQ (names(), (std::vector<juce::String> { "Renamed/1", "Second" }));
    EXPECT_FALSE (folder.find ("First", isParameter).has_value());

    // Onto a name that exists: only when asked.
    EXPECT_NE (folder.rename (found ("Second"), "Renamed/1", Overwrite::no, isParameter), juce::String());
    EXPECT_EQ (folder.rename (found ("Second"), "Renamed/1", Overwrite::yes, isParameter), juce::String());
    // After the overwriting rename there is one "Renamed/1" left, not two presets of the same
    // name.
    EXPECT_EQ (names(), (std::vector<juce::String> { "Renamed/1" }));

    // To its own name, or with spaces around it: no question.
    EXPECT_EQ (folder.rename (found ("Renamed/1"), " Renamed/1 ", Overwrite::no, isParameter), juce::String());

    EXPECT_EQ (folder.remove (found ("Renamed/1")), juce::String());
    EXPECT_TRUE (names().empty());
    // A preset whose file lies beside the folder rather than in it cannot be removed.
    EXPECT_NE (folder.remove (UserPreset { "x", scratch / "elsewhere.xml", {} }), juce::String());
}

TEST_F (PresetFolderTest, DamagedAndForeignFilesAreListedAsUnreadableBesideGoodOnes)
{
    ASSERT_EQ (save ("Good One"), juce::String());
    ASSERT_EQ (save ("Good Two"), juce::String());

    struct Case { const char* fileName; const char* text; };
    const Case damaged[] {
        { "Cut Short.xml", "<Pelmoria name=\"Cut Short\"><PARAM id=\"band-level-01\" value=\"2\"/>" },
        { "Foreign.xml", "<Settings><PARAM id=\"band-level-01\" value=\"2\"/></Settings>" },
        { "Not A Number.xml", "<Pelmoria><PARAM id=\"band-level-01\" value=\"2\"/><PARAM id=\"lows\" value=\"loud\"/></Pelmoria>" },
        { "Empty.xml", "" },
    };

    for (const auto& c : damaged)
        ASSERT_TRUE ((folder.getFolder().getChildFile (c.fileName)).replaceWithText (c.text)) << c.fileName;

    // A good file added by hand, without a name inside, and files that are no presets.
    ASSERT_TRUE (folder.getFolder().getChildFile ("By Hand.xml").replaceWithText ("<Pelmoria><PARAM id=\"band-level-02\" value=\"3\"/></Pelmoria>"));
    ASSERT_TRUE (folder.getFolder().getChildFile ("notes.txt").replaceWithText ("not a preset"));
    ASSERT_TRUE (folder.getFolder().getChildFile (".hidden.xml").replaceWithText ("<Pelmoria/>"));

    const auto presets = folder.list (isParameter);
    // Seven are listed: two saved presets, four damaged files and the hand-made one. notes.txt and
    // .hidden.xml stay out of the list.
    ASSERT_EQ (presets.size(), (size_t) 7);

    for (const auto& preset : presets)
    {
        // Damaged presets are still listed. found finds "Foreign" and "Empty" under their file
        // names, since they carry no usable name inside.
        const bool good = preset.name.startsWith ("Good") || preset.name == "By Hand";
        EXPECT_EQ (preset.isReadable(), good) << preset.name << ": " << preset.problem;

        // An unreadable one is never read half.
        EXPECT_EQ (folder.read (preset, isParameter).document != nullptr, good) << preset.name;
    }

    EXPECT_TRUE (found ("Foreign").problem.contains ("not a Pelmoria settings document")) << found ("Foreign").problem;
    // The problem text names the parameter whose value failed to parse.
    EXPECT_TRUE (found ("Not A Number").problem.contains ("lows")) << found ("Not A Number").problem;
    // A preset that cannot be read cannot be renamed either.
    EXPECT_NE (folder.rename (found ("Empty"), "Whole", Overwrite::no, isParameter), juce::String());
}

TEST_F (PresetFolderTest, AFileAddedByHandIsFoundByTheNameInside)
{
    ASSERT_TRUE (folder.getFolder().createDirectory());
    ASSERT_TRUE (folder.getFolder().getChildFile ("whatever.xml").replaceWithText (
        "<Pelmoria name=\"Drums/Room\"><PARAM id=\"band-level-02\" value=\"3\"/></Pelmoria>"));

    // The name attribute inside the file wins over the file name "whatever".
    EXPECT_EQ (names(), (std::vector<juce::String> { "Drums/Room" }));
    EXPECT_TRUE (found ("Drums/Room").isReadable());

    // Saving over it asks, and replaces it rather than adding a second "Drums/Room".
    EXPECT_NE (save ("Drums/Room"), juce::String());
    // The overwrite lands on this hand-made file, as names still shows a single "Drums/Room"
    // afterwards.
    EXPECT_EQ (save ("Drums/Room", Overwrite::yes), juce::String());
    EXPECT_EQ (names(), (std::vector<juce::String> { "Drums/Room" }));
}

// Saved from one instance, loaded into another: the sound comes back, while the loading
// instance keeps its own level, routing, bypass, range selection, other compare slot and
// program.
TEST_F (PresetFolderTest, ReloadsInANewInstanceAsAProgramChangeWould)
{
    // Band level, lows and turbo drive belong to the saved sound. Output gain and stereo mode are
    // also set so the test can show the loading instance keeps its own.
    setParameter (processor, ids::bandLevel (0), 5.5f);
    setParameter (processor, ids::lows, -2.0f);
    setParameter (processor, ids::turboDrive, 7.0f);
    setParameter (processor, ids::outputGain, -12.0f);
    setParameter (processor, ids::stereoMode, 2.0f);
    // A name mixing letters outside ASCII with a slash and dots, so the round trip goes through
    // the file-name escaping.
    ASSERT_EQ (save (juce::String::fromUTF8 ("Grüße/..")), juce::String());

    Processor other;
    setParameter (other, ids::outputGain, 3.0f);
    setParameter (other, ids::autoGain, 1.0f);
    setParameter (other, ids::bypass, 1.0f);
    setParameter (other, ids::dialSelector, 2.0f);
    other.setCurrentProgram (12);
    other.getCompareSlots().copy (0, 1);
    // Band level 1 is edited after copying slot 0 into slot 1, and the preset then sets it back to
    // 0.
    setParameter (other, ids::bandLevel (1), 9.0f);

    const auto before = other.getCompareSlots().liveSlot();
    auto result = folder.read (found (juce::String::fromUTF8 ("Grüße/..")), lookupOf (other));
    ASSERT_NE (result.document, nullptr) << result.error;
    ASSERT_TRUE (settings::installPreset (other, *result.document));

    EXPECT_FLOAT_EQ (plainValue (other, ids::bandLevel (0)), 5.5f);
    // Band level 1 goes from 9 back to 0, the value it had in the saving instance.
    EXPECT_FLOAT_EQ (plainValue (other, ids::bandLevel (1)), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (other, ids::lows), -2.0f);
    EXPECT_FLOAT_EQ (plainValue (other, ids::turboDrive), 7.0f);

    EXPECT_FLOAT_EQ (plainValue (other, ids::outputGain), 3.0f);
    EXPECT_FLOAT_EQ (plainValue (other, ids::autoGain), 1.0f);
    // Stereo mode stays at the loading instance's 0; the saved 2.0 is not applied.
    EXPECT_FLOAT_EQ (plainValue (other, ids::stereoMode), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (other, ids::bypass), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (other, ids::dialSelector), 2.0f);
    EXPECT_EQ (other.getCurrentProgram(), 12);
    EXPECT_EQ (other.getCompareSlots().liveSlot(), before);

    // The name is not taken into the parameter state.
    EXPECT_FALSE (other.getParameterState().copyState().hasProperty (UserPresetFolder::nameAttribute));
}
