// The program switcher on its own: a small processor of plain parameters and four programs,
// program changes asked for from the message thread, a host's worker thread and the audio
// thread inside a block.

#include "MessageLoop.h"

#include "core/ProgramSwitcher.h"
#include "core/SettingsDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pelmoria;

namespace
{
// Program 0 sets a, program 1 sets a, b and the last parameter, program 2 is not XML,
// program 3 is not a settings document.
const char* const programTexts[] {
    R"(<Pelmoria><PARAM id="a" value="1"/></Pelmoria>)",
    R"(<Pelmoria><PARAM id="a" value="2"/><PARAM id="b" value="3"/><PARAM id="last" value="3"/></Pelmoria>)",
    "<Pelmoria><PARAM",
    R"(<Other><PARAM id="a" value="4"/></Other>)",
};

// Parameters a, b and c, more unnamed ones, and "last": more than fit in a machine word.
class SomeParameters : public juce::AudioProcessor
{
public:
    SomeParameters() : state (*this, nullptr, "Pelmoria", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::StringArray ids { "a", "b", "c" };

        for (int i = 0; i < 70; ++i)
            ids.add ("p" + juce::String (i));

        ids.add ("last");
        juce::AudioProcessorValueTreeState::ParameterLayout result;

        for (const auto& id : ids)
            result.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                     juce::NormalisableRange<float> (0.0f, 10.0f, 0.5f), 0.0f));
        return result;
    }

    float value (const char* id) { return state.getRawParameterValue (id)->load(); }

    void set (const char* id, float plain)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    const juce::String getName() const override { return "SomeParameters"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

struct Switching
{
    SomeParameters processor;
    std::atomic<int> installs { 0 };
    std::atomic<juce::Thread::ThreadID> installedOn { nullptr };
    std::atomic<bool> messageThreadHeld { false }; // the message thread, or held by the installer

    std::unique_ptr<ProgramSwitcher> switcher = std::make_unique<ProgramSwitcher> (
        processor.state, 4,
        [] (int program) { return juce::isPositiveAndBelow (program, 4) ? programTexts[program] : nullptr; },
        [this] (const juce::ValueTree& tree)
        {
            // As the plug-in installs: what the program does not name keeps its value.
            auto installed = tree;
            settings::addCurrentValues (processor, installed);
            processor.state.replaceState (installed);
            installedOn = juce::Thread::getCurrentThreadId();
            auto* mm = juce::MessageManager::getInstance();
            messageThreadHeld = mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
            ++installs;
        });
};

// Runs `work` on a thread of its own while this (the message) thread runs its loop.
void onWorkerWithMessagesRunning (const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] { work(); done = true; });

    while (! done)
        pelmoria::test::runMessageLoop (2);

    worker.join();
}

enum class Caller
{
    messageThread,         // the editor, or a host on its message thread
    workerThatRanBlocks,   // a host's thread that has processed audio, between blocks
    audioThreadInBlock,    // the audio thread while it processes a block
    workerWhileBusy        // a host's thread while the message thread does not come round
};

struct WhereCase
{
    const char* name;
    Caller caller;
    bool landsBeforeSelectReturns; // on the calling thread; else later, on the message thread
};

class WhereAChangeLands : public testing::TestWithParam<WhereCase> {};
} // namespace

TEST_P (WhereAChangeLands, AndOnWhichThread)
{
    const auto& c = GetParam();
    Switching s;
    const auto messageThread = juce::Thread::getCurrentThreadId();
    int installsWhenSelectReturned = -1;
    juce::Thread::ThreadID caller = nullptr;

    const auto select = [&]
    {
        caller = juce::Thread::getCurrentThreadId();
        s.switcher->select (1);
        installsWhenSelectReturned = s.installs;
    };

    switch (c.caller)
    {
        case Caller::messageThread:
            select();
            break;

        case Caller::workerThatRanBlocks:
            onWorkerWithMessagesRunning ([&]
            {
                { const ProgramSwitcher::AudioBlock block { *s.switcher }; }
                select();
            });
            break;

        case Caller::audioThreadInBlock:
            onWorkerWithMessagesRunning ([&]
            {
                const ProgramSwitcher::AudioBlock block { *s.switcher };
                select();
            });
            break;

        case Caller::workerWhileBusy:
            std::thread (select).join(); // this thread waits meanwhile
            break;
    }

    EXPECT_EQ (s.switcher->getCurrentProgram(), 1);
    EXPECT_EQ (installsWhenSelectReturned, c.landsBeforeSelectReturns ? 1 : 0);
    EXPECT_EQ (s.switcher->isPending(), ! c.landsBeforeSelectReturns);

    // Either way it lands once, with the message thread held.
    for (int i = 0; i < 500 && s.installs == 0; ++i)
        pelmoria::test::runMessageLoop (10);

    EXPECT_EQ (s.installs.load(), 1);
    EXPECT_EQ (s.installedOn.load(), c.landsBeforeSelectReturns ? caller : messageThread);
    EXPECT_TRUE (s.messageThreadHeld.load());
    EXPECT_FALSE (s.switcher->isPending());
    EXPECT_EQ (s.processor.value ("a"), 2.0f);
    EXPECT_EQ (s.processor.value ("b"), 3.0f);
}

INSTANTIATE_TEST_SUITE_P (ProgramSwitcher, WhereAChangeLands, testing::Values (
    WhereCase { "FromTheMessageThread", Caller::messageThread, true },
    WhereCase { "FromAThreadThatRanBlocks", Caller::workerThatRanBlocks, true },
    WhereCase { "FromTheAudioThreadInABlock", Caller::audioThreadInBlock, false },
    WhereCase { "FromAThreadWhileTheMessageThreadIsBusy", Caller::workerWhileBusy, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ProgramSwitcher, ParsesOnceAndInstallsTheCachedTreeItself)
{
    Switching s;

    struct Case { int asked, current; bool cached, installed; };

    for (const auto& c : { Case { 1, 1, true, true },
                           Case { 2, 2, false, false },    // not XML: nothing kept, nothing installed
                           Case { 3, 3, true, false },     // another root: kept, not installed
                           Case { -5, 0, true, true },     // limited to the range
                           Case { 99, 3, true, false },
                           Case { 1, 1, true, true } })    // from the cache
    {
        SCOPED_TRACE (c.asked);
        const int before = s.installs;
        s.switcher->select (c.asked);
        EXPECT_EQ (s.switcher->getCurrentProgram(), c.current);
        EXPECT_EQ (s.switcher->getCachedProgram (c.current).isValid(), c.cached);
        EXPECT_EQ (s.installs - before, c.installed ? 1 : 0);

        if (c.installed)
        {
            EXPECT_EQ (s.processor.state.state, s.switcher->getCachedProgram (c.current));
        }
    }

    EXPECT_EQ (s.switcher->getNumCachedPrograms(), 3u);

    const int before = s.installs;
    s.switcher->select (1);
    EXPECT_EQ (s.installs, before) << "selecting the current program changes nothing";
}

// A change left to the timer loses to anything newer: a value set after it, or a whole state.
TEST (ProgramSwitcher, AWaitingChangeLosesToWhatComesAfterIt)
{
    struct Case { const char* name; bool replaceState; };

    for (const auto& c : { Case { "a value set after it", false }, Case { "a state replaced after it", true } })
    {
        SCOPED_TRACE (c.name);
        Switching s;

        onWorkerWithMessagesRunning ([&]
        {
            const ProgramSwitcher::AudioBlock block { *s.switcher };
            s.switcher->select (1);
            s.processor.set ("a", 7.0f);
            s.processor.set ("last", 8.0f);
        });

        if (c.replaceState)
            s.switcher->replaceState (0, [&] { s.processor.set ("c", 5.0f); });

        // The timer's turn, however busy the machine.
        for (int i = 0; i < 500 && s.switcher->isPending(); ++i)
            pelmoria::test::runMessageLoop (10);

        pelmoria::test::runMessageLoop (100);
        EXPECT_FALSE (s.switcher->isPending());
        EXPECT_EQ (s.processor.value ("a"), 7.0f);
        EXPECT_EQ (s.processor.value ("last"), 8.0f);
        EXPECT_EQ (s.processor.value ("b"), c.replaceState ? 0.0f : 3.0f);
        EXPECT_EQ (s.switcher->getCurrentProgram(), c.replaceState ? 0 : 1);
    }
}

// A state saved while a change waits holds the program: made from its text off the message
// thread, installed first on it.
TEST (ProgramSwitcher, AStateSavedWhileAChangeWaitsHoldsTheProgram)
{
    for (const bool onMessageThread : { false, true })
    {
        SCOPED_TRACE (onMessageThread ? "on the message thread" : "on a host's thread");
        Switching s;
        s.processor.set ("c", 4.0f);
        std::unique_ptr<juce::XmlElement> document;

        std::thread ([&]
        {
            const ProgramSwitcher::AudioBlock block { *s.switcher };
            s.switcher->select (1);
        }).join();

        if (onMessageThread)
            document = s.switcher->createStateDocument();
        else
            std::thread ([&] { document = s.switcher->createStateDocument(); }).join();

        ASSERT_NE (document, nullptr);
        const auto valueOf = [&] (const char* id) { return document->getChildByAttribute ("id", id)->getDoubleAttribute ("value"); };
        EXPECT_EQ (valueOf ("a"), 2.0);
        EXPECT_EQ (valueOf ("b"), 3.0);
        EXPECT_EQ (valueOf ("c"), 4.0) << "what the program does not name keeps its value";
        EXPECT_EQ (s.installs.load(), onMessageThread ? 1 : 0);
        EXPECT_EQ (s.switcher->isPending(), ! onMessageThread);
    }
}

// A change whose thread gave up waiting for the message thread leaves a message behind; the
// switcher may be gone when the message thread comes to it.
TEST (ProgramSwitcher, AChangeGivenUpOnOutlivesNothing)
{
    Switching s;
    std::thread ([&] { s.switcher->select (1); }).join();
    EXPECT_TRUE (s.switcher->isPending());

    s.switcher.reset();
    pelmoria::test::runMessageLoop (50);
    EXPECT_EQ (s.installs.load(), 0);
}
