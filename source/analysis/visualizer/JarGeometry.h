#pragma once

#include <juce_graphics/juce_graphics.h>

// The blender jar the liquid fills, in one place for the visualiser, the faces that place
// it and the artwork (tools/artwork/generate.py reads the numbers below, so each stays a
// plain `inline constexpr <int|float> name = number;` line).
namespace pelmoria::jar
{
/** The visualiser's bounds on a face, in panel pixels: x on the front and on the back, and
    the top, width and height both faces give it. */
inline constexpr int frontX = 68;
inline constexpr int backX = 30;
inline constexpr int top = -12;
inline constexpr int width = 530;
inline constexpr int height = 324;

/** The liquid's inner area: this far in from the visualiser's left and top edges, and this
    wide and high, as fractions of the visualiser's width and height. */
inline constexpr float inset = 0.1f;
inline constexpr float span = 0.8f;

/** The jar is the inner area's full width at the top and this many pixels narrower on each
    side at the bottom. */
inline constexpr float taper = 24.0f;

inline juce::Rectangle<int> frontBounds() noexcept { return { frontX, top, width, height }; }
inline juce::Rectangle<int> backBounds() noexcept { return { backX, top, width, height }; }

/** The inner area of a visualiser with these bounds (its own coordinates). */
inline juce::Rectangle<float> innerArea (juce::Rectangle<float> bounds) noexcept
{
    return { inset * bounds.getWidth(), inset * bounds.getHeight(), span * bounds.getWidth(), span * bounds.getHeight() };
}

/** The jar's outline around an inner area: a trapezoid narrowing by `taper` on each side. */
inline juce::Path outline (juce::Rectangle<float> inner)
{
    juce::Path jar;
    jar.startNewSubPath (inner.getX(), inner.getY());
    jar.lineTo (inner.getRight(), inner.getY());
    jar.lineTo (inner.getRight() - taper, inner.getBottom());
    jar.lineTo (inner.getX() + taper, inner.getBottom());
    jar.closeSubPath();
    return jar;
}
} // namespace pelmoria::jar
