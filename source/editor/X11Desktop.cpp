/*
 * Reads the desktop scale, and the size of the window an editor is embedded in, straight from
 * Xlib. Xlib is loaded at run time from libX11.so.6, so without X every query simply returns
 * empty. The private X11 object binds its functions and opens the display once. Integer XSETTINGS
 * come from the settings manager's window property and are parsed byte by byte with bounds checks.
 * The scale is taken from GDK_SCALE first, then the window scaling factor, then Xft/DPI.
 */
#include "X11Desktop.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pelmoria
{
namespace
{
constexpr float largestScale = 4.0f;

// The few Xlib calls needed, with their C signatures (the X11 headers are not included, so
// nothing here clashes with the framework's own names).
using XDisplay = void;
using XWindow = unsigned long;
using XAtom = unsigned long;
using XErrorHandler = int (*) (XDisplay*, void*);

// These are function pointers looked up by symbol name in libX11, one for each Xlib call used.
struct Xlib
{
    XDisplay* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (XDisplay*) = nullptr;
    int (*defaultScreen) (XDisplay*) = nullptr;
    XAtom (*internAtom) (XDisplay*, const char*, int) = nullptr;
    XWindow (*getSelectionOwner) (XDisplay*, XAtom) = nullptr;
    int (*getWindowProperty) (XDisplay*, XWindow, XAtom, long, long, int, XAtom, XAtom*, int*, unsigned long*,
                              unsigned long*, unsigned char**) = nullptr;
    int (*queryTree) (XDisplay*, XWindow, XWindow*, XWindow*, XWindow**, unsigned int*) = nullptr;
    int (*getGeometry) (XDisplay*, XWindow, XWindow*, int*, int*, unsigned int*, unsigned int*, unsigned int*,
                        unsigned int*) = nullptr;
    int (*free) (void*) = nullptr;
    XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
};

// A window can go away between asking for it and asking about it: such errors are ignored
// rather than ending the host (Xlib's default handler exits).
int ignoreXError (XDisplay*, void*) { return 0; }

uint32_t read32 (const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | p[3]
                     : (uint32_t) p[3] << 24 | (uint32_t) p[2] << 16 | (uint32_t) p[1] << 8 | p[0];
}

uint16_t read16 (const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint16_t) (p[0] << 8 | p[1]) : (uint16_t) (p[1] << 8 | p[0]);
}

// Rounds up to a multiple of 4, as XSETTINGS pads names and strings: 7 gives 8, and 8 stays 8.
size_t padded (size_t n) { return (n + 3) & ~(size_t) 3; }
} // namespace

struct X11Desktop::X11
{
    juce::DynamicLibrary library;
    Xlib x;
    XDisplay* display = nullptr;

    X11()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! library.open ("libX11.so.6"))
            return;

        // All ten symbols must resolve before the display is opened. If any is missing, `display`
        // stays null and each query returns empty.
        bool complete = true;
        const auto bind = [&] (auto& fn, const char* name)
        {
            fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (library.getFunction (name));
            complete = complete && fn != nullptr;
        };

        bind (x.openDisplay, "XOpenDisplay");
        bind (x.closeDisplay, "XCloseDisplay");
        bind (x.defaultScreen, "XDefaultScreen");
        bind (x.internAtom, "XInternAtom");
        bind (x.getSelectionOwner, "XGetSelectionOwner");
        bind (x.getWindowProperty, "XGetWindowProperty");
        bind (x.queryTree, "XQueryTree");
        bind (x.getGeometry, "XGetGeometry");
        bind (x.free, "XFree");
        bind (x.setErrorHandler, "XSetErrorHandler");

        if (complete)
            display = x.openDisplay (nullptr);
    }

    ~X11()
    {
        if (display != nullptr)
            x.closeDisplay (display);
    }

    // Runs an Xlib call with errors ignored, restoring the handler that was there.
    template <typename Fn>
    auto guarded (Fn&& fn)
    {
        // Swaps in the ignoring handler for the call only, then puts the previous one back, so
        // error handling elsewhere is left as it was.
        const auto previous = x.setErrorHandler (&ignoreXError);
        auto result = fn();
        x.setErrorHandler (previous);
        return result;
    }
};

X11Desktop::X11Desktop() : x11 (std::make_unique<X11>()) {}

X11Desktop::~X11Desktop() = default;

float X11Desktop::readScale()
{
    return scaleFrom (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}), readIntegerSettings());
}

std::map<juce::String, int> X11Desktop::readIntegerSettings()
{
    auto* display = x11->display;

    if (display == nullptr)
        return {};

    auto& x = x11->x;
    const auto screen = x.defaultScreen (display);
    // The settings manager owns a selection named _XSETTINGS_S followed by the screen number
    // (_XSETTINGS_S0 on screen 0). If that selection has no owner, no manager is running and there
    // are no settings.
    const auto selection = x.internAtom (display, ("_XSETTINGS_S" + juce::String (screen)).toRawUTF8(), 0);
    const auto owner = x.getSelectionOwner (display, selection);

    if (owner == 0)
        return {};

    const auto property = x.internAtom (display, "_XSETTINGS_SETTINGS", 0);
    XAtom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;

    const auto status = x11->guarded ([&]
    {
        // Offset and length are in 32-bit units, so up to 256 KiB is asked for. Requiring
        // `remaining` to be 0 rejects a larger property rather than parsing it cut short. Format 8
        // makes `items` a byte count.
        return x.getWindowProperty (display, owner, property, 0, 64 * 1024, 0, property, &type, &format, &items,
                                    &remaining, &data);
    });

    std::map<juce::String, int> settings;

    if (status == 0 && data != nullptr && format == 8 && remaining == 0)
        settings = parseIntegerSettings (data, items);

    if (data != nullptr)
        x.free (data);

    return settings;
}

std::optional<juce::Rectangle<int>> X11Desktop::parentSize (void* nativeWindow)
{
    auto* display = x11->display;

    if (display == nullptr || nativeWindow == nullptr)
        return {};

    auto& x = x11->x;
    const auto window = (XWindow) (juce::pointer_sized_uint) nativeWindow;

    return x11->guarded ([&]() -> std::optional<juce::Rectangle<int>>
    {
        XWindow root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (x.queryTree (display, window, &root, &parent, &children, &count) == 0)
            return {};

        if (children != nullptr)
            x.free (children);

        // A window whose parent is the root is top-level, so there is no host window to measure.
        if (parent == 0 || parent == root)
            return {};

        int px = 0, py = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;

        // Sizes above INT_MAX are rejected before the cast to int.
        if (x.getGeometry (display, parent, &root, &px, &py, &w, &h, &border, &depth) == 0 || w > INT_MAX || h > INT_MAX)
            return {};

        // Only the size is returned, at origin 0, 0; the parent's position is dropped.
        return juce::Rectangle<int> ((int) w, (int) h);
    });
}

std::map<juce::String, int> X11Desktop::parseIntegerSettings (const void* data, size_t size)
{
    // byte order (1), unused (3), serial (4), count (4), then each setting: type (1),
    // unused (1), name length (2), name padded to 4, serial (4), and the value: an integer
    // (4), a string (length 4, text padded to 4) or a colour (8).
    const auto* bytes = static_cast<const uint8_t*> (data);

    // The data needs the 12-byte header, and a byte-order byte of 0 (little-endian) or 1
    // (big-endian).
    if (bytes == nullptr || size < 12 || bytes[0] > 1)
        return {};

    const bool bigEndian = bytes[0] == 1;
    const auto count = read32 (bytes + 8, bigEndian);
    std::map<juce::String, int> settings;
    size_t at = 12;

    // Every advance of `at` is checked before it is made, so `at` never passes `size` and `size -
    // at` cannot wrap. Any truncated or unknown record discards all the settings, not just that
    // record.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (size - at < 4)
            return {};

        const auto type = bytes[at];
        const size_t nameLength = read16 (bytes + at + 2, bigEndian);
        at += 4;

        if (size - at < padded (nameLength) + 4)
            return {};

        // Names are plain ASCII ("Xft/DPI"); anything else is kept under no name.
        const auto* nameStart = reinterpret_cast<const char*> (bytes + at);
        const bool plain = std::all_of (nameStart, nameStart + nameLength, [] (char c) { return c > ' ' && c < 127; });
        const auto name = plain ? juce::String (std::string (nameStart, nameLength)) : juce::String();
        at += padded (nameLength) + 4;

        switch (type)
        {
            case 0: // integer
                if (size - at < 4)
                    return {};

                // Integers under an unreadable name are stepped over but not stored.
                if (name.isNotEmpty())
                    settings[name] = (int) read32 (bytes + at, bigEndian);

                at += 4;
                break;

            case 1: // string
            {
                if (size - at < 4)
                    return {};

                // The string's length is checked to fit, with its padding, in what is left; then
                // the text is skipped, since strings are not kept.
                const size_t length = read32 (bytes + at, bigEndian);
                at += 4;

                if (length > size - at || padded (length) > size - at)
                    return {};

                at += padded (length);
                break;
            }

            // A colour is four 16-bit channels, 8 bytes, and is skipped.
            case 2: // colour
                if (size - at < 8)
                    return {};

                at += 8;
                break;

            // An unknown type leaves the rest unreadable, so the whole result is discarded.
            default:
                return {};
        }
    }

    return settings;
}

float X11Desktop::scaleFrom (const juce::String& gdkScale, const std::map<juce::String, int>& settings)
{
    // Rounds to the nearest quarter and clamps to 1 to 4: 1.3 gives 1.25, 0.5 gives 1, and 6 gives
    // 4.
    const auto limit = [] (double s) { return (float) juce::jlimit (1.0, (double) largestScale, std::round (s * 4.0) / 4.0); };

    // GDK_SCALE wins when it is a positive number made only of digits and dots: "2" gives 2.
    if (const auto text = gdkScale.trim(); text.isNotEmpty() && text.containsOnly ("0123456789."))
        if (const auto s = text.getDoubleValue(); s > 0.0)
            return limit (s);

    // Next comes the integer window scaling factor, then Xft/DPI. For example, 147456 is 144 dpi,
    // and 147456 / 98304 = 1.5.
    if (const auto factor = settings.find ("Gdk/WindowScalingFactor"); factor != settings.end() && factor->second > 0)
        return limit (factor->second);

    // Xft/DPI is in 1024ths of a dot per inch; 96 dpi is 100 %.
    if (const auto dpi = settings.find ("Xft/DPI"); dpi != settings.end() && dpi->second > 0)
        return limit (dpi->second / (96.0 * 1024.0));

    return 1.0f;
}
} // namespace pelmoria
