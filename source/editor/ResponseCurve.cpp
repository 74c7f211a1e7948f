#include "ResponseCurve.h"

#include "analysis/BlenderVisualizer.h"
#include "core/CascadeResponse.h"
#include "core/Processor.h"

namespace pelmoria
{
ResponseCurve::ResponseCurve (Processor& p, BlenderVisualizer& v) : processor (p), visualizer (v)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    refresh();
    startTimerHz (20);
}

ResponseCurve::~ResponseCurve()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

std::vector<float> ResponseCurve::decibelsAt (const Processor& p, const std::vector<double>& frequencies)
{
    const double rate = p.getSampleRate() > 0.0 ? p.getSampleRate() : 48000.0;
    const CascadeResponse response (rate);
    std::vector<float> decibels (frequencies.size(), 0.0f);

    for (int k = 0; k < Processor::numBands; ++k)
    {
        const float gain = p.bandGains[(size_t) k].load();

        if (gain != 1.0f)
            for (size_t i = 0; i < frequencies.size(); ++i)
                decibels[i] += (float) response.bandDecibels (k, gain, frequencies[i]);
    }

    return decibels;
}

void ResponseCurve::refresh()
{
    dirty.store (false);
    lastSampleRate = processor.getSampleRate();
    visualizer.setResponse (decibelsAt (processor, BlenderVisualizer::responseFrequencies()));
}

void ResponseCurve::timerCallback()
{
    if (dirty.load() || processor.getSampleRate() != lastSampleRate)
        refresh();
}
} // namespace pelmoria
