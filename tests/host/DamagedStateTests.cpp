// Damaged saved states handed to the built modules through JUCE's own VST3 and LV2
// hosting: a session file or a host may hand over anything. Nothing may crash, and a
// damaged state changes none of the plug-in's settings.

#include "BuiltModules.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace pelmoria;

namespace
{
using test::lv2Folder;
using test::vst3Bundle;

// The plug-in's band, range, turbo and selector parameters (the output level, auto gain,
// stereo mode and bypass are left out: an LV2 host's bypass port sets the bypass with
// every block).
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioProcessor& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;

    for (int i = 0; i < 24; ++i)
        result.push_back (host::findParameter (plugin, "band-level-" + juce::String (i + 1).paddedLeft ('0', 2)));

    for (const char* id : { "lows", "mids", "highs", "turbo-enabled", "turbo-drive", "the-dial-selector" })
        result.push_back (host::findParameter (plugin, id));

    return result;
}

class DamagedStates : public testing::Test
{
protected:
    void load (const juce::String& pathOrUri)
    {
        host = std::make_unique<host::PluginHost> (juce::StringArray { lv2Folder });
        juce::String error;
        plugin = host->load (pathOrUri, 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);

        parameters = ownParameters (*plugin);

        for (size_t k = 0; k < parameters.size(); ++k)
        {
            ASSERT_NE (parameters[k], nullptr) << k;
            parameters[k]->setValueNotifyingHost (k == 26 ? 1.0f : 0.13f + 0.025f * (float) k);
        }

        process();

        // The host remembers the values it sent, the plug-in snaps them to its steps: take
        // the plug-in's own values as the reference, through one round trip.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        process();
        before = values();
    }

    void process()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* p : parameters)
            v.push_back (p->getValue());
        return v;
    }

    // Loads a host state, lets the plug-in report back, and checks nothing changed.
    void expectUnchangedAfter (const juce::MemoryBlock& hostState, const juce::String& what)
    {
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        process();

        if (values() != before)
        {
            ADD_FAILURE() << "settings changed by " << what;
            ++failures;
        }
    }

    std::unique_ptr<host::PluginHost> host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<float> before;
    int failures = 0;
};
} // namespace

// JUCE's VST3 wrapper ends a component state with its own section:
//   <plug-in document> <int64 0> <private tree> <int64 size of the tree> "JUCEPrivateData"
// and reads the size back from just before the marker.
TEST_F (DamagedStates, Vst3ComponentChunks)
{
    load (vst3Bundle);

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (wrapper, nullptr);
    ASSERT_NE (wrapper->getChildByName ("IComponent"), nullptr);

    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()));

    const juce::String marker ("JUCEPrivateData");
    const auto size = component.getSize();
    ASSERT_GT (size, (size_t) marker.length() + 16);
    const auto* bytes = static_cast<const char*> (component.getData());
    ASSERT_EQ (juce::String (bytes + size - (size_t) marker.length(), (size_t) marker.length()), marker);

    const auto sizeFieldAt = size - (size_t) marker.length() - 8;
    std::uint64_t privateSize = 0;
    std::memcpy (&privateSize, bytes + sizeFieldAt, 8);
    const auto documentEnd = size - (size_t) marker.length() - 16 - (size_t) privateSize;
    ASSERT_LT (documentEnd, size);
    ASSERT_TRUE (juce::String (bytes, documentEnd).trimEnd().endsWith ("</Pelmoria>")) << "the wrapper's part follows the document";

    const auto hostStateWith = [&] (const juce::MemoryBlock& damaged)
    {
        juce::XmlElement copy (*wrapper);
        auto* element = copy.getChildByName ("IComponent");
        element->deleteAllTextElements();
        element->addTextElement (damaged.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (copy, result);
        return result;
    };

    // The untouched chunk loads and changes nothing either: the check is fair.
    expectUnchangedAfter (hostStateWith (component), "the undamaged chunk");

    juce::Random random (20240613);
    int cases = 0;

    // The size field: near the true size, past the chunk, and anything at all.
    std::vector<std::uint64_t> sizes { 0, 1, privateSize - 1, privateSize + 1, privateSize + 8, privateSize + 9,
                                       sizeFieldAt, sizeFieldAt - 8, sizeFieldAt - 7, sizeFieldAt + 1, size, size + 1,
                                       0x7fffffffu, 0x80000000u, 0xffffffffu, 0x100000000ull, 0x7fffffffffffffffull,
                                       0x8000000000000000ull, ~0ull, ~0ull - privateSize, (std::uint64_t) -(std::int64_t) size };

    for (int i = 0; i < 1500; ++i)
        sizes.push_back (i % 2 == 0 ? (std::uint64_t) random.nextInt64()
                                    : (std::uint64_t) random.nextInt ((int) size + 64));

    for (const auto s : sizes)
    {
        auto damaged = component;
        std::memcpy (static_cast<char*> (damaged.getData()) + sizeFieldAt, &s, 8);
        expectUnchangedAfter (hostStateWith (damaged), "size field " + juce::String ((juce::int64) s));
        ++cases;
    }

    // Random bytes anywhere, one to four at a time. In the document they are bytes that
    // cannot be valid UTF-8 amid its ASCII: a printable byte could turn the document into
    // another valid one (a digit into another digit), which a plug-in must accept.
    for (int i = 0; i < 2000; ++i)
    {
        auto damaged = component;
        auto* data = static_cast<unsigned char*> (damaged.getData());
        const int count = 1 + random.nextInt (4);

        for (int k = 0; k < count; ++k)
        {
            const auto at = (size_t) random.nextInt ((int) size);
            data[at] = (unsigned char) (at < documentEnd ? 0x80 + random.nextInt (0x80) : random.nextInt (256));
        }

        expectUnchangedAfter (hostStateWith (damaged), "damaged bytes, case " + juce::String (i));
        ++cases;
    }

    // Every truncation.
    for (size_t length = 0; length < size; ++length)
    {
        juce::MemoryBlock damaged (component.getData(), length);
        expectUnchangedAfter (hostStateWith (damaged), "truncation to " + juce::String ((int) length));
        ++cases;
    }

    EXPECT_GT (cases, 4000);
    EXPECT_EQ (failures, 0);

    // Still alive and still loading good states.
    parameters[3]->setValueNotifyingHost (0.9f);
    process();
    ASSERT_NE (values(), before);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    process();
    EXPECT_EQ (values(), before);
}

// JUCE's LV2 wrapper keeps the document as a string in JUCE's base64 form,
// "<byte count>.<characters>", inside the state the host saves.
TEST_F (DamagedStates, Lv2StateStrings)
{
    load (PELMORIA_TEST_LV2_URI);

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto text = hostState.toString();

    const auto [start, dot, end] = test::findDocumentLiteral (text);

    ASSERT_GT (start, 0) << text;
    ASSERT_GT (end, dot + 16) << text;
    const auto head = text.substring (0, start), count = text.substring (start, dot),
               body = text.substring (dot + 1, end), tail = text.substring (end);

    const auto stateWith = [] (const juce::String& t)
    {
        juce::MemoryBlock block;
        block.append (t.toRawUTF8(), t.getNumBytesAsUTF8());
        return block;
    };

    expectUnchangedAfter (stateWith (text), "the undamaged state");

    int cases = 0;

    // The count: negative, zero, far too large, or not a number.
    const juce::StringArray counts { "-1", "-2147483648", "0", "1", "2147483647", "4294967295",
                                     "18446744073709551615", "99999999999999999999", "",
                                     juce::String (count.getIntValue() * 1000), "x", "1e9" };

    for (const auto& c : counts)
    {
        expectUnchangedAfter (stateWith (head + c + "." + body + tail), "count " + c);
        ++cases;
    }

    // Cut short. (A changed character could spell another valid document: the form has no
    // check sum, so that is the host's business.)
    for (int length = 0; length < body.length(); length += 7)
    {
        expectUnchangedAfter (stateWith (head + count + "." + body.substring (0, length) + tail),
                              "encoding cut to " + juce::String (length));
        ++cases;
    }

    EXPECT_GT (cases, 100);
    EXPECT_EQ (failures, 0);
}
