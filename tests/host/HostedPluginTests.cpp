// Loads the built VST3 and LV2 modules through JUCE's own plug-in hosting and checks
// them from the host's side: none of the plug-in's classes are linked in here.

#include "BuiltModules.h"
#include "MessageLoop.h"
#include "PluginHost.h"
#include "ProgramLevels.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace pelmoria;

namespace
{
using test::Format;
using test::lv2Folder;
using test::vst3Bundle;

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        host = std::make_unique<host::PluginHost> (juce::StringArray { lv2Folder });
        juce::String error;
        plugin = host->load (GetParam().pathOrUri, rate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void TearDown() override
    {
        plugin.reset();
        host.reset();
    }

    void prepareStereo()
    {
        plugin->setPlayConfigDetails (2, 2, rate, 512);
        plugin->prepareToPlay (rate, 512);
    }

    /** A second instance, prepared for stereo, that has been given a saved state. */
    std::unique_ptr<juce::AudioPluginInstance> freshInstanceWithState (const juce::MemoryBlock& chunk, juce::String& error)
    {
        auto fresh = host->load (GetParam().pathOrUri, rate, 512, error);

        if (fresh != nullptr)
        {
            fresh->setPlayConfigDetails (2, 2, rate, 512);
            fresh->prepareToPlay (rate, 512);
            fresh->setStateInformation (chunk.getData(), (int) chunk.getSize());
        }

        return fresh;
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = host::findParameter (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        host::setPlainValue (*p, value);
    }

    double measure (double hz)
    {
        juce::AudioBuffer<float> input (2, (int) rate);
        test::fillSine (input, hz, rate);
        juce::MidiBuffer midi;
        return test::measureGainDb (input, 512, [&] (auto& b) { plugin->processBlock (b, midi); });
    }

    static constexpr double rate = 48000.0;
    std::unique_ptr<host::PluginHost> host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

using test::ProgramLevels, test::highPass, test::sweep, test::smile;

juce::String bandId (int band)
{
    return "band-level-" + juce::String (band + 1).paddedLeft ('0', 2);
}

// The factory programs' names by number as an LV2 host reads them: the label of each
// preset `<URI:presetN>` in the built bundle's manifest.
const juce::StringArray& programLabels()
{
    static const juce::StringArray labels = []
    {
        juce::StringArray result;

        for (int i = 0; i < 629; ++i)
            result.add ({});
        const auto manifest = juce::File (PELMORIA_TEST_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString();
        const juce::String head ("<" PELMORIA_TEST_LV2_URI ":preset");

        for (int from = manifest.indexOf (head); from >= 0; from = manifest.indexOf (from + 1, head))
        {
            const auto number = manifest.substring (from + head.length()).getIntValue();
            const auto block = manifest.substring (from, manifest.indexOf (from, " ."));
            const auto label = block.fromFirstOccurrenceOf ("rdfs:label \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

            if (juce::isPositiveAndNotGreaterThan (number, 629))
                result.set (number - 1, label);
        }

        return result;
    }();
    return labels;
}

// The host's index of a factory program, found by its name (JUCE's LV2 host lists presets
// in an order of its own).
int hostIndexOf (juce::AudioProcessor& plugin, int program)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == programLabels()[program])
            return i;

    return -1;
}

juce::StringArray expectedNames()
{
    juce::StringArray names;

    for (int i = 1; i <= 24; ++i)
        names.add ("Band Level " + juce::String (i).paddedLeft ('0', 2));

    names.addArray ({ "Lows", "Mids", "Highs", "Turbo Enabled", "Turbo Drive", "Dial Selector",
                      "Output", "Auto Gain", "Stereo Mode", "Bypass", "Phase" });
    return names;
}

juce::StringArray expectedIds()
{
    juce::StringArray ids;

    for (int i = 0; i < 24; ++i)
        ids.add (bandId (i));

    ids.addArray ({ "lows", "mids", "highs", "turbo-enabled", "turbo-drive", "the-dial-selector",
                    "output-gain", "auto-gain", "stereo-mode", "bypass", "phase-mode" });
    return ids;
}
} // namespace

TEST_P (HostedPlugin, IdentityAsTheHostSeesIt)
{
    const auto d = plugin->getPluginDescription();
    EXPECT_EQ (d.name, "Pelmoria");
    EXPECT_EQ (d.manufacturerName, "Tessaron");
    if (d.pluginFormatName == "VST3") // JUCE's LV2 host does not read the release
    {
        EXPECT_EQ (d.version, PELMORIA_TEST_VERSION);
    }
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin->getName(), "Pelmoria");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_P (HostedPlugin, ThirtyFiveParametersInOrder)
{
    // VST3 keeps the plug-in's order. An LV2 description has no order of its own, and
    // JUCE's LV2 host lists parameters by their URIs, i.e. by ID.
    auto names = expectedNames();
    const bool lv2 = GetParam().isLv2();

    if (lv2)
        names = { "Auto Gain",
                  "Band Level 01", "Band Level 02", "Band Level 03", "Band Level 04", "Band Level 05",
                  "Band Level 06", "Band Level 07", "Band Level 08", "Band Level 09", "Band Level 10",
                  "Band Level 11", "Band Level 12", "Band Level 13", "Band Level 14", "Band Level 15",
                  "Band Level 16", "Band Level 17", "Band Level 18", "Band Level 19", "Band Level 20",
                  "Band Level 21", "Band Level 22", "Band Level 23", "Band Level 24",
                  "Bypass", "Highs", "Lows", "Mids", "Output", "Phase", "Stereo Mode", "Dial Selector", "Turbo Drive", "Turbo Enabled" };

    // The host may add its own bypass (an LV2 host's is the `enabled` port) or program
    // controls; all else must be ours, in order.
    juce::StringArray ours, hostOwn;

    for (auto* p : plugin->getParameters())
        (names.contains (p->getName (64)) && ! (lv2 && p == plugin->getBypassParameter()) ? ours : hostOwn).add (p->getName (64));

    EXPECT_EQ (ours, names);
    EXPECT_LE (hostOwn.size(), 2) << hostOwn.joinIntoString (", ").toStdString();
}

TEST_P (HostedPlugin, ProgramsAreOfferedByName)
{
    ASSERT_EQ (plugin->getNumPrograms(), 629);

    // The bundle's labels, by number: the style and the preset's own name, each one unique.
    const auto& labels = programLabels();
    EXPECT_EQ (labels[0], "EDM: Bass Clear Defined");
    EXPECT_EQ (labels[180], "Hip-hop: Tight Lowend Defined Mids"); // Hip-Hop_-Tight_Lowend_Defined_Mids
    EXPECT_EQ (labels[240], "Hip-hop: Trap Vocal Lift 043");
    EXPECT_EQ (labels[445], "Pop: Radio Ready");                   // Pop-_Radio_Ready
    EXPECT_EQ (labels[600], "Rock: Snare Crack Enhancer 098");

    juce::StringArray unique (labels);
    unique.removeDuplicates (false);
    unique.removeEmptyStrings();
    EXPECT_EQ (unique.size(), 629);

    // VST3 keeps the plug-in's order; JUCE's LV2 host lists presets in its own, so compare
    // the whole set of names there.
    juce::StringArray names;

    for (int i = 0; i < 629; ++i)
        names.add (plugin->getProgramName (i));

    if (! GetParam().isLv2())
    {
        EXPECT_EQ (names, labels);
    }

    names.sort (false);
    auto expected = labels;
    expected.sort (false);
    EXPECT_EQ (names, expected);
}

TEST_P (HostedPlugin, RefusesUnequalChannelCounts)
{
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout));

    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout));
}

TEST_P (HostedPlugin, PassesAudioBitExactAtDefaults)
{
    prepareStereo();
    juce::AudioBuffer<float> buffer (2, 512), original;
    test::fillNoise (buffer);
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;

    plugin->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 512)) << c;
}

TEST_P (HostedPlugin, BandThirteenLiftsItsCentre)
{
    prepareStereo();
    EXPECT_NEAR (measure (734.93), 0.0, 1e-3);

    setPlain ("band-level-13", 6.0f);
    EXPECT_NEAR (measure (734.93), 6.0, 0.05);

    setPlain ("Band Level 13", -4.5f);
    EXPECT_NEAR (measure (734.93), -4.5, 0.05);
}

TEST_P (HostedPlugin, TurboSaturates)
{
    prepareStereo();
    setPlain ("turbo-enabled", 1.0f);
    setPlain ("turbo-drive", 11.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 10; ++i) // past the 50 ms ramp
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 512);
        plugin->processBlock (buffer, midi);
    }

    EXPECT_NEAR (buffer.getSample (0, 511), 0.9951f, 1e-3f);
}

TEST_P (HostedPlugin, StateRoundTripsAndIgnoresMalformedChunks)
{
    prepareStereo();
    const auto names = expectedIds();
    const bool lv2 = GetParam().isLv2();

    for (int k = 0; k < names.size(); ++k)
    {
        auto* p = host::findParameterById (*plugin, names[k]);
        ASSERT_NE (p, nullptr) << names[k];
        p->setValueNotifyingHost (names[k] == "turbo-enabled" || names[k] == "auto-gain" || names[k] == "bypass" || names[k] == "phase-mode" ? 1.0f
                                  : names[k] == "the-dial-selector" ? 0.0f
                                  : names[k] == "turbo-drive" ? 6.0f / 11.0f
                                  : names[k] == "stereo-mode" ? 0.75f
                                                              : 0.21f + 0.02f * (float) k);
    }

    // An LV2 host bypasses through the plug-in's `enabled` port, which the plug-in's
    // bypass follows.
    if (lv2)
        plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    plugin->processBlock (buffer, midi);

    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);

    juce::String error;
    auto fresh = freshInstanceWithState (chunk, error);
    ASSERT_NE (fresh, nullptr) << error;
    buffer.clear();
    fresh->processBlock (buffer, midi);

    const auto valuesOf = [&] (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;
        for (const auto& name : names)
            values.push_back (host::findParameterById (instance, name)->getValue());
        return values;
    };

    const auto expected = valuesOf (*plugin);
    const auto restored = valuesOf (*fresh);

    for (int k = 0; k < names.size(); ++k)
    {
        // The host remembers what it sent; the plug-in snapped it to the step (0.1 dB).
        EXPECT_NEAR (restored[(size_t) k], expected[(size_t) k], 0.002f) << names[k];
        EXPECT_NE (restored[(size_t) k], host::findParameterById (*fresh, names[k])->getDefaultValue()) << names[k];
    }

    // Malformed chunks leave every value as it was.
    const std::vector<std::string> bad { "garbage", "<Pelmoria><PARAM id=\"mids\" value=\"x\"/></Pelmoria>",
                                         std::string (static_cast<const char*> (chunk.getData()), chunk.getSize() / 2) };

    for (const auto& b : bad)
    {
        fresh->setStateInformation (b.data(), (int) b.size());
        buffer.clear();
        fresh->processBlock (buffer, midi);
        EXPECT_EQ (valuesOf (*fresh), restored) << b.substr (0, 40);
    }
}

TEST_P (HostedPlugin, ProgramChangeInstallsThePreset)
{
    prepareStereo();
    EXPECT_NEAR (measure (40.0), 0.0, 1e-3);

    // Program 268 is an aggressive high-pass. The plug-in installs a program that
    // arrives off its message thread there, so give it a moment.
    // JUCE's LV2 host lists presets by label, so select it by its name.
    const int hostIndex = hostIndexOf (*plugin, highPass.program);
    ASSERT_GE (hostIndex, 0);
    plugin->setCurrentProgram (hostIndex);
    double db = 0.0;

    for (int i = 0; i < 40 && db > -20.0; ++i)
    {
        juce::Thread::sleep (25);
        db = measure (40.0);
    }

    EXPECT_LT (db, -20.0);
}

// A big jump of the gains, measured from the host's side with a 1 kHz sine at
// -12 dBFS: the output's largest second difference from the change on stays within
// twice the sine's own, so there is no click.
namespace
{
class HostedJumps : public HostedPlugin
{
protected:
    void setLevels (int firstBand, int lastBand, float db)
    {
        for (int b = firstBand; b <= lastBand; ++b)
            setPlain ("band-level-" + juce::String (b).paddedLeft ('0', 2), db);
    }

    // Lets the plug-in's own message-thread work (a deferred program change) happen.
    static void letMessagesRun()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    test::ClickProbe::Result probe (const std::function<void()>& change)
    {
        juce::MidiBuffer midi;
        return test::ClickProbe::run ([&] (auto& b) { plugin->processBlock (b, midi); }, change, 24, letMessagesRun);
    }

    // Plays a while at the current settings, so they are in place before the probe.
    void settle()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int k = 0; k < 20; ++k)
        {
            test::fillNoise (buffer, k);
            plugin->processBlock (buffer, midi);
            letMessagesRun();
        }
    }
};
} // namespace

TEST_P (HostedJumps, ProgramChangeFromFlatToHardCutsDoesNotClick)
{
    prepareStereo();
    const int flat = hostIndexOf (*plugin, 265);    // EQ_Flat_Response
    const int lowPass = hostIndexOf (*plugin, 270); // EQ_Low-Pass_Filter_(Aggressive_Cut)
    ASSERT_GE (flat, 0);
    ASSERT_GE (lowPass, 0);

    plugin->setCurrentProgram (flat);
    settle();

    const auto r = probe ([&] { plugin->setCurrentProgram (lowPass); });
    EXPECT_LT (r.levelChangeDb, -20.0) << "the program was installed";
    EXPECT_LE (r.clickRatio, 2.0);
}

TEST_P (HostedJumps, SixteenBandsJumpingToTheFloorDoNotClick)
{
    prepareStereo();
    settle();

    const auto r = probe ([&] { setLevels (1, 16, -16.0f); });
    EXPECT_LT (r.levelChangeDb, -20.0);
    EXPECT_LE (r.clickRatio, 2.0);
}

TEST_P (HostedJumps, RangeDialJumpingAcrossItsRangeDoesNotClick)
{
    prepareStereo();
    setPlain ("mids", 6.0f);
    settle();

    const auto r = probe ([&] { setPlain ("mids", -6.0f); });
    EXPECT_LT (r.levelChangeDb, -20.0);
    EXPECT_LE (r.clickRatio, 2.0);
}

INSTANTIATE_TEST_SUITE_P (Modules, HostedJumps, test::bothFormats(), test::formatName);


TEST_P (HostedPlugin, StateTakenRightAfterAProgramChangeHoldsIt)
{
    // Hosts save a session right after selecting a program, from whatever thread they
    // like; here the test's thread, which is not the plug-in's message thread.
    prepareStereo();
    setPlain ("Lows", 2.5f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    plugin->processBlock (buffer, midi);

    for (const auto& c : { smile, highPass, sweep })
    {
        SCOPED_TRACE (c.program);
        const auto index = hostIndexOf (*plugin, c.program);
        ASSERT_GE (index, 0);
        plugin->setCurrentProgram (index);
        juce::MemoryBlock chunk;
        plugin->getStateInformation (chunk);

        juce::String error;
        auto fresh = freshInstanceWithState (chunk, error);
        ASSERT_NE (fresh, nullptr) << error;
        buffer.clear();
        fresh->processBlock (buffer, midi);

        for (int b = 0; b < 24; ++b)
            EXPECT_NEAR (host::findParameter (*fresh, bandId (b))->getValue(), (c.levels[(size_t) b] + 16.0f) / 32.0f, 1e-4f) << bandId (b);

        EXPECT_NEAR (host::findParameter (*fresh, "Lows")->getValue(), (2.5f + 6.0f) / 12.0f, 1e-4f) << "programs leave the range dials";
    }
}

// A parameter's value as the plug-in itself reports it in its saved state (-100 if absent).
float reportedValue (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    juce::MemoryBlock chunk;
    plugin.getStateInformation (chunk);
    const auto document = host::findPluginDocument (chunk, "Pelmoria");
    const auto* entry = document != nullptr ? document->getChildByAttribute ("id", id) : nullptr;
    return entry != nullptr ? (float) entry->getDoubleAttribute ("value") : -100.0f;
}

// The last change wins: whatever a host does right after a program change, from a thread
// that is not the plug-in's message thread, is not overwritten by the program landing later.
// JUCE's VST3 host hands parameter changes over in the next block, in the order of their
// indices (the program parameter last), so the thread streams a block after each change.
TEST_P (HostedPlugin, AChangeRightAfterAProgramChangeStays)
{
    prepareStereo();
    const auto index = hostIndexOf (*plugin, highPass.program);
    ASSERT_GE (index, 0);
    auto* bandOne = host::findParameter (*plugin, bandId (0));
    ASSERT_NE (bandOne, nullptr);
    const float wanted = (5.0f + 16.0f) / 32.0f; // +5 dB, where the program puts -16

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();

    std::thread programThread ([&] { plugin->setCurrentProgram (index); });
    programThread.join();

    // JUCE's VST3 host hands a program change to the plug-in on its message thread, when
    // it next passes parameter changes on (saving a state does that at once); the change
    // that follows comes from the host's audio thread right after.
    juce::MemoryBlock unused;
    plugin->getStateInformation (unused);

    std::thread audioThread ([&]
    {
        bandOne->setValueNotifyingHost (wanted);
        plugin->processBlock (buffer, midi);
    });
    audioThread.join();
    test::runMessageLoop (200);

    EXPECT_NEAR (bandOne->getValue(), wanted, 1e-4f);
    EXPECT_NEAR (reportedValue (*plugin, bandId (0)), 5.0f, 0.01f);
    // The program itself did land: its other bands are in place.
    EXPECT_NEAR (reportedValue (*plugin, bandId (1)), highPass.levels[1], 0.01f);
    EXPECT_NEAR (reportedValue (*plugin, bandId (9)), highPass.levels[9], 0.01f);
}

TEST_P (HostedPlugin, AStateRestoredRightAfterAProgramChangeStays)
{
    // JUCE 7.0.5's LV2 host writes its own control-port values over a restored state.
    if (GetParam().isLv2())
        GTEST_SKIP() << "JUCE's LV2 host keeps its port values over a restored state";

    prepareStereo();
    setPlain (bandId (0), 7.0f);
    setPlain ("Mids", -3.0f);
    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    setPlain (bandId (0), 0.0f);

    const auto index = hostIndexOf (*plugin, highPass.program);
    ASSERT_GE (index, 0);

    // The host's program change comes from its own thread; its state restore, which JUCE's
    // hosting makes on the message thread, follows at once.
    std::thread hostThread ([&] { plugin->setCurrentProgram (index); });
    hostThread.join();
    plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
    test::runMessageLoop (200);

    EXPECT_NEAR (reportedValue (*plugin, bandId (0)), 7.0f, 0.01f);
    EXPECT_NEAR (reportedValue (*plugin, bandId (5)), 0.0f, 0.01f) << "none of the program's levels";
    EXPECT_NEAR (reportedValue (*plugin, "mids"), -3.0f, 0.01f);
}

// What a host reads of each parameter once a program has landed: the band levels the
// program sets and, for all else, what the parameter held before.
namespace
{
std::vector<float> valuesOnceLanded (juce::AudioPluginInstance& plugin, const ProgramLevels& program, const juce::StringArray& names,
                                     const std::vector<float>& before)
{
    std::vector<float> expected (before);

    for (int k = 0; k < names.size(); ++k)
        for (int b = 0; b < 24; ++b)
            if (host::findParameter (plugin, bandId (b)) == host::findParameter (plugin, names[k]))
                expected[(size_t) k] = (program.levels[(size_t) b] + 16.0f) / 32.0f;

    return expected;
}

std::vector<float> hostValues (juce::AudioPluginInstance& plugin, const juce::StringArray& names)
{
    std::vector<float> values;

    for (const auto& name : names)
        values.push_back (host::findParameter (plugin, name)->getValue());

    return values;
}
} // namespace

// A host (here a validator's test thread) selects a program from a thread of its own; at once,
// on its message thread, it takes a state and then, parameter by parameter, sets a value and
// restores the state: every value is the restored one, and stays so.
TEST_P (HostedPlugin, AStateRestoredAfterAProgramFromAWorkerThreadHoldsEveryValue)
{
    prepareStereo();
    const bool isLv2 = GetParam().isLv2();
    const auto names = expectedNames();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // JUCE's LV2 host hands its own changes over, and learns what the plug-in's values
    // are, in the next block.
    const auto learn = [&]
    {
        if (isLv2)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
        }
    };

    const auto before = hostValues (*plugin, names);
    const auto index = hostIndexOf (*plugin, highPass.program);
    ASSERT_GE (index, 0);

    // The message thread has processed audio before (as in JUCE's hosting, and a validator).
    buffer.clear();
    plugin->processBlock (buffer, midi);

    std::thread worker ([&] { plugin->setCurrentProgram (index); });
    worker.join();

    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    learn();
    const auto expected = valuesOnceLanded (*plugin, highPass, names, before);
    juce::Random random (22);

    for (int k = 0; k < names.size(); ++k)
    {
        auto* p = host::findParameter (*plugin, names[k]);
        ASSERT_NE (p, nullptr) << names[k];
        // Another value: a two-state parameter to its other state (a value that lands on
        // the same state would change nothing the plug-in could report).
        const auto other = std::fmod (expected[(size_t) k] + 0.25f + 0.5f * random.nextFloat(), 1.0f);
        p->setValueNotifyingHost (p->getNumSteps() == 2 ? (expected[(size_t) k] >= 0.5f ? 0.0f : 1.0f) : other);
        learn();
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
        learn();
        EXPECT_NEAR (p->getValue(), expected[(size_t) k], 0.002f) << names[k] << " right after the restore";
    }

    test::runMessageLoop (1000);
    learn();
    const auto after = hostValues (*plugin, names);

    for (int k = 0; k < names.size(); ++k)
        EXPECT_NEAR (after[(size_t) k], expected[(size_t) k], 0.002f) << names[k] << " after a second";

    // And the plug-in holds them itself.
    EXPECT_NEAR (reportedValue (*plugin, bandId (0)), highPass.levels[0], 0.01f);
    EXPECT_NEAR (reportedValue (*plugin, bandId (9)), highPass.levels[9], 0.01f);
}

// After a host selects a program on its message thread and plays on, it reads the program's
// values back from every parameter, as numbers and as text.
TEST_P (HostedPlugin, TheHostSeesTheValuesOfAProgramItSelected)
{
    prepareStereo();
    const auto names = expectedNames();
    const auto before = hostValues (*plugin, names);
    const auto index = hostIndexOf (*plugin, highPass.program);
    ASSERT_GE (index, 0);

    plugin->setCurrentProgram (index);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 8; ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        test::runMessageLoop (10);
    }

    EXPECT_LT (measure (100.0), -40.0) << "the program is heard";
    const auto expected = valuesOnceLanded (*plugin, highPass, names, before);

    for (int k = 0; k < names.size(); ++k)
    {
        auto* p = host::findParameter (*plugin, names[k]);
        EXPECT_NEAR (p->getValue(), expected[(size_t) k], 0.002f) << names[k];
        EXPECT_EQ (p->getCurrentValueAsText(), p->getText (expected[(size_t) k], 1024)) << names[k];
    }

    EXPECT_NEAR (host::findParameter (*plugin, bandId (0))->getCurrentValueAsText().getFloatValue(), -16.0f, 0.01f);
}

// The turbo switch holds off or on: a host's in-between value is taken as one of them, the
// state holds that, and a restore brings it back.
TEST_P (HostedPlugin, TheTurboSwitchHoldsWhatAStateRestores)
{
    prepareStereo();
    auto* turbo = host::findParameter (*plugin, "Turbo Enabled");
    ASSERT_NE (turbo, nullptr);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto settle = [&]
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        test::runMessageLoop (50);
    };

    for (const auto& [first, second] : { std::pair { 0.44f, 0.92f }, std::pair { 0.7f, 0.08f }, std::pair { 0.49f, 0.51f } })
    {
        SCOPED_TRACE (juce::String (first) + " then " + juce::String (second));
        const float held = first < 0.5f ? 0.0f : 1.0f;
        turbo->setValueNotifyingHost (first);
        settle();
        EXPECT_EQ (reportedValue (*plugin, "turbo-enabled"), held);

        juce::MemoryBlock chunk;
        plugin->getStateInformation (chunk);
        turbo->setValueNotifyingHost (second);
        settle();
        EXPECT_EQ (reportedValue (*plugin, "turbo-enabled"), 1.0f - held);

        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
        settle();
        EXPECT_EQ (reportedValue (*plugin, "turbo-enabled"), held);
    }
}

INSTANTIATE_TEST_SUITE_P (Modules, HostedPlugin, test::bothFormats(), test::formatName);

TEST (HostedVst3, AcceptsMono)
{
    host::PluginHost host;
    juce::String error;
    auto plugin = host.load (vst3Bundle, 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (plugin->setBusesLayout (layout));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
}

TEST (HostedLv2, DescriptionCarriesOurUri)
{
    const auto manifest = juce::File (PELMORIA_TEST_LV2_BUNDLE).getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_TRUE (manifest.contains ("<" PELMORIA_TEST_LV2_URI ">"));
    EXPECT_TRUE (manifest.contains ("<" PELMORIA_TEST_LV2_URI ":UI>"));
    EXPECT_TRUE (juce::String (PELMORIA_TEST_LV2_URI).endsWith ("/plugins/pelmoria"));
    EXPECT_TRUE (juce::String (PELMORIA_TEST_LV2_URI).startsWith ("https://"));

    const auto dsp = juce::File (PELMORIA_TEST_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (dsp.contains ("TS-Pelmoria"));
    EXPECT_TRUE (dsp.contains ("Tessaron"));
}

// Empty links in the description resolve to the description file itself.
TEST (HostedLv2, DescriptionNamesItsMakersAddresses)
{
    const auto dsp = juce::File (PELMORIA_TEST_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_FALSE (dsp.contains ("<>")) << "an empty link";
    EXPECT_TRUE (dsp.contains ("foaf:homepage <" PELMORIA_TEST_MAKER_URL ">"));
    EXPECT_TRUE (dsp.contains ("foaf:mbox <mailto:" PELMORIA_TEST_MAKER_EMAIL ">"));

    // And as a host reads it (lilv, through lv2info).
    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "env", "LV2_PATH=" + lv2Folder, "lv2info", PELMORIA_TEST_LV2_URI }));
    juce::StringArray lines;
    lines.addLines (lv2info.readAllProcessOutput());

    const auto shown = [&] (const juce::String& label)
    {
        for (const auto& line : lines)
            if (line.trim().startsWith (label + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();

        return juce::String();
    };

    EXPECT_EQ (shown ("Author Email"), "mailto:" PELMORIA_TEST_MAKER_EMAIL) << lines.joinIntoString ("\n");
    EXPECT_EQ (shown ("Author Homepage"), PELMORIA_TEST_MAKER_URL) << lines.joinIntoString ("\n");
}

// A host that lists presets (lv2info reads them through lilv) shows them by name.
TEST (HostedLv2, PresetsAreListedByName)
{
    juce::ChildProcess lv2info;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "env", "LV2_PATH=" + lv2Folder, "lv2info", PELMORIA_TEST_LV2_URI }));
    juce::StringArray lines;
    lines.addLines (lv2info.readAllProcessOutput());
    const auto start = lines.indexOf ("\tPresets: ");
    ASSERT_GE (start, 0) << lines.joinIntoString ("\n");

    juce::StringArray shown;

    for (int i = start + 1; i < lines.size() && lines[i].startsWith ("\t   "); ++i)
        shown.add (lines[i].trim());

    auto expected = programLabels();
    shown.sort (false);
    expected.sort (false);
    EXPECT_EQ (shown, expected);
}

TEST (HostedLv2, UnknownUriIsReported)
{
    host::PluginHost host;
    juce::String error;
    EXPECT_EQ (host.load ("https://tessaron.invalid/plugins/none", 48000.0, 256, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());
}
