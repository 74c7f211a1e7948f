// pelmoria-desktop: Pelmoria for everything the desktop plays. It adds an output device named
// "Pelmoria" to PipeWire, plays what it receives through the plug-in's processor to the
// default output, and opens the blender in a window of its own.

#include "AudioEngine.h"
#include "DesktopWindow.h"
#include "PipeWireDevice.h"
#include "SettingsStore.h"
#include "SingleInstance.h"

#include "core/Processor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace
{
constexpr const char* usage = R"(usage: pelmoria-desktop [options]

Adds an output device named "Pelmoria" to PipeWire: what plays into it goes through
Pelmoria to the default output device.

  --no-window        run without the window (headless)
  --background       keep running when the window is closed; with --no-window, start
                     without it (a later start of pelmoria-desktop opens it)
  --make-default     make Pelmoria the default output while it runs, and give the
                     previous default back when it ends
  --settings FILE    the settings file to load at start and keep up to date
                     (default: ~/.config/Pelmoria/desktop.xml)
  --help             this text
)";

constexpr int tickMilliseconds = 100;
// With the 100 ms tick, a save check runs every 20 ticks (2 s) and a forced look every 300 ticks
// (30 s).
constexpr int ticksBetweenSaves = 20;         // a save when something changed
constexpr int ticksBetweenLooks = 300;        // a look for changes nothing reported
constexpr int firstLargestBlock = 2048;

struct Options
{
    bool window = true, background = false, makeDefault = false;
    juce::File settings = pelmoria::desktop::SettingsStore::defaultFile();
};

// Stops at the first bad argument and returns false with the reason in error. "help" travels
// through error as a marker, so the caller can print the usage to stdout and exit with 0. A
// relative --settings path is resolved against the working directory, and a path that names a
// folder is rejected after the loop.
bool parse (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
            error = "help";
        else if (arg == "--no-window")
            options.window = false;
        else if (arg == "--background")
            options.background = true;
        else if (arg == "--make-default")
            options.makeDefault = true;
        else if (arg == "--settings" && i + 1 < args.size() && args[i + 1].isNotEmpty())
            options.settings = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--settings")
            error = "--settings needs a file";
        else
            error = "unknown option " + arg;

        if (error.isNotEmpty())
            return false;
    }

    if (options.settings.isDirectory())
        error = "--settings names a folder: " + options.settings.getFullPathName();

    return error.isEmpty();
}

// These are set only from signal handlers and read by the timer on the message thread, so a
// handler does nothing but a single atomic store.
std::atomic<bool> quitRequested { false };
std::atomic<bool> windowRequested { false };

void installSignalHandlers()
{
    struct sigaction action {};
    sigemptyset (&action.sa_mask);
    // A captureless lambda converts to the plain function pointer that sa_handler needs.
    action.sa_handler = [] (int) { quitRequested.store (true); };

    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);

    action.sa_handler = [] (int) { windowRequested.store (true); };
    sigaction (SIGUSR1, &action, nullptr);
}

void say (const juce::String& line)
{
    std::cout << "pelmoria-desktop: " << line << std::endl;
}

class DesktopApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Pelmoria"; }
    const juce::String getApplicationVersion() override { return PELMORIA_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }  // SingleInstance decides

    void initialise (const juce::String&) override
    {
        juce::String error;

        if (! parse (getCommandLineParameterArray(), options, error))
        {
            if (error != "help")
                std::cerr << "pelmoria-desktop: " << error << "\n";

            (error == "help" ? std::cout : std::cerr) << usage;
            // The exit status is 0 for --help and 2 for a usage error.
            finish (error == "help" ? 0 : 2);
            return;
        }

        int running = 0;

        if (! instance.acquire (running))
        {
            // The ID is 0 when the lock file held no readable number, and then no signal is sent.
            if (running > 0)
                ::kill (running, SIGUSR1);

            say ("Pelmoria is already running (process " + juce::String (running) + "); it was asked to show its window");
            finish (0);
            return;
        }

        processor.reset (dynamic_cast<pelmoria::Processor*> (createPluginFilter()));
        engine = std::make_unique<pelmoria::desktop::AudioEngine> (*processor);

        // The settings are in place and the processor is ready before the device is there, so
        // the first sound played to it is already equalised (a graph at another rate has it
        // prepared again on the first tick).
        store = std::make_unique<pelmoria::desktop::SettingsStore> (*processor, options.settings);

        if (const auto damaged = store->load(); damaged.isNotEmpty())
            std::cerr << "pelmoria-desktop: " << store->getFile().getFullPathName() << " was not loaded: " << damaged << std::endl;

        // The engine is prepared at 48 kHz with a largest block of 2048 before the graph reports
        // its own format; the timer prepares it again if the reported rate differs.
        engine->prepare (48000.0, firstLargestBlock);

        device = std::make_unique<pelmoria::desktop::PipeWireDevice> (
            *engine, options.makeDefault,
            pelmoria::desktop::PipeWireDevice::Callbacks { [this] (double rate) { formatRate.store (rate); } });

        if (const auto missing = device->start(); missing.isNotEmpty())
        {
            std::cerr << "pelmoria-desktop: " << missing << std::endl;
            store.reset(); // nothing is written when there is nothing to play to
            pelmoria::desktop::SingleInstance::lockFile().deleteFile();
            finish (1);
            return;
        }

        // The handlers are installed only once the device has started, so a signal that arrives
        // earlier still has its default action.
        installSignalHandlers();

        if (options.window)
            openWindow();

        say ("the Pelmoria output device is ready (settings in " + store->getFile().getFullPathName() + ")");
        startTimer (tickMilliseconds);
    }

    void shutdown() override
    {
        // Shutdown also runs after an early finish(), so each member is checked for null before
        // use. The timer stops first so no tick touches members that are being torn down. The
        // device is stopped before the engine is released and before the processor it plays
        // through is destroyed.
        stopTimer();

        if (store != nullptr)
            saveSettings();

        window.reset();

        if (device != nullptr)
            device->stop();

        if (engine != nullptr)
            engine->release();

        store.reset();
        device.reset();
        engine.reset();
        processor.reset();
    }

private:
    void finish (int status)
    {
        setApplicationReturnValue (status);
        quit();
    }

    // A later start's request for the window is honoured when a window was wanted, or when
    // --background keeps the program running without one.
    bool windowsAllowed() const { return options.window || options.background; }

    void openWindow()
    {
        if (window != nullptr)
        {
            window->bringForward();
            return;
        }

        // Without a display no window can be made, but the program keeps running as an output
        // device.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << "pelmoria-desktop: no display to open the window on" << std::endl;
            return;
        }

        window = std::make_unique<pelmoria::desktop::DesktopWindow> (*processor, [this] { windowClosed(); });
    }

    void windowClosed()
    {
        saveSettings();

        if (options.background)
            juce::MessageManager::callAsync ([this] { window.reset(); });
        else
            quit();
    }

    // lookAnyway goes to store->poll. Saves at close and at shutdown pass true, while the timer
    // passes true only on every 300th tick.
    void saveSettings (bool lookAnyway = true)
    {
        if (const auto error = store->poll (lookAnyway); error.isNotEmpty())
            std::cerr << "pelmoria-desktop: " << error << std::endl;
    }

    void timerCallback() override
    {
        if (quitRequested.load())
        {
            stopTimer();
            quit();
            return;
        }

        // exchange clears the flag in the same step, so several SIGUSR1 signals between ticks open
        // the window only once.
        if (windowRequested.exchange (false))
        {
            if (windowsAllowed())
                openWindow();
            else
                say ("another start asked for the window; this one runs without it (--no-window)");
        }

        // Rate and block size changes reach the processor here, off PipeWire's threads.
        const auto rate = formatRate.load();
        const auto block = engine->takeBlockRequest();

        // The engine is prepared again only for a new rate or for a block larger than its current
        // largest, and the largest block never shrinks. For example, with a largest block of 2048
        // and a request for 3000, nextPowerOfTwo gives 4096, so the engine is prepared with 4096.
        if (rate > 0.0 && (rate != engine->getSampleRate() || block > engine->getLargestBlock()))
            engine->prepare (rate, juce::jmax (firstLargestBlock, engine->getLargestBlock(), juce::nextPowerOfTwo (block)));

        if (++ticks % ticksBetweenSaves == 0)
            saveSettings (ticks % ticksBetweenLooks == 0);
    }

    Options options;
    pelmoria::desktop::SingleInstance instance;
    std::unique_ptr<pelmoria::Processor> processor;
    std::unique_ptr<pelmoria::desktop::AudioEngine> engine;
    std::unique_ptr<pelmoria::desktop::PipeWireDevice> device;
    std::unique_ptr<pelmoria::desktop::SettingsStore> store;
    std::unique_ptr<pelmoria::desktop::DesktopWindow> window;
    // Stays 0 until the device reports a format; a rate of 0 skips the re-prepare in the timer.
    std::atomic<double> formatRate { 0.0 };
    int ticks = 0;
};
} // namespace

START_JUCE_APPLICATION (DesktopApp)
