#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>

namespace pelmoria
{
/** The X11 desktop as an editor asks about it: the scale it says it has, for an editor whose
    host says nothing, and the size of the window a host embeds the editor in. The desktop
    publishes its scale through the XSettings manager (GNOME, Xfce, xsettingsd:
    "Gdk/WindowScalingFactor", "Xft/DPI"), and GDK_SCALE overrides it for a program started
    with it, as GTK hosts honour it.

    libX11 is loaded at run time, as the framework itself does, so a module opened where there
    is no display (a render on a server) loads all the same; without a display everything
    here says "nothing known". */
class X11Desktop
{
public:
    X11Desktop();
    ~X11Desktop();

    /** The desktop's scale: GDK_SCALE if it is a positive number, else the XSettings window
        scaling factor, else Xft/DPI over 96 dpi; 1 where nothing says otherwise. */
    float readScale();

    /** The size of the window that holds a native window (the host's, for an embedded
        editor); nothing if it cannot be told. */
    std::optional<juce::Rectangle<int>> parentSize (void* nativeWindow);

    /** The integer settings in the data of an XSettings manager's "_XSETTINGS_SETTINGS"
        property, by name. Damaged data gives no settings at all. */
    static std::map<juce::String, int> parseIntegerSettings (const void* data, size_t size);

    /** The scale the settings and GDK_SCALE's text give, between 1 and 4 (fractional scales
        to a quarter). */
    static float scaleFrom (const juce::String& gdkScale, const std::map<juce::String, int>& settings);

private:
    std::map<juce::String, int> readIntegerSettings();

    struct X11;
    std::unique_ptr<X11> x11;

    JUCE_DECLARE_NON_COPYABLE (X11Desktop)
};
} // namespace pelmoria
