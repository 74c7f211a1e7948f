/*
 * Keeps a fading caption and a steady status line and paints them in the jar. show lets a caption
 * fade from full life at once. hold pins it at full life until release switches to the faster
 * step. fade counts life down on each call and clears the caption at zero.
 */
#include "Captions.h"

namespace pelmoria
{
namespace
{
constexpr float captionStep = 1.0f / 72.0f;     // about three seconds at 24 frames a second
constexpr float heldCaptionStep = 1.0f / 36.0f; // about 1.5 s once a control is let go
} // namespace

void Captions::show (const juce::String& text)
{
    caption = text;
    // Empty text gets life 0, so paintCaption draws nothing and fade leaves it alone.
    life = text.isNotEmpty() ? 1.0f : 0.0f;
    fadeStep = captionStep;
    held = false;
}

bool Captions::hold (const juce::String& text)
{
    if (held && text == caption)
        return false;

    caption = text;
    life = text.isNotEmpty() ? 1.0f : 0.0f;
    // Holding empty text leaves nothing held, so it acts as clearing the caption.
    held = text.isNotEmpty();
    return true;
}

bool Captions::release()
{
    if (! held)
        return false;

    held = false;
    // Life is still 1 here because fade skips held captions, so 36 fade calls empty it instead of
    // 72.
    fadeStep = heldCaptionStep;
    return true;
}

void Captions::fade() noexcept
{
    if (life > 0.0f && ! held)
    {
        life = std::max (0.0f, life - fadeStep);

        if (life == 0.0f)
            caption.clear();
    }
}

bool Captions::setStatus (const juce::String& text)
{
    if (text == status)
        return false;

    status = text;
    return true;
}

void Captions::paintCaption (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    if (life <= 0.0f || caption.isEmpty())
        return;

    // Alpha is life times 4, so the caption stays opaque until life drops under 0.25. That means
    // the last 18 of 72 steps, or 9 of 36, fade it out.
    const float alpha = juce::jlimit (0.0f, 1.0f, life * 4.0f);
    const auto box = inner.withTrimmedTop (inner.getHeight() * 0.30f).withHeight (inner.getHeight() * 0.28f)
                         .reduced (inner.getWidth() * 0.08f, 0.0f);
    const auto text = caption.replaceCharacter ('_', ' ');

    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 22.0f, juce::Font::bold);
    g.setFont (font);

    g.setColour (juce::Colours::black.withAlpha (0.45f * alpha));
    // A black copy offset by (1, 2) under the white one is a drop shadow.
    g.drawFittedText (text, box.toNearestInt().translated (1, 2), juce::Justification::centred, 2, 0.8f);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawFittedText (text, box.toNearestInt(), juce::Justification::centred, 2, 0.8f);
}

void Captions::paintStatus (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    if (status.isEmpty())
        return;

    // In the caption's style, smaller, low in the jar above the blades.
    const auto box = inner.withTrimmedTop (inner.getHeight() * 0.62f).withHeight (inner.getHeight() * 0.16f)
                         .reduced (inner.getWidth() * 0.1f, 0.0f).toNearestInt();
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawFittedText (status, box.translated (1, 1), juce::Justification::centred, 1, 0.8f);
    g.setColour (juce::Colours::white.withAlpha (0.95f));
    g.drawFittedText (status, box, juce::Justification::centred, 1, 0.8f);
}
} // namespace pelmoria
