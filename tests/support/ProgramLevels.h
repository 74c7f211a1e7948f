#pragma once

#include <array>

namespace pelmoria::test
{
/** The factory programs the tests lean on, by what they do. */
inline constexpr int highPassProgram = 268; // every band of the lows at -16 dB
inline constexpr int sweepProgram = 30;     // a gentle sweep, the editor's first look
inline constexpr int smileProgram = 269;

/** The band levels a factory program leaves, as the parameters' range (±16 dB) clamps them,
    written out here from the preset files so that host-side tests do not take the plug-in's
    word for them. */
struct ProgramLevels
{
    int program;
    std::array<float, 24> levels;
};

/** A steep high-pass (its file asks for down to -30 dB). */
inline const ProgramLevels highPass { highPassProgram, { -16, -16, -16, -16, -16, -16, -16, -16, -15, -13, -11, -9,
                                                         -7, -5, -3, -1, 0, 0, 0, 0, 0, 0, 0, 0 } };

/** A gentle sweep, written in an older layout (nested entries the plug-in ignores). */
inline const ProgramLevels sweep { sweepProgram, { -2.8f, -2.1f, -1.3f, -1.0f, -0.5f, -0.2f, 0.4f, 1.1f, 1.6f, 2.0f, 2.5f, 3.0f,
                                                   3.5f, 3.2f, 3.3f, 2.6f, 2.0f, 1.4f, 0.7f, 0.8f, 0.1f, -0.2f, -0.7f, -1.4f } };

/** A smile curve. */
inline const ProgramLevels smile { smileProgram, { 5.0f, 4.9f, 4.8f, 4.5f, 3.9f, 2.9f, 1.8f, 0.9f, 0.3f, 0.0f, -0.2f, -0.6f,
                                                   -0.9f, -1.0f, -0.9f, -0.6f, -0.2f, 0.2f, 0.6f, 1.4f, 2.6f, 3.7f, 4.4f, 4.7f } };
} // namespace pelmoria::test
