#include "ResponseCurve.h"

#include "analysis/BlenderVisualizer.h"
#include "core/dsp/CascadeResponse.h"
#include "core/Processor.h"

namespace pelmoria
{
ResponseCurve::ResponseCurve (Processor& p, BlenderVisualizer& v) : processor (p), visualizer (v)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    refresh();
}

ResponseCurve::~ResponseCurve()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

std::vector<float> ResponseCurve::decibelsAt (const Processor& p, const std::vector<double>& frequencies)
{
    std::array<float, Processor::numBands> gains {};

    for (size_t k = 0; k < gains.size(); ++k)
        gains[k] = p.bandGains[k].load();

    const auto decibels = CascadeResponse (p.getSampleRate() > 0.0 ? p.getSampleRate() : 48000.0).decibels (gains, frequencies);
    return { decibels.begin(), decibels.end() };
}

void ResponseCurve::refresh()
{
    dirty.store (false);
    lastSampleRate = processor.getSampleRate();
    visualizer.setResponse (decibelsAt (processor, BlenderVisualizer::responseFrequencies()));
}

void ResponseCurve::poll()
{
    if (dirty.load() || processor.getSampleRate() != lastSampleRate)
        refresh();
}
} // namespace pelmoria
