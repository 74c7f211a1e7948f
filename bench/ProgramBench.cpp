// Program selection and saved state, next to the framework's plain XML parse of the
// same preset document.

#include "BenchRatios.h"

#include "core/Processor.h"
#include "presets/PresetCatalogue.h"

#include <benchmark/benchmark.h>

namespace
{
// Every case selects or parses this program, and cachedSelection alternates it with the next one.
constexpr int program = 268;

// The reference the ratios below divide by: the framework's XML parse of the same preset. The text
// is converted once, outside the loop, so only the parse is timed.
void referenceParse (benchmark::State& state)
{
    const auto text = juce::String::fromUTF8 (pelmoria::psets::presetDocument (program));

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::XmlDocument::parse (text));
}

// First selection: parse, cache and install (a fresh processor each time).
void firstSelection (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Building and destroying the processor are both paused out, so only setCurrentProgram is
        // timed.
        state.PauseTiming();
        auto p = std::make_unique<pelmoria::Processor>();
        state.ResumeTiming();

        // Each iteration has a new processor, so this selection never finds one made by an earlier
        // iteration.
        p->setCurrentProgram (program);

        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}

// Switching between two programs already in the cache.
void cachedSelection (benchmark::State& state)
{
    pelmoria::Processor p;
    // Both programs are selected before timing, so every timed switch finds them cached.
    p.setCurrentProgram (program);
    p.setCurrentProgram (program + 1);
    int next = program;

    for (auto _ : state)
    {
        p.setCurrentProgram (next);
        // Alternating makes each call a real change, never a reselection of the current program.
        next = next == program ? program + 1 : program;
    }
}

void saveState (benchmark::State& state)
{
    pelmoria::Processor p;

    for (auto _ : state)
    {
        // A new block each iteration puts its allocation inside the timed cost.
        juce::MemoryBlock block;
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

void loadState (benchmark::State& state)
{
    // The state is saved once from a separate processor, and each iteration loads the same bytes
    // into p.
    pelmoria::Processor source, p;
    juce::MemoryBlock block;
    source.getStateInformation (block);

    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

BENCHMARK (referenceParse)->Name ("reference_xml_parse_of_preset");
BENCHMARK (firstSelection)->Name ("program/first_selection");
BENCHMARK (cachedSelection)->Name ("program/cached_selection");
BENCHMARK (saveState)->Name ("state/save");
BENCHMARK (loadState)->Name ("state/load");

// These ratios are not headlines, so each is inserted at the front of ratios(). Within this file,
// loadRatio therefore prints first and firstRatio last.
static const pelmoria::bench::RegisterRatio firstRatio { "first program selection / xml parse", "program/first_selection", "reference_xml_parse_of_preset" };
static const pelmoria::bench::RegisterRatio cachedRatio { "cached program selection / xml parse", "program/cached_selection", "reference_xml_parse_of_preset" };
static const pelmoria::bench::RegisterRatio saveRatio { "state save / xml parse", "state/save", "reference_xml_parse_of_preset" };
static const pelmoria::bench::RegisterRatio loadRatio { "state load / xml parse", "state/load", "reference_xml_parse_of_preset" };
