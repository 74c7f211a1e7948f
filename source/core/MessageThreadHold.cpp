/*
 * Tries to lock the message thread from another thread within a time limit, and releases the lock
 * on destruction only if it was taken.
 */
#include "MessageThreadHold.h"

#include <thread>

namespace pelmoria
{
bool MessageThreadHold::holdOffMessageThread (int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return true;

    juce::WaitableEvent attemptOver;
    // Aborts the lock if the attempt has not finished in time, so tryEnter returns false.
    std::thread watchdog ([&]
    {
        if (! attemptOver.wait (timeoutMs))
            lock.abort();
    });

    held = lock.tryEnter();
    attemptOver.signal();
    watchdog.join();
    return held;
}

MessageThreadHold::~MessageThreadHold()
{
    if (held)
        lock.exit();
}
} // namespace pelmoria
