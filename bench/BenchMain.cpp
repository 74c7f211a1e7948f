// Runs the benchmarks and closes with the ratios of each measured case to the
// reference it names, all measured in the same run (with --benchmark_repetitions, each
// case's fastest repetition).

#include "BenchRatios.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                // With repetitions, the fastest run: the one least disturbed by the machine.
                const auto name = run.run_name.str();
                const auto cpu = run.GetAdjustedCPUTime();

                if (const auto known = cpuTimes.find (name); known == cpuTimes.end() || cpu < known->second)
                {
                    cpuTimes[name] = cpu;
                    secondsPerCall[name] = cpu / benchmark::GetTimeUnitMultiplier (run.time_unit);
                }
            }
    }

    std::map<std::string, double> cpuTimes, secondsPerCall;
};
} // namespace

int main (int argc, char** argv)
{
    // Editors remember a user's size under $XDG_CONFIG_HOME: the run keeps its own, never
    // touching the user's.
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("pelmoria-bench-config-" + juce::String (juce::Time::currentTimeMillis()));
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    unsetenv ("GDK_SCALE");
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    for (const auto& s : pelmoria::bench::shares())
        if (const auto m = reporter.secondsPerCall.find (s.measured); m != reporter.secondsPerCall.end())
            std::cout << "share of one core, " << s.label << ": " << 100.0 * m->second * s.perSecond
                      << " % (" << 1000.0 * m->second << " ms per " << s.unit << ")\n";

    // The ratios, last: the headline ratio is the final line.
    for (const auto& r : pelmoria::bench::ratios())
    {
        const auto m = reporter.cpuTimes.find (r.measured);
        const auto ref = reporter.cpuTimes.find (r.reference);

        if (m != reporter.cpuTimes.end() && ref != reporter.cpuTimes.end() && ref->second > 0.0)
            std::cout << "ratio " << r.label << ": " << m->second / ref->second << "\n";
    }

    config.deleteRecursively();
    return 0;
}
