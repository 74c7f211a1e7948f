// The plug-in's reference reader (Blend to Reference) with damaged files: each is read or
// refused with the file's name and the reason, within bounded memory, and a read can be
// cancelled at any point.

#include "DamagedAudio.h"
#include "ScratchFolder.h"
#include "analysis/BlendSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace pelmoria;

namespace
{
using test::ScratchFolder;

// The most address space this process has taken so far (VmPeak), in bytes.
juce::int64 peakAddressSpace()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmPeak:", 0) == 0)
            return juce::String (line.substr (7)).trim().getLargeIntValue() * 1024;

    return 0;
}

// Starts reading one reference and waits until the session has decided: listening (read),
// or failed (refused). A reader that runs on is given up on after a minute, so a hang
// fails the test rather than stalling it.
BlendSession::Status decide (BlendSession& session, const juce::File& file)
{
    session.start (juce::Array<juce::File> { file }, 48000.0);

    for (int waited = 0; waited < 60000 && session.getStatus().stage == BlendSession::Stage::readingReference; waited += 2)
        juce::Thread::sleep (2);

    auto status = session.getStatus();
    session.cancel();
    return status;
}
} // namespace

// Every damaged file of every format is decided, each refusal names the file, and reading
// them all takes no more than a bounded amount of memory (the reader's buffer is sized by
// the channels a file was accepted with, never by its header).
TEST (ReferenceFiles, DamagedFilesAreReadOrRefusedByName)
{
    const ScratchFolder scratch;
    InputCapture capture;
    BlendSession session (capture);
    const auto cases = test::damaged::makeCases (22, 4, 4);
    const auto peakBefore = peakAddressSpace();
    int refused = 0;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto file = scratch.write (juce::String ((int) i) + "-" + cases[i].name + "." + cases[i].extension, cases[i].bytes);
        const auto status = decide (session, file);
        SCOPED_TRACE (file.getFileName());

        ASSERT_NE (status.stage, BlendSession::Stage::readingReference) << "still reading";

        if (status.stage == BlendSession::Stage::failed)
        {
            ++refused;
            EXPECT_TRUE (status.problem.contains (file.getFileName()) || status.problem.contains ("the reference")) << status.problem;
        }
    }

    EXPECT_GT (refused, (int) cases.size() / 2) << "most of these files cannot be read";
    EXPECT_LT (peakAddressSpace() - peakBefore, (juce::int64) 1 << 30) << "reading took more than 1 GB of address space";
}

// What the user reads in the banner: the file and what is wrong with it.
TEST (ReferenceFiles, RefusalsSayWhatIsWrong)
{
    const ScratchFolder scratch;
    InputCapture capture;
    BlendSession session (capture);
    const auto& wav = test::damaged::healthyKinds()[0];

    auto promisesMore = test::damaged::healthyBytes (wav, 3);
    test::damaged::setField (promisesMore, test::damaged::fieldNamed (wav, promisesMore, "data-size"), 0x7fffffff);
    auto cut = test::damaged::healthyBytes (test::damaged::healthyKinds()[2], 3);
    cut.setSize (cut.getSize() / 2);
    auto longFlac = test::damaged::healthyBytes (test::damaged::healthyKinds()[2], 3);
    test::damaged::setField (longFlac, test::damaged::fieldNamed (test::damaged::healthyKinds()[2], longFlac, "total-samples"), (juce::uint64) 1 << 31);
    auto slow = test::damaged::healthyBytes (wav, 3);
    test::damaged::setField (slow, test::damaged::fieldNamed (wav, slow, "fmt-rate"), 4000);

    const std::vector<std::pair<juce::MemoryBlock, const char*>> cases {
        { test::damaged::wavWithChannels (32767), "32767 channels" },
        { test::damaged::flacWithDamagedStreamInfo (3), "1-bit samples" },
        { promisesMore, "cut short" },
        { cut, "reading failed at sample" },
        { longFlac, "ends before the 2147483648 samples" },
        { slow, "sample rate of 4000 Hz" },
        { juce::MemoryBlock ("not audio at all", 16), "not an audio file" },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto file = scratch.write ("reference-" + juce::String ((int) i) + (i == 0 || i == 2 || i == 5 ? ".wav" : ".flac"), cases[i].first);
        const auto status = decide (session, file);
        EXPECT_EQ (status.stage, BlendSession::Stage::failed) << cases[i].second;
        EXPECT_TRUE (status.problem.contains (file.getFileName()) && status.problem.contains (cases[i].second)) << status.problem;
    }
}

// A long reference can be cancelled while it is read; the next blend starts cleanly.
TEST (ReferenceFiles, ReadingCanBeCancelledAtAnyPoint)
{
    const ScratchFolder scratch;
    InputCapture capture;
    BlendSession session (capture);
    auto kind = test::damaged::healthyKinds()[2];
    kind.length = 60 * 48000;
    const auto file = scratch.write ("long.flac", test::damaged::healthyBytes (kind, 4));

    for (const double at : { 0.0, 0.3 })
    {
        session.start (juce::Array<juce::File> { file }, 48000.0);

        while (session.getStatus().stage == BlendSession::Stage::readingReference && session.getStatus().progress < at)
            juce::Thread::sleep (1);

        session.cancel();
        EXPECT_EQ (session.getStatus().stage, BlendSession::Stage::idle) << at;
        EXPECT_FALSE (capture.isArmed()) << at;
    }

    kind.length = 48000;
    const auto shortFile = scratch.write ("short.flac", test::damaged::healthyBytes (kind, 5));
    EXPECT_EQ (decide (session, shortFile).stage, BlendSession::Stage::listening);
}
