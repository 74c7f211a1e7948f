#pragma once

#include "RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace pelmoria
{
/** The long-term average spectrum of a recording, loudness-gated: only passages within
    `gateDecibels` of the recording's loudest passages count, so silence, fades and quiet
    intros do not tilt it. All channels are summed to mid.

    Audio goes in as it comes (any block sizes); frames of 32768 samples (fine enough to
    tell third octaves apart at 20 Hz), Hann-windowed, overlap by half. Each frame's power
    spectrum is kept with the others of the same level (to the decibel; a frame's level is
    that of its quietest quarter), so the gate can be drawn once everything is in. Not for
    the audio thread: it allocates as levels first appear. */
class LongTermSpectrum
{
public:
    static constexpr int fftOrder = 15;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr double gateDecibels = 20.0;

    /** Frames quieter than this (digital silence, dither) are not counted at all. */
    static constexpr double silenceDecibels = -100.0;

    explicit LongTermSpectrum (double sampleRate);

    /** Adds a block of every channel of `buffer`, summed to mid. */
    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Adds mono samples. */
    void add (const float* samples, int numSamples);

    /** Ends a recording: the next samples start a new frame (several files analysed
        together do not share a frame). */
    void endOfRecording() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** Seconds of audio that were loud enough to count at all (above silence). */
    double secondsHeard() const noexcept;

    /** The gated average power spectral density per bin (0 .. frameSize / 2), per Hz (so
        recordings at different rates compare); empty when nothing was loud enough. */
    std::vector<double> gatedDensity() const;

    /** The frequency of bin `k` in Hz. */
    double binFrequency (int k) const noexcept { return k * sampleRate / frameSize; }

private:
    void analyseFrame();

    struct Level
    {
        std::vector<double> power;
        int frames = 0;
    };

    double sampleRate;
    RealFft fft { fftOrder };
    std::vector<float> window, pending, windowed, mid;
    std::vector<double> framePower;
    int pendingCount = 0;
    std::vector<Level> levels; // by level in dB above silenceDecibels
    int framesCounted = 0;
};
} // namespace pelmoria
