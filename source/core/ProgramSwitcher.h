#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace pelmoria
{
/** Selects and installs a processor's programs, whichever thread asks.

    A program's settings document is parsed once and its tree kept in the program cache; the
    cached tree itself becomes the parameter state when the program is installed. A program
    change lands before `select` returns, on the calling thread (off the message thread with
    the message thread held between messages), so whatever the caller does next comes after
    it. Only a change that arrives on the audio thread while it processes a block (see
    `AudioBlock`), or one whose thread cannot hold the message thread in time, waits for the
    message thread's timer; then the last change wins: a parameter set on any thread after
    the request keeps its value when the program lands. */
class ProgramSwitcher : private juce::Timer,
                        private juce::AudioProcessorParameter::Listener
{
public:
    /** The settings text of a program (null if there is none). */
    using DocumentSource = std::function<const char* (int program)>;

    /** Installs a tree as the parameter state (shared, not copied). Message thread. */
    using Installer = std::function<void (const juce::ValueTree& tree)>;

    /** How long a thread waits to hold the message thread for a program change before it
        leaves the change to the timer. */
    static constexpr int programChangeWaitMs = 250;

    ProgramSwitcher (juce::AudioProcessorValueTreeState& state, int numPrograms, DocumentSource documents, Installer install);
    ~ProgramSwitcher() override;

    /** The current program, limited to the program range. Any thread. */
    int getCurrentProgram() const noexcept;

    /** Selects a program (the index is limited to the program range); selecting the
        current one changes nothing. Any thread; on the audio thread inside a block it
        neither waits nor allocates. */
    void select (int index);

    /** Installs a program's document (parsed once, then cached) as the parameter state.
        Message thread, or with it held. */
    void install (int index);

    /** Something newer than a program change still waiting has replaced every value. */
    void discardPending() noexcept { pending.store (-1); }

    /** Whether a program change is waiting for the message thread. */
    bool isPending() const noexcept { return pending.load() >= 0; }

    /** Installs a waiting program change now, with the message thread held; gives up if it
        cannot be held in time. Not the audio thread. */
    void installPendingNow();

    /** Replaces the whole state: under the program lock, a waiting program change is
        dropped, the current program becomes `program` (unless it is negative) and `replace`
        installs the new values. Message thread, or with it held. */
    void replaceState (int program, const std::function<void()>& replace);

    /** The document a saved state holds: the live tree's, or, while a program change still
        waits, the document the program will leave (on the message thread it is installed
        first). Any thread but the audio thread. */
    std::unique_ptr<juce::XmlElement> createStateDocument();

    /** A program's parsed tree if it has been parsed (an invalid tree if not), and how many
        programs have been parsed so far. Any thread but the audio thread: they take the
        program lock. */
    juce::ValueTree getCachedProgram (int index) const;
    size_t getNumCachedPrograms() const;

    /** Marks the calling thread as the audio thread while a block is processed: a program
        change that arrives on it meanwhile is left to the message thread. */
    class AudioBlock
    {
    public:
        explicit AudioBlock (ProgramSwitcher& s) noexcept;
        ~AudioBlock();

    private:
        ProgramSwitcher& switcher;
        JUCE_DECLARE_NON_COPYABLE (AudioBlock)
    };

    /** Whether the calling thread is processing a block right now. */
    bool isAudioThread() const noexcept;

private:
    bool installNow (int index);
    void request (int index) noexcept;
    void installPending();

    void timerCallback() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorValueTreeState& state;
    const int numPrograms;
    const DocumentSource documents;
    const Installer installTree;

    std::unordered_map<int, juce::ValueTree> programCache;
    std::atomic<int> currentProgram { 0 };

    // Guards the program cache and the swapping of the parameter tree against a state being
    // saved on another thread while a program change waits. Never taken on the audio thread.
    mutable std::recursive_mutex programLock;

    // The thread processing a block right now, if any.
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };

    // A program change waiting for the message thread's timer (-1: none).
    std::atomic<int> pending { -1 };

    // Each parameter set since the request, with the value it was set to, by parameter index.
    struct LaterChange
    {
        std::atomic<bool> set { false };
        std::atomic<float> value { 0.0f };
    };

    const int numParameters;
    const std::unique_ptr<LaterChange[]> laterChanges;

    // The thread installing a waiting program; its own parameter sets are the program's.
    std::atomic<juce::Thread::ThreadID> installingThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ProgramSwitcher)
};
} // namespace pelmoria
