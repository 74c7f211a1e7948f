#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace pelmoria::desktop
{
class AudioEngine;

/** The "Pelmoria" output device on PipeWire: a sink node (Audio/Sink, node.name "pelmoria")
    whose audio goes through the engine to a playback stream that the session manager links
    to the default output. Both streams share a node group, so they run in the same graph
    cycle: the sink's cycle triggers the playback stream, which processes what arrived and
    hands it on at once, adding nothing to the quantum. They also share a link group, so the
    session manager never links the output back into the device itself, even while it is
    the default: it follows the default output, or the next best one.

    Everything PipeWire calls back runs on PipeWire's own threads: the events on a thread
    loop, the audio on the data thread. When the server goes away (restarted, or the
    session with it), the device connects again every half second until it is back, with
    the same name. When only the session manager restarts, the device's streams are made
    again, so that the new session manager takes them on as it does new ones. */
class PipeWireDevice
{
public:
    struct Callbacks
    {
        /** The sink's format was settled: its sample rate. PipeWire's event thread. */
        std::function<void (double sampleRate)> formatChanged;
    };

    /** With makeDefault, the device becomes the default output once connected (again after
        each reconnection) and, when it stops, the default it replaced comes back, unless
        the user chose another one meanwhile. */
    PipeWireDevice (AudioEngine& engine, bool makeDefault, Callbacks callbacks);
    ~PipeWireDevice();

    /** Connects and adds the device. Returns an empty string, or what is missing when no
        PipeWire server answers (nothing is left behind then). */
    juce::String start();

    /** Gives the default back where due, removes the device and disconnects. */
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace pelmoria::desktop
