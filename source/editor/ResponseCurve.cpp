#include "ResponseCurve.h"

#include "analysis/BlenderVisualizer.h"
#include "core/dsp/CascadeResponse.h"
#include "core/Processor.h"

namespace pelmoria
{
namespace
{
// The parameters the response depends on: the band levels and the range dials. (An LV2
// host's bypass port, for one, sets the bypass parameter with every block.)
bool shapesResponse (const juce::AudioProcessorParameter* parameter)
{
    return dynamic_cast<const BandLevelParameter*> (parameter) != nullptr
        || dynamic_cast<const TheDialParameter*> (parameter) != nullptr;
}
} // namespace

ResponseCurve::ResponseCurve (Processor& p, BlenderVisualizer& v) : processor (p), visualizer (v)
{
    for (auto* parameter : processor.getParameters())
        if (shapesResponse (parameter))
            parameter->addListener (this);

    refresh();
}

ResponseCurve::~ResponseCurve()
{
    for (auto* parameter : processor.getParameters())
        if (shapesResponse (parameter))
            parameter->removeListener (this);
}

std::vector<float> ResponseCurve::decibelsAt (const Processor& p, const std::vector<double>& frequencies)
{
    const auto gains = p.getFilterBank().getTargetGains();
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
