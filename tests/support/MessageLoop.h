#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (one message, or a wait for one).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace pelmoria::test
{
/** Runs the message loop on this (the message) thread for a while: timers, async
    updates, posted clicks and animations happen as they would in a host. */
inline void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace pelmoria::test
