// Counts heap allocations made while the audio path runs. The replaced global
// operator new counts only while a test has switched counting on for its thread.

#include "ProcessorTestUtils.h"
#include "ProgramLevels.h"
#include "SignalTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool countAllocations = false;
std::atomic<int> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countAllocations)
        allocationCount.fetch_add (1);

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

struct CountAllocations
{
    CountAllocations() { allocationCount = 0; countAllocations = true; }
    ~CountAllocations() { countAllocations = false; }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace pelmoria;
using namespace pelmoria::test;

TEST (AudioThread, ProcessingAndAutomationDoNotAllocate)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 512);
    fillNoise (buffer);
    juce::MidiBuffer midi;
    midi.ensureSize (64);

    std::vector<juce::AudioProcessorParameter*> params;
    for (int i = 0; i < 24; ++i)
        params.push_back (p->getParameterState().getParameter (ids::bandLevel (i)));
    for (const char* id : { "lows", "mids", "highs", "turbo-enabled", "turbo-drive", "the-dial-selector",
                            "output-gain", "auto-gain", "stereo-mode", "bypass", "phase-mode" })
        params.push_back (p->getParameterState().getParameter (id));

    // A blend listening: the input goes to its capture on the counted path too.
    p->getBlendCapture().arm (true);

    // Warm up once, so lazily built framework state is in place.
    p->processBlock (buffer, midi);

    {
        const CountAllocations counting;

        for (int block = 0; block < 50; ++block)
        {
            // Automation arriving on the audio thread between blocks.
            for (size_t i = 0; i < params.size(); ++i)
                params[i]->setValueNotifyingHost ((float) ((block * 7 + (int) i * 3) % 11) / 10.0f);

            // Listening starting, moving from band to band and ending.
            p->setListenBand (block % 10 < 3 ? -1 : (block * 5) % 24);

            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
            p->processBlock (buffer, midi);
        }
    }

    EXPECT_EQ (allocationCount.load(), 0);
    EXPECT_TRUE (p->getVizData().isFrameWaiting()) << "the spectrum feed was fed on the counted path";
    std::vector<float> captured (1024);
    EXPECT_EQ (p->getBlendCapture().pull (captured.data(), 1024), 1024) << "the blend capture was fed on the counted path";
}

TEST (AudioThread, CounterSeesAllocations)
{
    const CountAllocations counting;
    auto* leak = new int (3);
    delete leak;
    EXPECT_GT (allocationCount.load(), 0);
}

// A host may send a program change on its audio thread while a block is processed: it is
// handed to the message thread without parsing or allocating there.
TEST (AudioThread, ProgramChangeOffTheMessageThreadDoesNotAllocate)
{
    auto p = makePrepared();
    int counted = -1;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        buffer.clear();
        p->processBlock (buffer, midi);

        // The change arrives while this thread processes a block.
        const ProgramSwitcher::AudioBlock inBlock { p->getPrograms() };
        const CountAllocations counting;
        p->setCurrentProgram (test::highPassProgram);
        p->setCurrentProgram (test::sweepProgram);
        counted = allocationCount.load();
    });
    audio.join();

    EXPECT_EQ (counted, 0);
    EXPECT_EQ (p->getCurrentProgram(), test::sweepProgram);
}
