/*
 * Runs the device on a PipeWire thread loop. start creates the loop, a context and two idle
 * timers, connects under the loop lock and only then starts the loop thread, where every later
 * event runs. Impl holds one connection's objects (core, registry, the "default" metadata, a
 * capture sink stream and a triggered playback stream) and flags: lost lets the retry timer tear
 * the connection down and make it again, and managerGone lets the renew timer remake only the
 * streams. On the data thread each capture cycle triggers the playback cycle, which takes one
 * buffer from each stream, runs the engine and queues both back. The default sink is set when the
 * core sync after binding the metadata completes, and stop restores it before disconnecting.
 */
#include "PipeWireDevice.h"

#include "AudioEngine.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <utility>

namespace pelmoria::desktop
{
namespace
{
constexpr const char* deviceName = "pelmoria";
constexpr const char* defaultSinkKey = "default.configured.audio.sink";
// The JSON written as the default sink; isOurs looks for the quoted device name inside such a
// value.
constexpr const char* defaultSinkValue = "{ \"name\": \"pelmoria\" }";
// Both delays are given as nanoseconds with zero seconds in armTimer, so each must stay below one
// second.
constexpr long retryNanoseconds = 500'000'000;
constexpr long renewNanoseconds = 100'000'000;
// Upper bound of the single wait in restoreDefault for the server to confirm the restored default.
constexpr int stopWaitSeconds = 1;

void log (const juce::String& line)
{
    std::cerr << "pelmoria-desktop: " << line << std::endl;
}

// Used only in the error text of start: an absolute PIPEWIRE_REMOTE is kept as is, otherwise it is
// joined to the first non-empty runtime folder. For example "pipewire-0" with XDG_RUNTIME_DIR
// "/run/user/1000" gives "/run/user/1000/pipewire-0".
juce::String socketName()
{
    const auto remote = juce::SystemStats::getEnvironmentVariable ("PIPEWIRE_REMOTE", "pipewire-0");

    if (remote.startsWith ("/"))
        return remote;

    for (const char* variable : { "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR" })
        if (const auto dir = juce::SystemStats::getEnvironmentVariable (variable, {}); dir.isNotEmpty())
            return dir + "/" + remote;

    return remote;
}

/** A stereo planar float format; the rate is left to the graph. */
const spa_pod* stereoFormat (spa_pod_builder& builder)
{
    // The rate is left at zero, so the graph chooses it and formatChanged reports the one it
    // settled on.
    spa_audio_info_raw info {};
    info.format = SPA_AUDIO_FORMAT_F32P;
    info.channels = AudioEngine::numChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    return spa_format_audio_raw_build (&builder, SPA_PARAM_EnumFormat, &info);
}

// The quotes are part of the search, so "{ \"name\": \"pelmoria\" }" matches but a value naming
// "pelmoria.output" does not.
bool isOurs (const std::string& value)
{
    return value.find (std::string ("\"") + deviceName + "\"") != std::string::npos;
}
} // namespace

struct PipeWireDevice::Impl
{
    Impl (AudioEngine& e, bool d, Callbacks c) : engine (e), makeDefault (d), callbacks (std::move (c))
    {
        // The process id makes the group unique per running program, so two copies never share a
        // node group or link group.
        group = "pelmoria-desktop-" + std::to_string (::getpid());
    }

    AudioEngine& engine;
    const bool makeDefault;
    Callbacks callbacks;
    std::string group;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    spa_source* retryTimer = nullptr;
    spa_source* renewTimer = nullptr;

    // One connection's objects, made and destroyed on the event thread (or with its lock).
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_metadata* metadata = nullptr;
    // Registry id of the bound metadata, compared in globalRemoved to notice that it went away.
    uint32_t metadataId = SPA_ID_INVALID;
    pw_stream* capture = nullptr;
    pw_stream* playback = nullptr;
    spa_hook coreListener {}, registryListener {}, metadataListener {}, captureListener {}, playbackListener {};
    // Sequence number of the last core sync started; syncDone reacts only to the done event
    // carrying it, and -1 means none yet.
    int pendingSync = -1;
    // Set by syncDone and waited on by restoreDefault.
    bool synced = false;
    // Set when the server connection broke; retry does anything only while it is set, and stop
    // clears it so no reconnection follows.
    bool lost = false;
    // The session manager's "default" metadata went away: the session manager ended, and
    // a new one is to take the device on afresh.
    bool managerGone = false;

    // The default output as the metadata says, the one we replaced, and whether we did.
    std::string configuredDefault, replacedDefault;
    // replacedDefault is recorded only once for the life of the object, so reconnecting never
    // overwrites it with the device's own name.
    bool haveReplaced = false;
    // Cleared on each connect, so the device is made the default again after every reconnection.
    bool madeDefaultHere = false;

    //==============================================================================
    bool connect()
    {
        core = pw_context_connect (context, nullptr, 0);

        if (core == nullptr)
            return false;

        // The event tables are static and shared by every instance; each listener gets this object
        // as its data.
        static const pw_core_events coreEvents = [] {
            pw_core_events events {};
            events.version = PW_VERSION_CORE_EVENTS;
            events.done = [] (void* data, uint32_t id, int seq) { static_cast<Impl*> (data)->syncDone (id, seq); };
            events.error = [] (void* data, uint32_t id, int, int res, const char* message) {
                static_cast<Impl*> (data)->coreError (id, res, message);
            };
            return events;
        }();

        pw_core_add_listener (core, &coreListener, &coreEvents, this);

        static const pw_registry_events registryEvents = [] {
            pw_registry_events events {};
            events.version = PW_VERSION_REGISTRY_EVENTS;
            events.global = [] (void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                static_cast<Impl*> (data)->global (id, type, props);
            };
            events.global_remove = [] (void* data, uint32_t id) { static_cast<Impl*> (data)->globalRemoved (id); };
            return events;
        }();

        registry = pw_core_get_registry (core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener (registry, &registryListener, &registryEvents, this);

        // The flags are reset before the streams are made, so a failure inside createStreams is
        // the only thing that can mark this connection as failed.
        madeDefaultHere = false;
        managerGone = false;
        lost = false;
        return createStreams();
    }

    /** A stream of the device's node group and link group, with its own properties. */
    pw_stream* newStream (const char* description, const char* mediaClass, const char* nodeName, pw_properties* props)
    {
        pw_properties_set (props, PW_KEY_MEDIA_CLASS, mediaClass);
        pw_properties_set (props, PW_KEY_NODE_NAME, nodeName);
        pw_properties_set (props, PW_KEY_NODE_DESCRIPTION, description);
        pw_properties_set (props, PW_KEY_NODE_GROUP, group.c_str());
        pw_properties_set (props, PW_KEY_NODE_LINK_GROUP, group.c_str());
        return pw_stream_new (core, description, props);
    }

    bool createStreams()
    {
        // Only the capture stream reports its format and errors; both streams are given the same
        // format.
        static const pw_stream_events captureEvents = [] {
            pw_stream_events events {};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.param_changed = [] (void* data, uint32_t id, const spa_pod* param) {
                static_cast<Impl*> (data)->formatChanged (id, param);
            };
            events.state_changed = [] (void*, pw_stream_state, pw_stream_state state, const char* error) {
                if (state == PW_STREAM_STATE_ERROR)
                    log (juce::String ("the device failed: ") + (error != nullptr ? error : "unknown error"));
            };
            // The sink's process event drives the whole cycle; playback has no timing of its own.
            events.process = [] (void* data) { static_cast<Impl*> (data)->captureCycle(); };
            return events;
        }();

        static const pw_stream_events playbackEvents = [] {
            pw_stream_events events {};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.process = [] (void* data) { static_cast<Impl*> (data)->playbackCycle(); };
            return events;
        }();

        // An Audio/Sink named by deviceName, so it is listed as an output device that others can
        // play into.
        capture = newStream ("Pelmoria", "Audio/Sink", deviceName,
                             pw_properties_new (PW_KEY_AUDIO_CHANNELS, "2", SPA_KEY_AUDIO_POSITION, "FL,FR", nullptr));
        // Passive: the output device may sleep while nothing plays into Pelmoria.
        playback = newStream ("Pelmoria output", "Stream/Output/Audio", "pelmoria.output",
                              pw_properties_new (PW_KEY_NODE_PASSIVE, "true", PW_KEY_MEDIA_ROLE, "DSP", nullptr));

        // On failure whichever stream was made is left for destroyStreams, called through
        // disconnect by every caller.
        if (capture == nullptr || playback == nullptr)
            return false;

        pw_stream_add_listener (capture, &captureListener, &captureEvents, this);
        pw_stream_add_listener (playback, &playbackListener, &playbackEvents, this);

        // Both formats are built into this one stack buffer; the builder moves past the first, so
        // the second does not overwrite it.
        uint8_t storage[1024];
        auto builder = SPA_POD_BUILDER_INIT (storage, sizeof (storage));
        const spa_pod* captureParams[] = { stereoFormat (builder) };
        const spa_pod* playbackParams[] = { stereoFormat (builder) };
        // RT_PROCESS runs the process events on the data thread, and MAP_BUFFERS maps each buffer
        // so that its data pointers can be read and written directly.
        const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);

        // If the capture stream fails to connect, the playback stream is not connected at all.
        // TRIGGER makes playback run only when captureCycle calls pw_stream_trigger_process.
        return pw_stream_connect (capture, PW_DIRECTION_INPUT, PW_ID_ANY, flags, captureParams, 1) >= 0
            && pw_stream_connect (playback, PW_DIRECTION_OUTPUT, PW_ID_ANY, (pw_stream_flags) (flags | PW_STREAM_FLAG_TRIGGER),
                                  playbackParams, 1) >= 0;
    }

    void destroyStreams()
    {
        // Pointers to the members, so each one is also set back to null.
        for (auto* stream : { &capture, &playback })
        {
            if (*stream != nullptr)
                pw_stream_destroy (*stream);

            *stream = nullptr;
        }
    }

    void disconnect()
    {
        destroyStreams();

        // The streams, metadata and registry are made from the core, so they are taken down before
        // the core is disconnected.
        if (metadata != nullptr)
        {
            spa_hook_remove (&metadataListener);
            pw_proxy_destroy ((pw_proxy*) metadata);
            metadata = nullptr;
            metadataId = SPA_ID_INVALID;
        }

        if (registry != nullptr)
        {
            spa_hook_remove (&registryListener);
            pw_proxy_destroy ((pw_proxy*) registry);
            registry = nullptr;
        }

        if (core != nullptr)
        {
            spa_hook_remove (&coreListener);
            pw_core_disconnect (core);
            core = nullptr;
        }
    }

    //==============================================================================
    void coreError (uint32_t id, int res, const char* message)
    {
        // Only EPIPE on the core means the connection is gone; other core errors are logged, and
        // errors about other objects are ignored.
        if (id != PW_ID_CORE || res != -EPIPE)
        {
            if (id == PW_ID_CORE)
                log (juce::String ("PipeWire: ") + (message != nullptr ? message : "error"));

            return;
        }

        // The server went away. The connection is taken down outside its own callback, and
        // the first attempt to connect again waits a little: a server that is stopping may
        // still accept a connection for a moment.
        if (! lost)
            log (juce::String ("PipeWire went away (") + (message != nullptr ? message : "disconnected") + "); waiting for it to come back");

        lost = true;
        // Reconnecting happens in retry, from the timer, and not inside this callback.
        armTimer (retryTimer, retryNanoseconds);
    }

    void armTimer (spa_source* timer, long nanoseconds)
    {
        // A one-shot relative timer: no interval is given and the time is not absolute.
        timespec value { 0, nanoseconds };
        pw_loop_update_timer (pw_thread_loop_get_loop (loop), timer, &value, nullptr, false);
    }

    // Runs on the loop thread from the retry timer. The dead connection is removed first; if
    // connecting again fails, its half-made objects are removed too, lost is set again and the
    // timer is re-armed, so attempts repeat every half second until one succeeds or stop clears
    // lost.
    void retry()
    {
        if (! lost)
            return;

        disconnect();

        if (connect())
            log ("PipeWire is back; the Pelmoria device is there again");
        else
        {
            disconnect();
            lost = true;
            armTimer (retryTimer, retryNanoseconds);
        }
    }

    void global (uint32_t id, const char* type, const spa_dict* props)
    {
        // Binds only the first metadata object named "default"; others are ignored while one is
        // bound.
        if (metadata != nullptr || std::strcmp (type, PW_TYPE_INTERFACE_Metadata) != 0)
            return;

        const char* name = props != nullptr ? spa_dict_lookup (props, PW_KEY_METADATA_NAME) : nullptr;

        if (name == nullptr || std::strcmp (name, "default") != 0)
            return;

        static const pw_metadata_events metadataEvents = [] {
            pw_metadata_events events {};
            events.version = PW_VERSION_METADATA_EVENTS;
            events.property = [] (void* data, uint32_t subject, const char* key, const char*, const char* value) {
                return static_cast<Impl*> (data)->property (subject, key, value);
            };
            return events;
        }();

        // A session manager started after the one that ended: it links nodes it finds as they
        // appear, but one that was configured by its predecessor may wait long for it (an
        // idle sink, with WirePlumber 0.4), so the device appears to it anew.
        if (std::exchange (managerGone, false))
            armTimer (renewTimer, renewNanoseconds);

        // The listener is added right after binding and before the sync, so the properties the
        // server sends are all seen before the done event.
        metadata = (pw_metadata*) pw_registry_bind (registry, id, type, PW_VERSION_METADATA, 0);
        metadataId = id;
        pw_metadata_add_listener (metadata, &metadataListener, &metadataEvents, this);
        // Once the server has answered, every property the metadata holds has arrived.
        pendingSync = pw_core_sync (core, PW_ID_CORE, 0);
    }

    void globalRemoved (uint32_t id)
    {
        // Only the bound metadata's removal counts; managerGone then makes the next "default"
        // metadata arm the renew timer.
        if (metadata != nullptr && id == metadataId)
        {
            spa_hook_remove (&metadataListener);
            pw_proxy_destroy ((pw_proxy*) metadata);
            metadata = nullptr;
            metadataId = SPA_ID_INVALID;
            managerGone = true;
        }
    }

    void renew()
    {
        // Nothing to renew while the whole connection is to be made again, because retry makes the
        // streams as well.
        if (lost || core == nullptr)
            return;

        // Destroying and making the streams again presents the device to the new session manager
        // as a new node.
        destroyStreams();

        if (createStreams())
            log ("the session manager started again; the Pelmoria device is added anew");
        else
        {
            // As when the server goes away: the whole connection is made again.
            lost = true;
            armTimer (retryTimer, retryNanoseconds);
        }
    }

    int property (uint32_t subject, const char* key, const char* value)
    {
        // A null key clears every property, and a null value removes the key, so both leave
        // configuredDefault empty.
        if (subject == PW_ID_CORE && (key == nullptr || std::strcmp (key, defaultSinkKey) == 0))
            configuredDefault = value != nullptr && key != nullptr ? value : "";

        return 0;
    }

    void syncDone (uint32_t id, int seq)
    {
        // Done events of any other sync are ignored.
        if (id != PW_ID_CORE || seq != pendingSync)
            return;

        synced = true;
        // Wakes restoreDefault if it is waiting in pw_thread_loop_timed_wait.
        pw_thread_loop_signal (loop, false);

        if (makeDefault && ! madeDefaultHere && metadata != nullptr)
        {
            if (! haveReplaced)
            {
                // If the default already names this device, nothing is kept, and restoreDefault
                // then removes the key instead of writing a value back.
                replacedDefault = isOurs (configuredDefault) ? "" : configuredDefault;
                haveReplaced = true;
            }

            pw_metadata_set_property (metadata, PW_ID_CORE, defaultSinkKey, "Spa:String:JSON", defaultSinkValue);
            madeDefaultHere = true;
        }
    }

    /** Gives the default back, if it is still ours, and waits for the server to take it. */
    void restoreDefault()
    {
        // Nothing is given back when the device never became the default here, the connection is
        // gone, or the user has since chosen another default.
        if (! madeDefaultHere || metadata == nullptr || lost || ! isOurs (configuredDefault))
            return;

        // An empty replacedDefault means there was no other default to restore, so the key is
        // deleted.
        if (replacedDefault.empty())
            pw_metadata_set_property (metadata, PW_ID_CORE, defaultSinkKey, nullptr, nullptr);
        else
            pw_metadata_set_property (metadata, PW_ID_CORE, defaultSinkKey, "Spa:String:JSON", replacedDefault.c_str());

        synced = false;
        // Called from stop with the loop lock held; pw_thread_loop_timed_wait releases the lock
        // while waiting, so the loop thread can deliver the done event. A nonzero result ends the
        // wait after stopWaitSeconds.
        pendingSync = pw_core_sync (core, PW_ID_CORE, pendingSync);

        while (! synced && ! lost)
            if (pw_thread_loop_timed_wait (loop, stopWaitSeconds) != 0)
                break;
    }

    void formatChanged (uint32_t id, const spa_pod* param)
    {
        spa_audio_info_raw info {};

        // Params other than the format, formats that fail to parse, and a zero rate are ignored.
        if (id != SPA_PARAM_Format || param == nullptr || spa_format_audio_raw_parse (param, &info) < 0 || info.rate == 0)
            return;

        if (callbacks.formatChanged != nullptr)
            callbacks.formatChanged ((double) info.rate);
    }

    //==============================================================================
    // The data thread.
    void captureCycle() noexcept
    {
        // Runs the playback stream's process in this same cycle; the buffers the sink received are
        // read there.
        if (pw_stream_trigger_process (playback) < 0)
        {
            // The output is not running: what arrived is dropped.
            while (auto* buffer = pw_stream_dequeue_buffer (capture))
                pw_stream_queue_buffer (capture, buffer);
        }
    }

    void playbackCycle() noexcept
    {
        // Either buffer may be missing; the capture buffer is held until the engine has read from
        // it and is queued back at the end.
        auto* in = pw_stream_dequeue_buffer (capture);
        auto* out = pw_stream_dequeue_buffer (playback);

        if (out != nullptr)
        {
            auto* outBuffer = out->buffer;
            const float* inputs[AudioEngine::numChannels] {};
            float* outputs[AudioEngine::numChannels] {};
            // Starts from the frames the server asked for, or the first plane's full capacity when
            // it asked for none; for example a maxsize of 4096 bytes gives 1024 frames.
            uint32_t frames = out->requested > 0 ? (uint32_t) out->requested : outBuffer->datas[0].maxsize / sizeof (float);
            // Complete only with both channels present in both buffers; otherwise playback is
            // filled with silence below.
            bool complete = outBuffer->n_datas >= AudioEngine::numChannels
                         && in != nullptr && in->buffer->n_datas >= AudioEngine::numChannels;

            for (uint32_t channel = 0; complete && channel < AudioEngine::numChannels; ++channel)
            {
                const auto& source = in->buffer->datas[channel];
                const auto& target = outBuffer->datas[channel];
                complete = source.data != nullptr && target.data != nullptr;

                if (complete)
                {
                    // The offset and size are clamped to maxsize so the read never leaves the
                    // buffer. For example, offset 0 and size 2048 bytes with maxsize 4096 give 512
                    // frames, further limited by the output capacity. Each channel sets frames, so
                    // after the loop it holds the last channel's count.
                    const auto offset = SPA_MIN (source.chunk->offset, source.maxsize);
                    const auto size = SPA_MIN (source.chunk->size, source.maxsize - offset);
                    frames = SPA_MIN (size / (uint32_t) sizeof (float), target.maxsize / (uint32_t) sizeof (float));
                    inputs[channel] = (const float*) SPA_PTROFF (source.data, offset, void);
                    outputs[channel] = (float*) target.data;
                }
            }

            // frames is capped to the capacity of every output plane, not just the first two,
            // before anything is written or reported.
            for (uint32_t channel = 0; channel < outBuffer->n_datas; ++channel)
            {
                auto& target = outBuffer->datas[channel];
                frames = SPA_MIN (frames, target.maxsize / (uint32_t) sizeof (float));

                if (! complete && target.data != nullptr)
                    std::memset (target.data, 0, frames * sizeof (float));
            }

            // The engine may still pass the audio through unchanged when it is not prepared or the
            // block is too large.
            if (complete)
                engine.process (inputs, outputs, (int) frames);

            // Every output plane reports the same frame count from offset zero, which tells the
            // server how much of it is valid.
            for (uint32_t channel = 0; channel < outBuffer->n_datas; ++channel)
            {
                auto& chunk = *outBuffer->datas[channel].chunk;
                chunk.offset = 0;
                chunk.stride = sizeof (float);
                chunk.size = frames * (uint32_t) sizeof (float);
            }

            pw_stream_queue_buffer (playback, out);
        }

        if (in != nullptr)
            pw_stream_queue_buffer (capture, in);
    }
};

//==============================================================================
PipeWireDevice::PipeWireDevice (AudioEngine& engine, bool makeDefault, Callbacks callbacks)
    : impl (std::make_unique<Impl> (engine, makeDefault, std::move (callbacks)))
{
}

PipeWireDevice::~PipeWireDevice()
{
    stop();
}

// Every failure path calls stop, so nothing is left behind when an error string is returned.
juce::String PipeWireDevice::start()
{
    pw_init (nullptr, nullptr);
    auto& d = *impl;
    d.loop = pw_thread_loop_new ("pelmoria-pipewire", nullptr);

    if (d.loop != nullptr)
        d.context = pw_context_new (pw_thread_loop_get_loop (d.loop),
                                    pw_properties_new (PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);

    // Also covers a loop that could not be made, since the context is then never created.
    if (d.context == nullptr)
    {
        stop();
        return "PipeWire's client library could not start (" + juce::String (std::strerror (errno)) + ")";
    }

    // The timers are added unarmed; only coreError and renew-related code arms them.
    d.retryTimer = pw_loop_add_timer (pw_thread_loop_get_loop (d.loop),
                                      [] (void* data, uint64_t) { static_cast<Impl*> (data)->retry(); }, &d);
    d.renewTimer = pw_loop_add_timer (pw_thread_loop_get_loop (d.loop),
                                      [] (void* data, uint64_t) { static_cast<Impl*> (data)->renew(); }, &d);

    pw_thread_loop_lock (d.loop);
    const bool connected = d.connect();
    // errno is saved before disconnect, which may change it.
    const int error = errno;

    if (! connected)
        d.disconnect();

    pw_thread_loop_unlock (d.loop);

    if (! connected)
    {
        stop();
        return "PipeWire is not running: no server answered at " + socketName() + " (" + juce::String (std::strerror (error))
             + "). Start PipeWire and its session manager (systemctl --user start pipewire wireplumber) and try again.";
    }

    // The loop thread starts only now, so the events of the first connection are handled there
    // from here on.
    pw_thread_loop_start (d.loop);
    return {};
}

// Safe to call twice: every pointer is cleared at the end, so the destructor after an explicit
// stop finds nothing to do. Order matters: the default is restored while the connection and loop
// thread still run, lost is cleared so no timer reconnects, and the lock is released before the
// loop thread is stopped.
void PipeWireDevice::stop()
{
    auto& d = *impl;

    if (d.loop != nullptr)
    {
        pw_thread_loop_lock (d.loop);
        d.restoreDefault();
        d.lost = false;  // no more reconnecting
        d.disconnect();
        pw_thread_loop_unlock (d.loop);
        pw_thread_loop_stop (d.loop);
    }

    if (d.context != nullptr)
    {
        // The timer sources are removed from the loop before the context and loop are destroyed.
        for (auto* timer : { d.retryTimer, d.renewTimer })
            if (timer != nullptr)
                pw_loop_destroy_source (pw_thread_loop_get_loop (d.loop), timer);

        pw_context_destroy (d.context);
    }

    if (d.loop != nullptr)
        pw_thread_loop_destroy (d.loop);

    d.retryTimer = nullptr;
    d.renewTimer = nullptr;
    d.context = nullptr;
    d.loop = nullptr;
}
} // namespace pelmoria::desktop
