// The turbo stage's aliasing as a host hears it: sines through the built VST3 and LV2
// modules at drives 1, 6 and 11, measured as the energy below 20 kHz that is not at a
// harmonic of the input, relative to the harmonics (support/AliasingMeasure.h). The
// table of each module and rate is printed.

#include "AliasingMeasure.h"
#include "BlockRenderer.h"
#include "BuiltModules.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace pelmoria;

namespace
{
struct Module
{
    const char* name;
    juce::String pathOrUri;
};

using test::lv2Folder;

struct Signal
{
    double hz, dbfs;
};

constexpr Signal signals[] = { { 997.0, -3.0 }, { 997.0, -12.0 }, { 4300.0, -3.0 },
                               { 4300.0, -12.0 }, { 9000.0, -3.0 }, { 9000.0, -12.0 } };
constexpr float drives[] = { 1.0f, 6.0f, 11.0f };

// The limit on every cell of the table.
constexpr double limitDb = -70.0;

class TurboAliasing : public testing::TestWithParam<std::tuple<Module, double>>
{
protected:
    /** Aliasing of one sine through the module with turbo on, after the drive ramp. */
    double aliasing (juce::AudioPluginInstance& plugin, double rate, const Signal& signal, float drive)
    {
        constexpr int blockSize = 512;
        plugin.releaseResources();
        plugin.setPlayConfigDetails (2, 2, rate, blockSize);
        plugin.prepareToPlay (rate, blockSize);
        auto* enabled = host::findParameter (plugin, "turbo-enabled");
        auto* driveParameter = host::findParameter (plugin, "turbo-drive");

        if (enabled == nullptr || driveParameter == nullptr)
            return 0.0;

        host::setPlainValue (*enabled, 1.0f);
        host::setPlainValue (*driveParameter, drive);

        // Half a second for the drive ramp and the filters to settle, then the analysis.
        const int settle = (int) (rate / 2.0);
        const int total = settle + test::aliasingPoints;
        juce::AudioBuffer<float> audio (2, total);
        const double amplitude = std::pow (10.0, signal.dbfs / 20.0);

        for (int i = 0; i < total; ++i)
        {
            const auto v = (float) (amplitude * std::sin (2.0 * M_PI * signal.hz * i / rate));
            audio.setSample (0, i, v);
            audio.setSample (1, i, v);
        }

        host::BlockRenderer renderer (plugin, 2, blockSize);
        renderer.process (audio, 0, total);
        return test::aliasingDb (audio.getReadPointer (0), total, signal.hz, rate);
    }
};
} // namespace

TEST_P (TurboAliasing, StaysBelowTheLimit)
{
    const auto& [module, rate] = GetParam();
    host::PluginHost host (juce::StringArray { lv2Folder });
    juce::String error;
    auto plugin = host.load (module.pathOrUri, rate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::printf ("\nTurbo aliasing, %s at %.1f kHz (dB below the harmonics)\n", module.name, rate / 1000.0);
    std::printf ("| input | drive 1 | drive 6 | drive 11 |\n|---|---|---|---|\n");

    for (const auto& signal : signals)
    {
        std::printf ("| %.0f Hz, %.0f dBFS |", signal.hz, signal.dbfs);

        for (float drive : drives)
        {
            const double db = aliasing (*plugin, rate, signal, drive);
            std::printf (" %.1f dB |", db);
            EXPECT_LE (db, limitDb) << signal.hz << " Hz at " << signal.dbfs << " dBFS, drive " << drive;
        }

        std::printf ("\n");
    }

    std::fflush (stdout);
}

INSTANTIATE_TEST_SUITE_P (Modules, TurboAliasing,
    testing::Combine (testing::Values (Module { "VST3", juce::File (PELMORIA_TEST_VST3_BUNDLE).getFullPathName() },
                                       Module { "LV2", PELMORIA_TEST_LV2_URI }),
                      testing::Values (44100.0, 48000.0, 96000.0)),
    [] (const auto& testInfo)
    {
        return juce::String (std::get<0> (testInfo.param).name).toStdString() + "_"
             + std::to_string ((int) std::get<1> (testInfo.param));
    });
