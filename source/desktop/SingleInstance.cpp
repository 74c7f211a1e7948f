/*
 * Keeps one running copy per user by holding an exclusive, non-blocking flock on a lock file and
 * writing this process's ID into it, so that a later start that fails to get the lock can read the
 * holder's ID. The descriptor stays open for the object's lifetime, and the lock is released when
 * the destructor closes it or the process ends.
 */
#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pelmoria::desktop
{
SingleInstance::~SingleInstance()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File SingleInstance::lockFile()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    // Only an absolute path to an existing folder is used; otherwise the file goes in /tmp with
    // the user ID in its name, so each user gets a separate lock.
    if (runtime.startsWith ("/") && juce::File (runtime).isDirectory())
        return juce::File (runtime).getChildFile ("pelmoria-desktop.lock");

    return juce::File ("/tmp").getChildFile ("pelmoria-desktop-" + juce::String ((int) ::getuid()) + ".lock");
}

bool SingleInstance::acquire (int& runningProcess)
{
    runningProcess = 0;
    const auto path = lockFile().getFullPathName();
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return true;  // nowhere to keep a lock: nothing to compare with either

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        char text[32] {};
        const auto length = ::pread (fd, text, sizeof (text) - 1, 0);
        runningProcess = length > 0 ? juce::String (text).getIntValue() : 0;
        ::close (fd);
        fd = -1;
        return false;
    }

    const auto pid = std::to_string (::getpid()) + "\n";

    if (::ftruncate (fd, 0) != 0 || ::pwrite (fd, pid.data(), pid.size(), 0) != (ssize_t) pid.size())
        return true;  // the lock holds all the same; only the ID is missing

    return true;
}
} // namespace pelmoria::desktop
