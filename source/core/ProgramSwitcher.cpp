#include "ProgramSwitcher.h"

#include "core/settings/ParameterIDs.h"
#include "MessageThreadHold.h"
#include "SettingsDocument.h"

namespace pelmoria
{
ProgramSwitcher::ProgramSwitcher (juce::AudioProcessorValueTreeState& s, int programs, DocumentSource source, Installer installer)
    : state (s), numPrograms (programs), documents (std::move (source)), installTree (std::move (installer)),
      numParameters (s.processor.getParameters().size()),
      laterChanges (std::make_unique<LaterChange[]> ((size_t) numParameters))
{
    for (auto* parameter : state.processor.getParameters())
        parameter->addListener (this);

    startTimer (30);
}

ProgramSwitcher::~ProgramSwitcher()
{
    stopTimer();

    for (auto* parameter : state.processor.getParameters())
        parameter->removeListener (this);
}

int ProgramSwitcher::getCurrentProgram() const noexcept
{
    return juce::jlimit (0, numPrograms - 1, currentProgram.load());
}

juce::ValueTree ProgramSwitcher::getCachedProgram (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    const auto found = programCache.find (index);
    return found != programCache.end() ? found->second : juce::ValueTree();
}

size_t ProgramSwitcher::getNumCachedPrograms() const
{
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    return programCache.size();
}

ProgramSwitcher::AudioBlock::AudioBlock (ProgramSwitcher& s) noexcept : switcher (s)
{
    switcher.audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

ProgramSwitcher::AudioBlock::~AudioBlock()
{
    switcher.audioThread.store (nullptr, std::memory_order_relaxed);
}

bool ProgramSwitcher::isAudioThread() const noexcept
{
    return audioThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
}

void ProgramSwitcher::select (int index)
{
    index = juce::jlimit (0, numPrograms - 1, index);

    if (index == currentProgram.load())
        return;

    currentProgram.store (index);

    // The audio thread must never wait: its change is left to the timer, as is the change
    // of a thread that finds the message thread busy for long.
    if (isAudioThread() || ! installNow (index))
        request (index);
}

bool ProgramSwitcher::installNow (int index)
{
    // Off the message thread the parameter tree, its listeners and an open editor's
    // re-binding are touched only while the message thread is held between messages.
    MessageThreadHold hold;

    if (! hold.holdOffMessageThread (programChangeWaitMs))
        return false;

    const std::lock_guard<std::recursive_mutex> lock (programLock);

    // A newer change has come meanwhile: that one counts.
    if (index == currentProgram.load())
    {
        discardPending();
        install (index);
    }

    return true;
}

void ProgramSwitcher::install (int index)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    juce::ValueTree tree;

    if (const auto cached = programCache.find (index); cached != programCache.end())
    {
        tree = cached->second;
    }
    else
    {
        const auto* document = documents != nullptr ? documents (index) : nullptr;

        if (document == nullptr)
            return;

        const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (document));

        if (xml == nullptr)
            return;

        tree = juce::ValueTree::fromXml (*xml);
        programCache[index] = tree;
    }

    if (tree.isValid() && tree.hasType (ids::stateType))
        installTree (tree);
}

void ProgramSwitcher::request (int index) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        laterChanges[(size_t) i].set.store (false);

    pending.store (index);
}

void ProgramSwitcher::parameterValueChanged (int parameterIndex, float newValue)
{
    // Any thread. Only what comes after a request and is not the program's own counts.
    const auto thisThread = juce::Thread::getCurrentThreadId();
    const auto installing = installingThread.load();

    if (installing == thisThread || (pending.load() < 0 && installing == nullptr))
        return;

    if (! juce::isPositiveAndBelow (parameterIndex, numParameters))
        return;

    auto& change = laterChanges[(size_t) parameterIndex];
    change.value.store (newValue);
    change.set.store (true);
}

void ProgramSwitcher::timerCallback()
{
    installPending();
}

void ProgramSwitcher::installPendingNow()
{
    if (! isPending())
        return;

    MessageThreadHold hold;

    if (hold.holdOffMessageThread (programChangeWaitMs))
        installPending();
}

void ProgramSwitcher::installPending()
{
    // Taking the request and installing it are one step for a state being saved on
    // another thread: it sees the request still waiting or the program in place.
    const std::lock_guard<std::recursive_mutex> lock (programLock);

    if (pending.load() < 0)
        return;

    installingThread.store (juce::Thread::getCurrentThreadId());
    const auto index = pending.exchange (-1);

    // Only the newest request counts, and only while it is still the current program.
    if (index >= 0 && index == currentProgram.load())
        install (index);

    // Values set after the request are newer than the program: they stay.
    const auto& parameters = state.processor.getParameters();

    for (int i = 0; i < juce::jmin (numParameters, parameters.size()); ++i)
        if (laterChanges[(size_t) i].set.exchange (false))
            parameters[i]->setValueNotifyingHost (laterChanges[(size_t) i].value.load());

    installingThread.store (nullptr);
}

void ProgramSwitcher::replaceState (int program, const std::function<void()>& replace)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    discardPending();

    if (program >= 0)
        currentProgram.store (juce::jlimit (0, numPrograms - 1, program));

    replace();
}

std::unique_ptr<juce::XmlElement> ProgramSwitcher::createStateDocument()
{
    // Hosts save right after selecting a program, and a program change left to the timer
    // may not be installed yet: the state must hold it all the same. On the message thread
    // it is installed now; elsewhere the document is made from the program's text and the
    // current values, leaving the tree to the message thread.
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    const auto waiting = pending.load();

    if (waiting >= 0 && waiting == currentProgram.load())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            discardPending();
            install (waiting);
        }
        else if (const auto cached = programCache.find (waiting); cached != programCache.end())
        {
            // A program visited before comes back with the edits made then. Its tree is
            // touched only while installed, and if it is installed the live state is it.
            if (cached->second != state.state)
            {
                auto tree = cached->second.createCopy();
                settings::addCurrentValues (state.processor, tree);
                return tree.createXml();
            }
        }
        else if (auto document = settings::createProgramDocument (state.processor, documents != nullptr ? documents (waiting) : nullptr))
        {
            return document;
        }
    }

    return settings::createDocument (state);
}
} // namespace pelmoria
