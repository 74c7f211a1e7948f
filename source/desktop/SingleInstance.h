#pragma once

#include <juce_core/juce_core.h>

namespace pelmoria::desktop
{
/** One running program per user and session: a lock on a file in the runtime folder
    ($XDG_RUNTIME_DIR/pelmoria-desktop.lock), which holds the running one's process ID. A
    later start finds the lock taken and asks the running one to show its window (SIGUSR1)
    instead of adding a second device. The lock goes with the process, however it ends. */
class SingleInstance
{
public:
    SingleInstance() = default;
    ~SingleInstance();

    /** Takes the lock. Returns false, with the running one's process ID (or 0), when
        another process holds it. */
    bool acquire (int& runningProcess);

    static juce::File lockFile();

private:
    int fd = -1;
};
} // namespace pelmoria::desktop
