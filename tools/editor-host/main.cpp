// pelmoria-editor-host: opens the editors of one or more instances of a VST3 or LV2
// plug-in in real windows, through JUCE's plug-in hosting, and streams a test signal
// through each instance in real time so its meters and animations move as in a DAW.
// Lines on standard input drive it: "close N", "open N", "program N P", "quit".
// It reports what a host sees on standard output: parameter changes and gestures.

#include "PluginHost.h"
#include "presets/PresetCatalogue.h"
#include "toolkit/ArgumentReader.h"
#include "toolkit/TestSignal.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <iostream>
#include <memory>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
 #undef None  // Xlib's macros collide with names used below
 #undef Status
 #undef Bool
#endif

namespace
{
constexpr const char* usage = R"(usage: pelmoria-editor-host --plugin <bundle.vst3 | LV2 URI> [options]

  --plugin P          a .vst3 bundle path or an LV2 plug-in URI
  --lv2-path DIR      also look for LV2 bundles in DIR (repeatable)
  --instances N       open N instances, each in its own window (default 1)
  --signal KIND       music (default), noise, sine:HZ or none
  --program N         select factory program N (0-based, as pelmoria-render) on every instance
  --set ID=VALUE      set a parameter on every instance (repeatable)
  --quit-after S      quit after S seconds (default: run until "quit" or end of input)
  --report            print parameter changes and gestures as the host sees them
  --scale F           open the editors as a host with scale factor F would
)";

// Every instance runs at this rate and block size.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Options
{
    juce::String plugin, signal = "music";
    juce::StringArray lv2Paths, sets;
    int instances = 1, program = -1;
    double quitAfter = 0.0, scale = 1.0;
    bool report = false;
};

/** Streams the signal through one instance on its own thread, block by block in real time. */
class AudioStream : private juce::Thread
{
public:
    AudioStream (juce::AudioPluginInstance& p, pelmoria::toolkit::TestSignal signal, double r, int b)
        : juce::Thread ("audio"), plugin (p), source (std::move (signal)), rate (r), block (b)
    {
        startThread (juce::Thread::Priority::high);
    }

    ~AudioStream() override { stopThread (2000); }

private:
    void run() override
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const double blockMs = 1000.0 * block / rate;
        double next = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            source.fill (buffer);
            plugin.processBlock (buffer, midi);
            midi.clear();

            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0)
                juce::Thread::sleep ((int) wait);
            else
                next = juce::Time::getMillisecondCounterHiRes();
        }
    }

    juce::AudioPluginInstance& plugin;
    pelmoria::toolkit::TestSignal source;
    double rate;
    int block;
};

/** Prints what the host hears from the plug-in. */
class Reporter : public juce::AudioProcessorListener
{
public:
    explicit Reporter (int n) : number (n) {}

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        print ("param " + juce::String (number) + " " + idOf (p, index) + " " + juce::String (value, 4));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        print ("gesture-begin " + juce::String (number) + " " + idOf (p, index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        print ("gesture-end " + juce::String (number) + " " + idOf (p, index));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    static juce::String idOf (juce::AudioProcessor* p, int index)
    {
        // Hosts know parameters by their names (a VST3 parameter's ID is a number).
        if (auto* param = p->getParameters()[index])
            return param->getName (64).replaceCharacter (' ', '_');

        return juce::String (index);
    }

    static void print (const juce::String& line)
    {
        static juce::CriticalSection lock;
        const juce::ScopedLock sl (lock);
        std::cout << line << std::endl;
    }

    int number;
};

#if JUCE_LINUX || JUCE_BSD
// JUCE's LV2 hosting puts a plug-in's window in a component of its own that sits on the
// desktop and is embedded (XEmbed) in the editor's window; that component takes its size
// from its X window's configure events. When an editor changes its size on a busy machine
// the event can be taken before the embedding window has its new size, and the component
// keeps the old size for good, with its inner window, cutting the editor off (JUCE 7.0.5:
// the plug-in's window has the new size, the host's window around it the old one). The
// host gives such a component its X window's real size, as the event would have.
class EmbeddingSync
{
public:
    EmbeddingSync() : display (XOpenDisplay (nullptr)) {}
    ~EmbeddingSync() { if (display != nullptr) XCloseDisplay (display); }

    void run()
    {
        if (display == nullptr)
            return;

        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* embedding = dynamic_cast<juce::XEmbedComponent*> (desktop.getComponent (i));
            auto* peer = embedding != nullptr ? embedding->getPeer() : nullptr;

            if (peer == nullptr)
                continue;

            ::Window root = 0;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;

            if (XGetGeometry (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &root, &x, &y,
                              &width, &height, &border, &depth) == 0)
                continue;

            const auto scale = peer->getPlatformScaleFactor();
            const auto w = juce::roundToInt ((double) width / scale), h = juce::roundToInt ((double) height / scale);

            if (w > 1 && h > 1 && (w != embedding->getWidth() || h != embedding->getHeight()))
                embedding->setSize (w, h);
        }
    }

private:
    Display* display;
};
#endif

class EditorWindow : public juce::DocumentWindow,
                     private juce::Timer
{
public:
    EditorWindow (const juce::String& title, juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setResizable (false, false);
        editorSize = { getWidth(), getHeight() };
        setVisible (true);
    }

    void closeButtonPressed() override { setVisible (false); }

    // On a busy machine the window manager can answer the window's first mapping with a
    // size of its own (128 x 128) after JUCE has sized the window, and JUCE takes it. The
    // window is put back to the editor's size (a few times at most, not to fight a window
    // manager that means it).
    void resized() override
    {
        {
            const juce::ScopedValueSetter<bool> resizing (insideResized, true);
            juce::DocumentWindow::resized();
        }

        if (editorSize.isOrigin() || (getWidth() == editorSize.x && getHeight() == editorSize.y))
            return;

        if (corrections++ < 5)
            juce::MessageManager::callAsync ([self = SafePointer<EditorWindow> (this)]
            {
                if (self != nullptr)
                    self->setSize (self->editorSize.x, self->editorSize.y);
            });
    }

    // The editor changing its own size (the user chose another one) is followed; the window
    // passing its size on to the editor is not a change of the editor's.
    void childBoundsChanged (juce::Component* child) override
    {
        if (! insideResized && child != nullptr && child == getContentComponent())
        {
            editorSize = { child->getWidth(), child->getHeight() };
            corrections = 0;
            syncsLeft = 4;
            startTimer (250);
        }

        juce::DocumentWindow::childBoundsChanged (child);
    }

private:
    // A few looks over the next two seconds, once the size change has settled.
    void timerCallback() override
    {
        startTimer (500);

        if (--syncsLeft <= 0)
            stopTimer();

       #if JUCE_LINUX || JUCE_BSD
        embeddingSync.run();
       #endif
    }

   #if JUCE_LINUX || JUCE_BSD
    EmbeddingSync embeddingSync;
   #endif
    int syncsLeft = 0;

    juce::Point<int> editorSize;
    int corrections = 0;
    bool insideResized = false;
};

struct Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<Reporter> reporter;
    std::unique_ptr<AudioStream> stream;
    std::unique_ptr<EditorWindow> window;
};

// Selects factory program `program` (0-based) as the render tool does, and waits until it
// is in place.
void selectProgram (juce::AudioPluginInstance& plugin, int program)
{
    // How long the plug-in gets to report the program as installed.
    constexpr int timeoutMs = 3000;
    const auto* document = pelmoria::psets::presetDocument (program);
    juce::String error = "the plug-in offers no program " + juce::String (program);

    if (document == nullptr
        || ! pelmoria::host::selectProgram (plugin, program, pelmoria::psets::programName (program), juce::String::fromUTF8 (document),
                                            timeoutMs, error))
        std::cerr << "pelmoria-editor-host: " << error << std::endl;
}

bool parse (const juce::StringArray& arguments, Options& o, juce::String& error)
{
    pelmoria::toolkit::ArgumentReader reader;
    reader.text ("--plugin", o.plugin).list ("--lv2-path", o.lv2Paths).number ("--instances", o.instances)
        .text ("--signal", o.signal).number ("--program", o.program).list ("--set", o.sets).number ("--quit-after", o.quitAfter)
        .number ("--scale", o.scale).flag ("--report", o.report);

    switch (reader.read (arguments, error))
    {
        case pelmoria::toolkit::ArgumentReader::Outcome::help:   error = "help"; return false;
        case pelmoria::toolkit::ArgumentReader::Outcome::failed: return false;
        case pelmoria::toolkit::ArgumentReader::Outcome::read:   break;
    }

    if (o.plugin.isEmpty())
        error = "--plugin is required";
    else if (o.instances < 1 || o.instances > 16)
        error = "--instances must be 1 to 16";
    else if (! (o.scale >= 0.5 && o.scale <= 4.0))
        error = "--scale must be between 0.5 and 4";
    else
        pelmoria::toolkit::TestSignal::make (o.signal, sampleRate, error);

    return error.isEmpty();
}

class EditorHostApp : public juce::JUCEApplicationBase, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "pelmoria-editor-host"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        juce::String error;

        if (! parse (juce::JUCEApplicationBase::getCommandLineParameterArray(), options, error))
        {
            if (error != "help")
                std::cerr << "pelmoria-editor-host: " << error << "\n";

            std::cerr << usage;
            setApplicationReturnValue (error == "help" ? 0 : 2);
            quit();
            return;
        }

        host = std::make_unique<pelmoria::host::PluginHost> (options.lv2Paths);

        for (int n = 1; n <= options.instances; ++n)
        {
            if (! openInstance (n, error))
            {
                std::cerr << "pelmoria-editor-host: " << error << "\n";
                setApplicationReturnValue (1);
                quit();
                return;
            }
        }

        std::cout << "ready" << std::endl;
        readCommands();

        if (options.quitAfter > 0.0)
            juce::Timer::callAfterDelay ((int) (options.quitAfter * 1000.0), [] { juce::JUCEApplicationBase::quit(); });

        startTimer (20);
    }

    void shutdown() override
    {
        stopTimer();
        stopReading = true;

        if (reader.joinable())
            reader.detach();

        for (auto& i : instances)
            close (i);

        for (auto& i : retiring)
            close (*i);

        instances.clear();
        retiring.clear();
        host.reset();
    }

private:
    bool openInstance (int n, juce::String& error)
    {
        Instance instance;
        instance.plugin = host->load (options.plugin, sampleRate, blockSize, error);

        if (instance.plugin == nullptr)
            return false;

        instance.plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance.plugin->prepareToPlay (sampleRate, blockSize);

        if (options.program >= 0)
            selectProgram (*instance.plugin, options.program);

        for (const auto& s : options.sets)
            if (auto* p = pelmoria::host::findParameter (*instance.plugin, s.upToFirstOccurrenceOf ("=", false, false).trim()))
                pelmoria::host::setFromText (*p, s.fromFirstOccurrenceOf ("=", false, false).trim());

        if (options.report)
        {
            instance.reporter = std::make_unique<Reporter> (n);
            instance.plugin->addListener (instance.reporter.get());
        }

        const auto signal = pelmoria::toolkit::TestSignal::make (options.signal, sampleRate, error);
        instance.stream = std::make_unique<AudioStream> (*instance.plugin, *signal, sampleRate, blockSize);

        auto* editor = instance.plugin->createEditorIfNeeded();

        if (editor == nullptr)
        {
            error = "the plug-in has no editor";
            return false;
        }

        if (options.scale != 1.0)
            editor->setScaleFactor ((float) options.scale);

        instance.window = std::make_unique<EditorWindow> ("Pelmoria " + juce::String (n), editor);
        instance.window->setTopLeftPosition (40 + 60 * (n - 1), 30 + 30 * (n - 1));
        std::cout << "editor " << n << " " << editor->getWidth() << "x" << editor->getHeight() << std::endl;

        if ((int) instances.size() < n)
            instances.resize ((size_t) n);

        instances[(size_t) n - 1] = std::move (instance);
        return true;
    }

    // JUCE 7.0.5's XEmbedComponent, which holds a module's editor window inside ours,
    // answers a ConfigureNotify of that window with an asynchronous call on its own `this`.
    // Deleting the editor while such a call is queued (an editor closed right after it
    // opened) makes the call run on freed memory. A closed instance is therefore hidden at
    // once and deleted two messages later, after every call queued before it.
    void retire (int n)
    {
        auto dead = std::make_shared<Instance> (std::move (instances[(size_t) n - 1]));
        instances[(size_t) n - 1] = {};

        if (dead->window != nullptr)
            dead->window->setVisible (false);

        retiring.push_back (dead);

        juce::MessageManager::callAsync ([this, dead, n]
        {
            juce::MessageManager::callAsync ([this, dead, n]
            {
                close (*dead);
                retiring.erase (std::find (retiring.begin(), retiring.end(), dead));
                std::cout << "closed " << n << std::endl;
            });
        });
    }

    static void close (Instance& i)
    {
        i.window.reset();          // the editor goes first, as hosts do
        i.stream.reset();

        if (i.plugin != nullptr && i.reporter != nullptr)
            i.plugin->removeListener (i.reporter.get());

        i.plugin.reset();
        i.reporter.reset();
    }

    void readCommands()
    {
        reader = std::thread ([this]
        {
            std::string line;

            while (! stopReading && std::getline (std::cin, line))
            {
                const juce::ScopedLock sl (commandLock);
                commands.add (juce::String (line));
            }

            const juce::ScopedLock sl (commandLock);
            inputEnded = true;
        });
    }

    void timerCallback() override
    {
        // Selecting a program runs the message loop until the program is in place, and the
        // timer may come round inside it: commands wait until the one before is done.
        if (handlingCommands)
            return;

        const juce::ScopedValueSetter<bool> busy (handlingCommands, true);
        juce::StringArray pending;
        bool ended = false;

        {
            const juce::ScopedLock sl (commandLock);
            pending.swapWith (commands);
            ended = inputEnded;
        }

        for (const auto& c : pending)
        {
            const auto words = juce::StringArray::fromTokens (c, false);
            const int n = words[1].getIntValue();
            const bool valid = n >= 1 && n <= (int) instances.size();

            if (words[0] == "quit")
            {
                quit();
                return;
            }

            if (words[0] == "close" && valid)
            {
                retire (n);
            }
            else if (words[0] == "open" && n >= 1 && n <= 16)
            {
                juce::String error;

                if (valid)
                    retire (n);

                std::cout << (openInstance (n, error) ? "opened " + juce::String (n) : "error " + error) << std::endl;
            }
            else if (words[0] == "program" && valid && instances[(size_t) n - 1].plugin != nullptr)
            {
                selectProgram (*instances[(size_t) n - 1].plugin, words[2].getIntValue());
                std::cout << "program " << n << " " << words[2] << std::endl;
            }
            else if (words[0] == "values" && valid && instances[(size_t) n - 1].plugin != nullptr)
            {
                juce::String line ("values " + juce::String (n));

                for (auto* p : instances[(size_t) n - 1].plugin->getParameters())
                    line << " " << p->getName (32).replaceCharacter (' ', '_') << "=" << p->getCurrentValueAsText();

                std::cout << line << std::endl;
            }
        }

        if (ended && options.quitAfter <= 0.0)
            quit();
    }

    Options options;
    std::unique_ptr<pelmoria::host::PluginHost> host;
    std::vector<Instance> instances;
    std::vector<std::shared_ptr<Instance>> retiring;

    std::thread reader;
    std::atomic<bool> stopReading { false };
    juce::CriticalSection commandLock;
    juce::StringArray commands;
    bool inputEnded = false;
    bool handlingCommands = false;
};
} // namespace

START_JUCE_APPLICATION (EditorHostApp)
