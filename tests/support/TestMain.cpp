#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#ifdef PELMORIA_TEST_WINDOWS
 #include <X11/Xlib.h>
#endif

// Processors, parameter trees and hosted plug-ins expect the framework's message
// manager; the tests run on its thread.
int main (int argc, char** argv)
{
   #ifdef PELMORIA_TEST_LV2_BUNDLE
    // The LV2 host (and every tool started from here) loads bundles from the build's own
    // folder only, whatever else is installed on the machine.
    const auto lv2Folder = juce::File (PELMORIA_TEST_LV2_BUNDLE).getParentDirectory().getFullPathName();
    setenv ("LV2_PATH", lv2Folder.toRawUTF8(), 1);
   #endif

   #ifdef PELMORIA_TEST_HOME
    // JUCE's hosting looks into the home folder (its VST3 and LV2 search paths): a copy of
    // Pelmoria installed there must not be found beside the built one, so these tests, and
    // every tool they start, get a home of their own.
    juce::File (PELMORIA_TEST_HOME).createDirectory();
    setenv ("HOME", PELMORIA_TEST_HOME, 1);
   #endif

    // An editor remembers a user's choices under $XDG_CONFIG_HOME: the tests keep theirs in
    // a folder of their own, never in the user's.
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("pelmoria-test-config-" + juce::String (juce::Time::currentTimeMillis()));
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    // And the user's presets under $XDG_DATA_HOME: an editor lists them in its menu.
    const auto data = config.getChildFile ("data");
    setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);

    // An editor grows by GDK_SCALE where its host passes no scale: the tests set it where
    // they mean it.
    unsetenv ("GDK_SCALE");

   #ifdef PELMORIA_TEST_WINDOWS
    // A window manager creates the atoms the framework looks up once, as it starts, and
    // then asks about every window it shows (WM_STATE, ...): on a screen without one the X
    // server would report an error that ends the process. The connection stays open until
    // the tests end, as a server with no client left starts afresh without them.
    auto* display = XOpenDisplay (nullptr);

    if (display != nullptr)
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);
   #endif

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    config.deleteRecursively();

   #ifdef PELMORIA_TEST_WINDOWS
    if (display != nullptr)
        XCloseDisplay (display);
   #endif
    return result;
}
