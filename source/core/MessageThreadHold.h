#pragma once

#include <juce_events/juce_events.h>

namespace pelmoria
{
/** Keeps the message thread between messages from another thread, for as long as it lives. */
class MessageThreadHold
{
public:
    MessageThreadHold() = default;
    ~MessageThreadHold();

    /** Off the message thread, waits until the message thread is between messages and
        keeps it there; gives up after a while (a host that blocks its message thread
        while it tears the plug-in down elsewhere must not hang). Returns whether this
        thread may now touch what belongs to the message thread: it is held, it is
        the message thread (or has it locked already), or there is none. */
    bool holdOffMessageThread (int timeoutMs);

private:
    juce::MessageManager::Lock lock;
    bool held = false;
    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
} // namespace pelmoria
