/*
 * Hands frames the audio thread has filled to its listeners on the message thread, time-domain
 * first and then as magnitudes, and only then frees the slot for the next frame.
 */
#include "VizData.h"

#include <algorithm>

namespace pelmoria
{
VizData::VizData()
{
    listeners.reserve (4);
    startTimer (timerIntervalMs);
}

VizData::~VizData()
{
    stopTimer();
}

void VizData::addListener (Listener* listener)
{
    // Null listeners and listeners already added are ignored, so each listener is served once per
    // frame.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void VizData::removeListener (Listener* listener)
{
    if (const auto it = std::find (listeners.begin(), listeners.end(), listener); it != listeners.end())
        listeners.erase (it);
}

void VizData::timerCallback()
{
    // If no frame is ready, the tick does nothing.
    if (! nextFFTBlockReady.load (std::memory_order_acquire))
        return;

    // Indexed, so a listener that removes itself while being served ends the walk safely.
    for (size_t i = 0; i < listeners.size(); ++i)
        listeners[i]->prepareVisualization (fftData);

    fft.performFrequencyOnlyForwardTransform (fftData.data());
    // Only the first `fftSize` magnitudes are kept; the upper half is zeroed as listeners expect.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    for (size_t i = 0; i < listeners.size(); ++i)
        listeners[i]->renderVisualization (fftData);

    // The flag is cleared last, so the audio thread cannot overwrite `fftData` while listeners
    // still read it.
    nextFFTBlockReady.store (false, std::memory_order_release);
}
} // namespace pelmoria
