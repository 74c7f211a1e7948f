// The stereo modes, the output level with auto gain and the bypass, checked through the
// built VST3 and LV2 modules as JUCE's own hosting drives them: none of the plug-in's
// classes are linked in here.

#include "BuiltModules.h"
#include "MessageLoop.h"
#include "PluginHost.h"
#include "ProgramLevels.h"
#include "SignalTestUtils.h"
#include "presets/PresetCatalogue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelmoria;

namespace
{
using test::Format;
using test::lv2Folder;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::String bandId (int band)
{
    return "band-level-" + juce::String (band + 1).paddedLeft ('0', 2);
}

/** The level in dB of a's channel minus b's over [start, end), against `reference`
    (-300 when they are equal to the bit). */
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int start, int end,
                     double reference)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
    {
        const double d = (double) a.getSample (channel, i) - b.getSample (channel, i);
        sum += d * d;
    }

    return sum == 0.0 ? -300.0 : 20.0 * std::log10 (std::sqrt (sum / (end - start)) / reference);
}

class MixingHost : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        host = std::make_unique<host::PluginHost> (juce::StringArray { lv2Folder });
        plugin = load();
        ASSERT_NE (plugin, nullptr);
    }

    void TearDown() override
    {
        plugin.reset();
        host.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto p = host->load (GetParam().pathOrUri, rate, blockSize, error);
        EXPECT_NE (p, nullptr) << error;

        if (p != nullptr)
        {
            p->setPlayConfigDetails (2, 2, rate, blockSize);
            p->prepareToPlay (rate, blockSize);
        }

        return p;
    }

    bool isLv2() const { return GetParam().isLv2(); }

    static void set (juce::AudioPluginInstance& instance, const juce::String& id, const juce::String& text)
    {
        auto* p = host::findParameterById (instance, id);
        ASSERT_NE (p, nullptr) << id;
        ASSERT_TRUE (host::setFromText (*p, text)) << id << " = " << text;
    }

    void set (const juce::String& id, const juce::String& text) { set (*plugin, id, text); }

    /** Sets the stereo mode by name, where the host reads names (VST3), else by number. */
    void setStereoMode (const juce::String& name)
    {
        auto* p = host::findParameterById (*plugin, "stereo-mode");
        ASSERT_NE (p, nullptr);

        // JUCE's LV2 host reads numbers only.
        const int index = juce::StringArray { "Stereo", "Mid", "Side", "Left", "Right" }.indexOf (name);
        ASSERT_TRUE (isLv2() ? host::setPlainValue (*p, (float) index) : host::setFromText (*p, name)) << name;
    }

    /** Sets the phase mode by name (VST3) or number (LV2, whose host reads numbers only). */
    void setPhaseMode (bool linear)
    {
        auto* p = host::findParameterById (*plugin, "phase-mode");
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (isLv2() ? host::setPlainValue (*p, linear ? 1.0f : 0.0f) : host::setFromText (*p, linear ? "Linear" : "Natural"));
    }

    /** Plays a signal through in blocks, in place. Between blocks the plug-in's message
        thread may run (a host's would). */
    void play (juce::AudioBuffer<float>& signal, bool letMessagesRun = false)
    {
        juce::MidiBuffer midi;

        for (int pos = 0; pos < signal.getNumSamples(); pos += blockSize)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), pos,
                                            std::min (blockSize, signal.getNumSamples() - pos));
            plugin->processBlock (block, midi);

            if (letMessagesRun)
                test::runMessageLoop (1);
        }
    }

    /** Lets settings reach the plug-in (a VST3 host hands them over with the next block)
        and its message thread take them in. */
    void settle()
    {
        juce::AudioBuffer<float> silence (2, blockSize);

        for (int k = 0; k < 3; ++k)
        {
            silence.clear();
            play (silence);
            test::runMessageLoop (40);
        }
    }

    std::unique_ptr<host::PluginHost> host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

} // namespace

//==============================================================================
// The host's own bypass: VST3's flagged bypass parameter is the plug-in's "Bypass", and an
// LV2 host's is the `lv2:enabled` port. After its 20 ms fade the input comes out to the bit;
// switched off again, the bands are back.
TEST_P (MixingHost, BypassIsTheHostsAndBitExact)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    if (! isLv2())
    {
        EXPECT_EQ (bypass, host::findParameterById (*plugin, "bypass")) << "the plug-in's own parameter";
        EXPECT_EQ (bypass->getName (64), "Bypass");
    }

    set (bandId (12), "12");
    set ("mids", "-4");
    settle();

    juce::AudioBuffer<float> input (2, 40 * blockSize);
    test::fillNoise (input, 11);
    auto output = input;

    bypass->setValueNotifyingHost (1.0f);
    play (output);

    const double reference = test::rms (input, 0, 0, input.getNumSamples());
    const int afterFade = 4 * blockSize;

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (differenceDb (output, input, ch, 0, blockSize, reference), -40.0) << "the fade starts from the bands";
        EXPECT_EQ (differenceDb (output, input, ch, afterFade, input.getNumSamples(), reference), -300.0) << ch;
    }

    bypass->setValueNotifyingHost (0.0f);
    output = input;
    play (output);
    EXPECT_GT (differenceDb (output, input, 0, afterFade, input.getNumSamples(), reference), -20.0) << "the bands are back";
}

// Switching the bypass under a 1 kHz sine with the mids cut hard: no click either way.
TEST_P (MixingHost, BypassSwitchesWithoutAClick)
{
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    for (int b = 9; b < 16; ++b)
        set (bandId (b), "-16");

    settle();
    juce::MidiBuffer midi;
    const auto process = [&] (auto& b) { plugin->processBlock (b, midi); };

    for (const float to : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (to);
        const auto r = test::ClickProbe::run (process, [&] { bypass->setValueNotifyingHost (to); });
        EXPECT_LE (r.clickRatio, 2.0);
        EXPECT_GT (std::abs (r.levelChangeDb), 20.0) << "the switch took effect";
    }
}

//==============================================================================
// A session saved before the level, routing and bypass existed: the host hands back a
// state whose plug-in document names only the other 30 parameters, with the other compare
// slot. It loads its values, and the four go back to their defaults.

/** The host's saved state with the plug-in's own document in it replaced by what `change`
    makes of it. In a VST3 state the document leads the component chunk, before the
    wrapper's private section; in an LV2 state it is a string in JUCE's base64 form,
    "<byte count>.<characters>". Empty when the document is not where it is expected. */
juce::MemoryBlock withChangedDocument (const juce::MemoryBlock& hostState, bool lv2,
                                       const std::function<void (juce::XmlElement&)>& change)
{
    const auto changed = [&] (const juce::String& documentText) -> juce::String
    {
        auto document = juce::parseXML (documentText);

        if (document == nullptr)
            return {};

        change (*document);
        return document->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };

    if (lv2)
    {
        const auto text = hostState.toString();
        const auto [start, dot, end] = test::findDocumentLiteral (text);

        if (start < 0)
            return {};

        juce::MemoryBlock document;

        if (! document.fromBase64Encoding (text.substring (start, end)))
            return {};

        const auto newDocument = changed (document.toString());
        const auto newText = text.substring (0, start) + juce::MemoryBlock (newDocument.toRawUTF8(), newDocument.getNumBytesAsUTF8()).toBase64Encoding()
                           + text.substring (end);
        return juce::MemoryBlock (newText.toRawUTF8(), newText.getNumBytesAsUTF8());
    }

    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* element = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock chunk;

    if (element == nullptr || ! chunk.fromBase64Encoding (element->getAllSubText()))
        return {};

    const juce::String closing ("</Pelmoria>");
    const auto chunkText = juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), (int) chunk.getSize());
    const int documentEnd = chunkText.indexOf (closing);

    if (documentEnd < 0)
        return {};

    const auto newDocument = changed (chunkText.substring (0, documentEnd + closing.length()));
    const auto documentBytes = chunkText.substring (0, documentEnd + closing.length()).getNumBytesAsUTF8();
    juce::MemoryBlock newChunk (newDocument.toRawUTF8(), newDocument.getNumBytesAsUTF8());
    newChunk.append (static_cast<const char*> (chunk.getData()) + documentBytes, chunk.getSize() - documentBytes);

    element->deleteAllTextElements();
    element->addTextElement (newChunk.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, result);
    return result;
}

TEST_P (MixingHost, StateFromBeforeTheFourLoadsThemAtTheirDefaults)
{
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    const juce::StringArray four { "output-gain", "auto-gain", "stereo-mode", "bypass" };
    const auto oldState = withChangedDocument (saved, isLv2(), [&] (juce::XmlElement& document)
    {
        const auto setBand = [] (juce::XmlElement& parent, const char* value)
        {
            for (auto* entry : parent.getChildWithTagNameIterator ("PARAM"))
                if (entry->getStringAttribute ("id") == "band-level-05")
                    entry->setAttribute ("value", value);
        };

        const auto dropTheFour = [&] (juce::XmlElement& parent)
        {
            for (const auto& id : four)
                while (auto* entry = parent.getChildByAttribute ("id", id))
                    parent.removeChildElement (entry, true);
        };

        setBand (document, "4.5");
        dropTheFour (document);

        if (auto* other = document.getChildByName ("OTHER_SLOT"))
            dropTheFour (*other);
    });
    ASSERT_GT (oldState.getSize(), 0u) << "the document was found in the host's state";

    set ("output-gain", "-6");
    set ("auto-gain", "1");
    setStereoMode ("Side");

    // An LV2 host's bypass is its own port, which the plug-in follows with every block
    // whatever a state says; a VST3 host's is the plug-in's parameter, which the state sets.
    if (! isLv2())
        plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    settle();
    plugin->setStateInformation (oldState.getData(), (int) oldState.getSize());
    settle();

    auto* band = host::findParameterById (*plugin, bandId (4));
    ASSERT_NE (band, nullptr);
    EXPECT_NEAR (band->getText (band->getValue(), 32).getFloatValue(), 4.5f, 0.01f) << "the old document loaded";

    for (const auto& id : four)
    {
        if (id == "bypass" && isLv2())
            continue;

        auto* p = host::findParameterById (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-4f) << id;
    }
}

//==============================================================================
// With band 13 at +12 dB: an input in the left channel only, or the same in both. Each
// mode changes only the part it acts on; the rest nulls against the input.
struct ModeCase
{
    const char* mode;
    bool sameInBoth;
    bool leftChanges, rightChanges;
};

TEST_P (MixingHost, StereoModesActOnTheirPartOnly)
{
    set (bandId (12), "12");

    for (const auto& c : { ModeCase { "Left", false, true, false }, ModeCase { "Right", false, false, false },
                           ModeCase { "Mid", true, true, true }, ModeCase { "Side", true, false, false },
                           ModeCase { "Mid", false, true, true }, ModeCase { "Stereo", false, true, false } })
    {
        SCOPED_TRACE (juce::String (c.mode) + (c.sameInBoth ? ", L = R" : ", L only"));
        setStereoMode (c.mode);
        settle(); // past the mode's crossfade

        juce::AudioBuffer<float> input (2, 24 * blockSize);
        test::fillNoise (input, 5);

        if (c.sameInBoth)
            input.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
        else
            input.clear (1, 0, input.getNumSamples());

        auto output = input;
        play (output);
        const double reference = test::rms (input, 0, 0, input.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
        {
            const double d = differenceDb (output, input, ch, 0, input.getNumSamples(), reference);

            if (ch == 0 ? c.leftChanges : c.rightChanges)
                EXPECT_GT (d, -20.0) << "channel " << ch << " changes";
            else
                EXPECT_LT (d, -120.0) << "channel " << ch << " nulls";
        }
    }
}

//==============================================================================
// Auto gain: pink noise band-limited to 20 Hz - 20 kHz comes out at the level it went in.
namespace
{
class AutoGainHost : public MixingHost
{
protected:
    /** Output level against input level in dB, pink noise played twice, the second time
        measured. */
    double pinkGainDb()
    {
        constexpr int period = 1 << 15;
        static const juce::AudioBuffer<float> pink = []
        {
            juce::AudioBuffer<float> b (2, period);
            test::fillPinkNoise (b, rate);
            return b;
        }();

        juce::AudioBuffer<float> signal (2, 2 * period);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 2; ++k)
                signal.copyFrom (ch, k * period, pink, ch, 0, period);

        play (signal);

        double in = 0.0, out = 0.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            in += test::rms (pink, ch, 0, period);
            out += test::rms (signal, ch, period, 2 * period);
        }

        return 20.0 * std::log10 (out / in);
    }

    /** The gain once the plug-in has taken in the settings: a change that reaches it on the
        host's audio thread is worked out on its message thread, so let that run (and play)
        until the level stops moving. */
    double settledPinkGainDb()
    {
        double last = pinkGainDb();

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            settle();
            const double now = pinkGainDb();

            if (std::abs (now - last) < 0.01)
                return now;

            last = now;
        }

        return last;
    }

    /** Selects a program and waits until it is in place. A program whose turbo drive is not
        a whole number (27, 181, 275) cannot be confirmed through JUCE's LV2 host, whose
        parameters do not snap to the plug-in's steps as the plug-in does: there the program
        is selected and given time to land. */
    bool selectProgram (int program)
    {
        juce::String error;
        const auto text = juce::String::fromUTF8 (psets::presetDocument (program));

        if (host::selectProgram (*plugin, program, psets::programName (program), text, 3000, error))
            return true;

        const auto document = juce::parseXML (text);
        const auto* drive = document != nullptr ? document->getChildByAttribute ("id", "turbo-drive") : nullptr;

        if (isLv2() && drive != nullptr && drive->getDoubleAttribute ("value") != std::floor (drive->getDoubleAttribute ("value")))
        {
            plugin->setCurrentProgram (host::hostIndexOfProgram (*plugin, program, psets::programName (program)));
            settle();
            return true;
        }

        ADD_FAILURE() << error;
        return false;
    }
};
} // namespace

struct TightCase
{
    const char* name;
    int program; // -1: none
    const char* lows;
    const char* highs;
    const char* allBands; // every band level, or null
};

TEST_P (AutoGainHost, KeepsThePinkNoiseLevelWithinHalfADecibel)
{
    set ("auto-gain", "On");

    for (const auto& c : { TightCase { "tilt up", -1, "-6", "6", nullptr }, TightCase { "tilt down", -1, "6", "-6", nullptr },
                           TightCase { "high-pass program", test::highPassProgram, "0", "0", nullptr },
                           TightCase { "all bands +12", -1, "0", "0", "12" } })
    {
        SCOPED_TRACE (c.name);

        if (c.program >= 0 && ! selectProgram (c.program))
            continue;

        set ("lows", c.lows);
        set ("highs", c.highs);

        if (c.allBands != nullptr)
            for (int b = 0; b < 24; ++b)
                set (bandId (b), c.allBands);

        EXPECT_NEAR (settledPinkGainDb(), 0.0, 0.5);
    }

    // Without auto gain, all bands at +12 are far louder: the check is not empty.
    set ("auto-gain", "Off");
    EXPECT_GT (settledPinkGainDb(), 20.0);
}

// Every factory program through one format (LV2, whose host installs a program's state at
// once), a sample of them through the other.
TEST_P (AutoGainHost, KeepsEveryProgramsPinkNoiseLevelWithinADecibel)
{
    set ("auto-gain", "On");
    set ("turbo-enabled", "Off");
    const int step = isLv2() ? 1 : 37;
    int checked = 0;
    double largest = 0.0;

    // Program 0 last: a fresh instance is on it already, so selecting it first changes nothing.
    for (int k = 1; k <= psets::numPresets; k += step)
    {
        const int program = k % psets::numPresets;
        SCOPED_TRACE (program);

        if (! selectProgram (program))
            continue;

        const double gain = isLv2() ? pinkGainDb() : settledPinkGainDb();
        EXPECT_NEAR (gain, 0.0, 1.0);
        largest = std::max (largest, std::abs (gain));
        ++checked;
    }

    EXPECT_EQ (checked, (psets::numPresets + step - 1) / step) << "every program selected was in place";
    RecordProperty ("largestDeviationDb", juce::String (largest, 3).toStdString());
}

//==============================================================================
// The linear phase mode through the hosts: the latency each format reports is the delay an
// impulse meets, and what the bands leave alone comes out delayed by it to the bit.
namespace
{
class PhaseModeHost : public MixingHost
{
protected:
    /** Linear, with some bands set, taken in (and the latency told) by the plug-in. */
    void goLinear()
    {
        set (bandId (3), "9");
        set (bandId (12), "-12");
        setPhaseMode (true);
        settle();
    }

    void expectDelayed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int channel, int delay)
    {
        for (int i = delay; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i - delay)) << "channel " << channel << " sample " << i;
    }
};
} // namespace

TEST_P (PhaseModeHost, TheReportedLatencyIsTheDelayOfAnImpulse)
{
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    goLinear();
    const int latency = plugin->getLatencySamples();
    EXPECT_GT (latency, 0);
    EXPECT_LE (latency, (int) (0.1 * rate));

    juce::AudioBuffer<float> signal (2, 3 * latency);
    signal.clear();
    signal.setSample (0, 0, 0.5f);
    signal.setSample (1, 0, 0.5f);
    play (signal);
    EXPECT_EQ (test::peakIndex (signal, 0), latency);
    EXPECT_LT (test::largestAsymmetry (signal, 1, latency, latency), 1.0e-6);

    setPhaseMode (false);
    settle();
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST_P (PhaseModeHost, BypassAndUntouchedChannelsNullAgainstTheDelayedInput)
{
    goLinear();
    const int latency = plugin->getLatencySamples();
    juce::AudioBuffer<float> input (2, latency + 16 * blockSize);
    test::fillNoise (input, 9);

    // Left mode: the right channel is the input delayed, to the bit.
    setStereoMode ("Left");
    settle();
    auto output = input;
    play (output);
    expectDelayed (input, output, 1, latency);

    // Bypassed (after its fade): both channels.
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    settle();
    output = input;
    play (output);
    expectDelayed (input, output, 0, latency);
    expectDelayed (input, output, 1, latency);
}

TEST_P (PhaseModeHost, SwitchingTheModeUnderASineDoesNotClick)
{
    set (bandId (14), "6");
    settle();
    juce::MidiBuffer midi;
    const auto process = [&] (auto& b) { plugin->processBlock (b, midi); };

    for (const bool linear : { true, false })
    {
        SCOPED_TRACE (linear);
        test::ClickProbe::warmUp (process, plugin->getLatencySamples());

        // Blocks at about the pace of real time: the kernel for the bands' new setting is
        // designed off the audio thread meanwhile, and the latency told from the message thread.
        const auto r = test::ClickProbe::run (process, [&] { setPhaseMode (linear); }, 24, [] { test::runMessageLoop (10); });
        EXPECT_LE (r.clickRatio, 2.0);
        EXPECT_NEAR (r.levelChangeDb, 0.0, 0.25) << "the same curve, within the FIR's accuracy";

        settle();
        EXPECT_EQ (plugin->getLatencySamples() > 0, linear) << "the host was told";
    }
}

TEST_P (PhaseModeHost, StatesRoundTripTheMode)
{
    goLinear();
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    settle();
    auto* mode = host::findParameterById (*plugin, "phase-mode");
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getValue(), 1.0f);
    EXPECT_GT (plugin->getLatencySamples(), 0);
}

INSTANTIATE_TEST_SUITE_P (Modules, MixingHost, test::bothFormats(), test::formatName);
INSTANTIATE_TEST_SUITE_P (Modules, PhaseModeHost, test::bothFormats(), test::formatName);
INSTANTIATE_TEST_SUITE_P (Modules, AutoGainHost, test::bothFormats(), test::formatName);
