#include "MixingStage.h"

#include <cmath>

namespace pelmoria
{
namespace
{
// What each mode's bands act on, as rows of weights of (left, right).
struct ModeRows
{
    int count;
    float rows[2][2];
};

constexpr ModeRows modeRows[numStereoModes] {
    { 2, { { 1.0f, 0.0f }, { 0.0f, 1.0f } } }, // stereo
    { 1, { { 0.5f, 0.5f }, { 0.0f, 0.0f } } }, // mid
    { 1, { { 0.5f, -0.5f }, { 0.0f, 0.0f } } }, // side
    { 1, { { 1.0f, 0.0f }, { 0.0f, 0.0f } } }, // left
    { 1, { { 0.0f, 1.0f }, { 0.0f, 0.0f } } }, // right
};

float decibelsToGain (float decibels) noexcept
{
    return decibels == 0.0f ? 1.0f : std::pow (10.0f, decibels * 0.05f);
}
} // namespace

void MixingStage::prepare (double sampleRate, int numChannels, int maximumBlockSize, int newLinearLatency)
{
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
    numPreparedChannels = std::max (0, numChannels);
    capacity = juce::jlimit (64, 1 << 16, maximumBlockSize);

    const auto numBuffers = (size_t) (work.size() + fadeOut.size()) + (size_t) numPreparedChannels;
    storage.assign (numBuffers * (size_t) capacity, 0.0f);
    dry.assign ((size_t) numPreparedChannels, nullptr);

    auto* next = storage.data();
    const auto take = [&] { auto* p = next; next += capacity; return p; };

    for (auto& w : work)
        w = take();

    for (auto& f : fadeOut)
        f = take();

    for (auto& d : dry)
        d = take();

    // The linear mode's delay rings, and the delayed input of each chunk.
    linearLatency = std::max (0, newLinearLatency);
    delayPosition = 0;
    const auto numDelayed = linearLatency > 0 ? (size_t) numPreparedChannels : 0;
    delayStorage.assign (numDelayed * (size_t) (linearLatency + capacity), 0.0f);
    delayRings.assign (numDelayed, nullptr);
    delayed.assign (numDelayed, nullptr);

    for (size_t c = 0; c < numDelayed; ++c)
    {
        delayRings[c] = delayStorage.data() + c * (size_t) (linearLatency + capacity);
        delayed[c] = delayRings[c] + linearLatency;
    }

    landOnNextBlock = true;
}

void MixingStage::process (juce::AudioBuffer<float>& buffer, const Settings& settings, Path& path) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), numPreparedChannels);

    if (numSamples <= 0)
        return;

    // Not prepared (or prepared for no channel): the path filters what it can, and the
    // level, the stereo mode and the bypass do nothing.
    if (numChannels <= 0 || capacity <= 0)
    {
        if (settings.inputMeter != nullptr)
            settings.inputMeter->measure (buffer, numSamples);

        path.process (buffer);
        return;
    }

    if (landOnNextBlock)
    {
        // Nothing has been heard since preparing: every setting takes effect at once.
        landOnNextBlock = false;
        currentMode = requestedMode = juce::jlimit (0, numStereoModes - 1, (int) settings.mode);
        incomingMode = -1;
        lastDecibels = settings.outputDecibels;
        gain = gainTarget = decibelsToGain (settings.outputDecibels);
        gainRemaining = 0;
        bypassMix = bypassTarget = settings.bypass ? 1.0f : 0.0f;
        runningLinear = settings.linear && linearLatency > 0;
        phaseSwitch = Switch::none;
        path.startPhaseMode (runningLinear);
    }

    // Only the channels prepared for (and at most 32) go through: a host that sends more
    // gets the others back as it sent them.
    std::array<float*, 32> channels {};
    auto* const* io = buffer.getArrayOfWritePointers();

    for (int pos = 0; pos < numSamples; pos += capacity)
    {
        const int n = std::min (capacity, numSamples - pos);

        for (int c = 0; c < numChannels && c < (int) channels.size(); ++c)
            channels[(size_t) c] = io[c] + pos;

        processChunk (channels.data(), std::min (numChannels, (int) channels.size()), n, settings, path);
    }
}

void MixingStage::processChunk (float* const* io, int numChannels, int numSamples, const Settings& settings, Path& path) noexcept
{
    // Output level: a new target glides there straight in dB from wherever the gain is.
    if (settings.outputDecibels != lastDecibels)
    {
        lastDecibels = settings.outputDecibels;
        gainTarget = decibelsToGain (settings.outputDecibels);
        gainRemaining = fadeLength;
        gainRatio = (float) std::pow ((double) gainTarget / (double) gain, 1.0 / fadeLength);
    }

    bypassTarget = settings.bypass ? 1.0f : 0.0f;
    requestedMode = juce::jlimit (0, numStereoModes - 1, (int) settings.mode);

    // A change of phase mode: out, the path starts over in the new mode, in.
    const bool wantLinear = settings.linear && linearLatency > 0;

    if (phaseSwitch == Switch::none && wantLinear != runningLinear)
    {
        phaseSwitch = Switch::fadingOut;
        switchPosition = 0;
    }

    if (phaseSwitch == Switch::fadingIn)
        fadePhaseSwitch (io, numChannels, numSamples, true);

    // What the path does not act on, delayed as the path delays in the linear mode.
    const float* const* untouched = io;

    if (runningLinear)
    {
        delayInput (io, numChannels, numSamples);
        untouched = delayed.data();
    }

    if (settings.inputMeter != nullptr)
        settings.inputMeter->measure (juce::AudioBuffer<float> (const_cast<float* const*> (untouched), numChannels, numSamples), numSamples);

    const bool keepDry = bypassTarget != 0.0f || bypassMix != 0.0f;

    if (keepDry)
        for (int c = 0; c < numChannels; ++c)
            std::copy (untouched[c], untouched[c] + numSamples, dry[(size_t) c]);

    if (numChannels == 2)
    {
        route (io, untouched, numSamples, path);
    }
    else
    {
        juce::AudioBuffer<float> view (io, numChannels, numSamples);
        path.process (view);
    }

    applyGain (io, numChannels, numSamples);

    if (keepDry)
        applyBypass (io, numChannels, numSamples);

    if (phaseSwitch == Switch::fadingOut)
    {
        fadePhaseSwitch (io, numChannels, numSamples, false);

        if (phaseSwitch == Switch::fadingIn)
        {
            // Silent now: the path and the delay start over in the mode asked for.
            runningLinear = wantLinear;
            path.startPhaseMode (runningLinear);
            std::fill (delayStorage.begin(), delayStorage.end(), 0.0f);
            delayPosition = 0;
        }
    }
}

void MixingStage::fadePhaseSwitch (float* const* io, int numChannels, int numSamples, bool rising) noexcept
{
    // Straight ramps: the output down to silence, then (next chunk on) the input back up.
    const float step = 1.0f / (float) fadeLength;

    for (int i = 0; i < numSamples; ++i)
    {
        const float t = std::min (1.0f, (float) (switchPosition + i + 1) * step);
        const float g = rising ? t : 1.0f - t;

        for (int c = 0; c < numChannels; ++c)
            io[c][i] *= g;
    }

    switchPosition += numSamples;

    if (switchPosition >= fadeLength)
    {
        phaseSwitch = rising ? Switch::none : Switch::fadingIn;
        switchPosition = 0;
    }
}

void MixingStage::delayInput (float* const* io, int numChannels, int numSamples) noexcept
{
    // Each channel's ring holds the last `linearLatency` samples; the chunk takes the
    // oldest out (into its delayed row) and puts its own in their place.
    for (int done = 0; done < numSamples;)
    {
        const int run = std::min (numSamples - done, linearLatency - delayPosition);

        for (int c = 0; c < numChannels && c < (int) delayRings.size(); ++c)
        {
            auto* ring = delayRings[(size_t) c] + delayPosition;
            std::copy (ring, ring + run, delayed[(size_t) c] + done);
            std::copy (io[c] + done, io[c] + done + run, ring);
        }

        done += run;
        delayPosition = (delayPosition + run) % linearLatency;
    }
}

int MixingStage::split (int mode, const float* left, const float* right, float* const* out, int numSamples) noexcept
{
    const auto& m = modeRows[mode];

    for (int r = 0; r < m.count; ++r)
    {
        const float wl = m.rows[r][0], wr = m.rows[r][1];
        auto* o = out[r];

        if (wr == 0.0f && wl == 1.0f)
            std::copy (left, left + numSamples, o);
        else if (wl == 0.0f && wr == 1.0f)
            std::copy (right, right + numSamples, o);
        else
            for (int i = 0; i < numSamples; ++i)
                o[i] = wl * left[i] + wr * right[i];
    }

    return m.count;
}

void MixingStage::rebuild (int mode, const float* left, const float* right, const float* const* processed,
                           float* outLeft, float* outRight, int numSamples) noexcept
{
    // Each sample is read before it is written, so the output may be the input. What the
    // bands changed is added back onto the input as a difference: where they changed
    // nothing, the input comes out to the bit.
    const auto* p = processed[0];

    switch ((StereoMode) mode)
    {
        case StereoMode::stereo:
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = p[i], r = processed[1][i];
                outLeft[i] = l;
                outRight[i] = r;
            }
            break;

        case StereoMode::mid:
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = left[i], r = right[i];
                const float change = p[i] - 0.5f * (l + r);
                outLeft[i] = l + change;
                outRight[i] = r + change;
            }
            break;

        case StereoMode::side:
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = left[i], r = right[i];
                const float change = p[i] - 0.5f * (l - r);
                outLeft[i] = l + change;
                outRight[i] = r - change;
            }
            break;

        case StereoMode::left:
            for (int i = 0; i < numSamples; ++i)
            {
                const float r = right[i];
                outLeft[i] = p[i];
                outRight[i] = r;
            }
            break;

        case StereoMode::right:
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = left[i];
                outLeft[i] = l;
                outRight[i] = p[i];
            }
            break;
    }
}

void MixingStage::startModeFade (int mode, Path& path) noexcept
{
    // The new mode's filter channels follow the old mode's: each starts from the state
    // its signal would have given it, as far as the old mode's signals tell (exactly when
    // the old mode is stereo; else from the old signal's share in the new one).
    const auto& from = modeRows[currentMode];
    const auto& to = modeRows[mode];
    const int first = from.count;

    for (int r = 0; r < to.count; ++r)
    {
        const float vl = to.rows[r][0], vr = to.rows[r][1];

        if (from.count == 2)
        {
            path.mixChannelStates (first + r, 0, vl, 1, vr);
        }
        else
        {
            const float fl = from.rows[0][0], fr = from.rows[0][1];
            const float share = (vl * fl + vr * fr) / (fl * fl + fr * fr);
            path.mixChannelStates (first + r, 0, share, 0, 0.0f);
        }
    }

    incomingMode = mode;
    modeFadePosition = 0;
}

void MixingStage::finishModeFade (Path& path) noexcept
{
    // The new mode moves down to filter channels 0.., where it runs from now on.
    const int first = modeRows[currentMode].count;

    for (int r = 0; r < modeRows[incomingMode].count; ++r)
        path.mixChannelStates (r, first + r, 1.0f, first + r, 0.0f);

    currentMode = incomingMode;
    incomingMode = -1;
}

void MixingStage::route (float* const* io, const float* const* untouched, int numSamples, Path& path) noexcept
{
    if (incomingMode < 0 && requestedMode != currentMode)
        startModeFade (requestedMode, path);

    if (incomingMode < 0 && currentMode == (int) StereoMode::stereo)
    {
        juce::AudioBuffer<float> view (io, 2, numSamples);
        path.process (view);
        return;
    }

    const int numCurrent = split (currentMode, io[0], io[1], work.data(), numSamples);
    const int numIncoming = incomingMode >= 0 ? split (incomingMode, io[0], io[1], work.data() + numCurrent, numSamples) : 0;

    {
        juce::AudioBuffer<float> view (work.data(), numCurrent + numIncoming, numSamples);
        path.process (view);
    }

    if (incomingMode < 0)
    {
        rebuild (currentMode, untouched[0], untouched[1], work.data(), io[0], io[1], numSamples);
        return;
    }

    // Both modes, crossfaded along a straight line.
    rebuild (currentMode, untouched[0], untouched[1], work.data(), fadeOut[0], fadeOut[1], numSamples);
    rebuild (incomingMode, untouched[0], untouched[1], work.data() + numCurrent, io[0], io[1], numSamples);

    const float step = 1.0f / (float) fadeLength;

    for (int i = 0; i < numSamples; ++i)
    {
        const float t = std::min (1.0f, (float) (modeFadePosition + i + 1) * step);

        for (int c = 0; c < 2; ++c)
            io[c][i] = fadeOut[(size_t) c][i] + t * (io[c][i] - fadeOut[(size_t) c][i]);
    }

    modeFadePosition += numSamples;

    if (modeFadePosition >= fadeLength)
        finishModeFade (path);
}

void MixingStage::applyGain (float* const* io, int numChannels, int numSamples) noexcept
{
    if (gainRemaining <= 0)
    {
        if (gain != 1.0f)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (io[c], gain, numSamples);

        return;
    }

    // Straight in dB: the same factor from one sample to the next, landing on the target.
    const int gliding = std::min (gainRemaining, numSamples);
    float g = gain;

    for (int i = 0; i < gliding; ++i)
    {
        g = i + 1 == gainRemaining ? gainTarget : g * gainRatio;

        for (int c = 0; c < numChannels; ++c)
            io[c][i] *= g;
    }

    gain = g;
    gainRemaining -= gliding;

    if (gliding < numSamples && gain != 1.0f)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (io[c] + gliding, gain, numSamples - gliding);
}

void MixingStage::applyBypass (float* const* io, int numChannels, int numSamples) noexcept
{
    if (bypassMix == bypassTarget)
    {
        // Fully bypassed: the input as it came, to the bit.
        if (bypassMix == 1.0f)
            for (int c = 0; c < numChannels; ++c)
                std::copy (dry[(size_t) c], dry[(size_t) c] + numSamples, io[c]);

        return;
    }

    const float step = (bypassTarget > bypassMix ? 1.0f : -1.0f) / (float) fadeLength;
    float mix = bypassMix;

    for (int i = 0; i < numSamples; ++i)
    {
        mix = mix == bypassTarget ? mix : juce::jlimit (0.0f, 1.0f, mix + step);

        if (std::abs (mix - bypassTarget) < 0.5f * std::abs (step))
            mix = bypassTarget;

        for (int c = 0; c < numChannels; ++c)
        {
            const float wet = io[c][i], untouched = dry[(size_t) c][i];
            io[c][i] = mix == 1.0f ? untouched : wet + mix * (untouched - wet);
        }
    }

    bypassMix = mix;
}
} // namespace pelmoria
