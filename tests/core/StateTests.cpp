#include "MessageLoop.h"
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pelmoria;
using namespace pelmoria::test;

namespace
{
std::vector<float> allValues (Processor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

void setState (Processor& p, const juce::String& text)
{
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

juce::MemoryBlock saveState (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Runs the message loop on a thread of its own while the test's thread plays the host;
    gives the message thread back to the test's thread when it goes. (The framework's own
    dispatch loop can run only once per process: stopping it stops every timer for good,
    so the thread steps the loop itself.) */
class SteppedMessageThread
{
public:
    SteppedMessageThread()
        : thread ([this]
          {
              mm->setCurrentThreadAsMessageThread();
              running = true;

              while (! stop)
                  if (! juce::dispatchNextMessageOnSystemQueue (true))
                      juce::Thread::sleep (1);
          })
    {
        while (! running)
            std::this_thread::yield();
    }

    ~SteppedMessageThread()
    {
        stop = true;
        thread.join();
        mm->setCurrentThreadAsMessageThread();
    }

private:
    juce::MessageManager* mm = juce::MessageManager::getInstance();
    std::atomic<bool> running { false }, stop { false };
    std::thread thread;
};

void setSomeValues (Processor& p)
{
    for (int i = 0; i < 24; ++i)
        setParameter (p, ids::bandLevel (i), (float) (i % 9) - 4.5f);

    setParameter (p, "lows", 1.25f);
    setParameter (p, "mids", -2.5f);
    setParameter (p, "highs", 5.75f);
    setParameter (p, "turbo-enabled", 1.0f);
    setParameter (p, "turbo-drive", 6.0f);
    setParameter (p, "the-dial-selector", 0.0f);
    setParameter (p, "output-gain", -7.5f);
    setParameter (p, "auto-gain", 1.0f);
    setParameter (p, "stereo-mode", 4.0f);
    setParameter (p, "bypass", 1.0f);
}
} // namespace

TEST (SettingsDocument, FreshInstanceWritesThirtyFiveDefaultsInIdOrder)
{
    Processor p;
    const auto xml = settings::createDocument (p.getParameterState());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Pelmoria"));
    ASSERT_EQ (xml->getNumChildElements(), 35);

    juce::StringArray expected { "auto-gain" };
    for (int i = 0; i < 24; ++i)
        expected.add (ids::bandLevel (i));
    expected.addArray ({ "bypass", "highs", "lows", "mids", "output-gain", "phase-mode", "stereo-mode", "the-dial-selector", "turbo-drive",
                        "turbo-enabled" });

    int i = 0;
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getStringAttribute ("id"), expected[i]);
        EXPECT_EQ (child->getDoubleAttribute ("value"), expected[i] == "the-dial-selector" ? 1.0 : 0.0);
        ++i;
    }
}

struct DocumentCase
{
    const char* name;
    const char* body;
    const char* id;
    float expected;
};

class ApplyingDocuments : public testing::TestWithParam<DocumentCase> {};

TEST_P (ApplyingDocuments, ByTheRules)
{
    const auto& c = GetParam();
    Processor p;
    setParameter (p, "turbo-drive", 3.0f);
    setParameter (p, "band-level-01", 2.0f);

    setState (p, juce::String ("<Pelmoria>") + c.body + "</Pelmoria>");
    EXPECT_NEAR (plainValue (p, c.id), c.expected, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (Settings, ApplyingDocuments, testing::Values (
    DocumentCase { "OneEntrySetsOneBand",      R"(<PARAM id="band-level-03" value="4.5"/>)", "band-level-03", 4.5f },
    DocumentCase { "OthersKeepTheirValues",    R"(<PARAM id="band-level-03" value="4.5"/>)", "band-level-01", 2.0f },
    DocumentCase { "MissingValueIsDefault",    R"(<PARAM id="turbo-drive"/>)", "turbo-drive", 0.0f },
    DocumentCase { "ClampedToRange",           R"(<PARAM id="band-level-05" value="-30"/>)", "band-level-05", -16.0f },
    DocumentCase { "SnappedToStep",            R"(<PARAM id="band-level-05" value="3.14159"/>)", "band-level-05", 3.1f },
    DocumentCase { "NestedEntriesAreInert",    R"(<Parameters><PARAM id="band-level-01" value="5"/></Parameters>)", "band-level-01", 2.0f },
    DocumentCase { "IdsMustBeExact",           R"(<PARAM id="band-level-1" value="5"/>)", "band-level-01", 2.0f },
    DocumentCase { "ElementNamePlaysNoPart",   R"(<WHATEVER id="band-level-02" value="1.5"/>)", "band-level-02", 1.5f },
    DocumentCase { "UnknownEntriesAreIgnored", R"(<PARAM id="future-knob" value="7"/><PARAM id="mids" value="2"/>)", "mids", 2.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SavedState, RoundTripsEveryValueAndTheProgram)
{
    Processor a;
    a.setCurrentProgram (42);
    setSomeValues (a);
    const auto saved = saveState (a);

    Processor b;
    b.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allValues (b), allValues (a));
    EXPECT_EQ (b.getCurrentProgram(), 42);

    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ (b.getFilterBank().getTargetGain ((int) i), a.getFilterBank().getTargetGain ((int) i)) << i;
}

TEST (SavedState, RestoringRebindsAndClearsUndo)
{
    Processor a;
    setSomeValues (a);
    const auto saved = saveState (a);

    Processor b;
    b.getUndoManager().beginNewTransaction();
    b.getParameterState().getParameterAsValue ("mids").setValue (1.0f);
    b.forgetParameterBindings();
    b.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_NE (b.getBandParameter (3), nullptr);
    EXPECT_FALSE (b.getUndoManager().canUndo());
}

TEST (SavedState, MalformedChunksChangeNothing)
{
    Processor p;
    setSomeValues (p);
    p.setCurrentProgram (7);
    setSomeValues (p);
    const auto before = allValues (p);
    const auto goodText = saveState (p).toString();

    const std::vector<juce::String> bad {
        "",
        "not xml at all",
        "<Pelmoria><PARAM id=\"band-level-01\" value=\"3\"/>",                   // truncated
        goodText.substring (0, goodText.length() / 2),
        "<Other><PARAM id=\"band-level-01\" value=\"3\"/></Other>",                // wrong root
        "<Pelmoria><PARAM id=\"band-level-01\" value=\"3\"/><PARAM id=\"mids\" value=\"abc\"/></Pelmoria>",
        "<Pelmoria><PARAM id=\"band-level-01\" value=\"nan\"/></Pelmoria>",
        "<Pelmoria><PARAM id=\"band-level-01\" value=\"1e999\"/></Pelmoria>",
        "<Pelmoria program=\"x\"><PARAM id=\"band-level-01\" value=\"3\"/></Pelmoria>",
        juce::String::repeatedString ("<a>", 100000),
    };

    for (const auto& text : bad)
    {
        setState (p, text);
        EXPECT_EQ (allValues (p), before) << text.substring (0, 80);
        EXPECT_EQ (p.getCurrentProgram(), 7);
    }

    p.setStateInformation (nullptr, 100);
    p.setStateInformation (goodText.toRawUTF8(), 0);
    p.setStateInformation (goodText.toRawUTF8(), -4);

    std::vector<char> huge ((size_t) Processor::maxStateBytes + 10, ' ');
    p.setStateInformation (huge.data(), (int) huge.size());

    const unsigned char invalidUtf8[] { 0x3c, 0xff, 0xfe, 0x80, 0x3e };
    p.setStateInformation (invalidUtf8, (int) sizeof (invalidUtf8));

    EXPECT_EQ (allValues (p), before);
}

// A bounded fuzz run: random bytes and mutations of a good chunk never crash, and a
// chunk either applies as a whole or leaves every value as it was.
TEST (SavedState, FuzzedChunks)
{
    Processor source;
    setSomeValues (source);
    const auto good = saveState (source);

    Processor p;
    juce::Random random (2024);

    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        juce::MemoryBlock chunk;

        if (iteration % 3 == 0)
        {
            chunk.setSize ((size_t) random.nextInt (600));
            random.fillBitsRandomly (chunk.getData(), chunk.getSize());
        }
        else
        {
            chunk = good;
            auto* bytes = static_cast<char*> (chunk.getData());
            const int edits = 1 + random.nextInt (4);

            for (int e = 0; e < edits; ++e)
            {
                const auto at = (size_t) random.nextInt ((int) chunk.getSize());

                switch (random.nextInt (3))
                {
                    case 0:  bytes[at] = (char) random.nextInt (256); break;
                    case 1:  chunk.setSize (at); break;
                    default: bytes[at] = "<>/=\" 0123456789.-e"[random.nextInt (19)]; break;
                }

                if (chunk.getSize() == 0)
                    break;

                bytes = static_cast<char*> (chunk.getData());
            }
        }

        const auto before = allValues (p);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        const auto after = allValues (p);

        if (after != before)
        {
            // It applied: then it must have been a sound document of ours.
            const auto xml = juce::XmlDocument::parse (chunk.toString());
            ASSERT_NE (xml, nullptr) << iteration;
            EXPECT_TRUE (xml->hasTagName ("Pelmoria")) << iteration;
        }
    }
}

// A host calls from its own threads while the message loop runs elsewhere: program
// changes are installed by the message thread, states are applied at once with the
// message thread held off.
TEST (OffMessageThread, ProgramChangeAndStateRestore)
{
    Processor a;
    setSomeValues (a);
    const auto saved = saveState (a);
    Processor b;

    // Program 5 visited and edited, then left for program 6.
    Processor revisited;
    revisited.setCurrentProgram (5);
    const auto editedLevel = plainValue (revisited, "band-level-03") > 0.0f ? plainValue (revisited, "band-level-03") - 2.0f
                                                                            : plainValue (revisited, "band-level-03") + 2.0f;
    setParameter (revisited, "band-level-03", editedLevel);
    revisited.setCurrentProgram (6);

    Processor atFive;
    atFive.setCurrentProgram (5);
    setSomeValues (atFive);
    const auto savedAtFive = saveState (atFive);
    Processor edited;

    auto messageThread = std::make_unique<SteppedMessageThread>();

    // This thread now plays the host.
    b.setCurrentProgram (268);
    EXPECT_EQ (b.getCurrentProgram(), 268);

    // A state taken at once holds the program, though the message thread may not have
    // installed it yet; parameters the program does not name keep their current values.
    {
        const auto atOnce = saveState (b);
        Processor c;
        c.setStateInformation (atOnce.getData(), (int) atOnce.getSize());
        EXPECT_EQ (c.getCurrentProgram(), 268);
        EXPECT_EQ (plainValue (c, "band-level-01"), -16.0f);
        EXPECT_EQ (plainValue (c, "band-level-16"), -1.0f);
        EXPECT_EQ (plainValue (c, "the-dial-selector"), 1.0f);
    }

    // Returning to a program brings back the edits made there, in the state taken at once too.
    {
        revisited.setCurrentProgram (5);
        const auto atOnce = saveState (revisited);
        Processor c;
        c.setStateInformation (atOnce.getData(), (int) atOnce.getSize());
        EXPECT_NEAR (plainValue (c, "band-level-03"), editedLevel, 1e-5f);
    }

    for (int i = 0; i < 200 && plainValue (b, "band-level-16") == 0.0f; ++i)
        juce::Thread::sleep (5);

    EXPECT_EQ (plainValue (b, "band-level-16"), -1.0f) << "installed by the message thread";

    b.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allValues (b), allValues (a));

    // A state loaded right after a program change is newer than it: the message thread
    // must not install the program over it later.
    edited.setCurrentProgram (0);
    edited.setCurrentProgram (5);
    edited.setStateInformation (savedAtFive.getData(), (int) savedAtFive.getSize());
    juce::Thread::sleep (150);
    EXPECT_EQ (edited.getCurrentProgram(), 5);
    EXPECT_EQ (allValues (edited), allValues (atFive));

    messageThread.reset();
}

// A host may create and destroy the plug-in on its own thread while the message thread
// is writing host-set values into the parameter tree and its undo history: destruction
// waits until the message thread is between messages and keeps it there.
TEST (OffMessageThread, DestroyedWhileTheMessageThreadWritesTheTree)
{
    // Makes each write into the tree take a while, and tells when one has begun.
    struct SlowWrites : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            writing = true;
            juce::Thread::sleep (5);
        }

        std::atomic<bool> writing { false };
    };

    const SteppedMessageThread messageThread;

    for (int round = 0; round < 3; ++round)
    {
        SlowWrites slowWrites;
        auto p = std::make_unique<Processor>();
        p->getParameterState().state.addListener (&slowWrites);

        for (int k = 0; k < 24; ++k)
            setParameter (*p, ids::bandLevel (k), (float) (k % 9) - 4.0f);

        while (! slowWrites.writing)
            std::this_thread::yield();

        p.reset();
    }
}
