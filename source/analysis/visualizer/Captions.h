#pragma once

#include <juce_graphics/juce_graphics.h>

namespace pelmoria
{
/** The words in the jar: a caption in its middle (a preset's name for a few seconds, or a
    control's value while it is hovered or held) and a steady status line low down. */
class Captions
{
public:
    /** Shows a caption that fades over about three seconds (empty: none). */
    void show (const juce::String& text);

    /** Shows a caption that stays until `release`, after which it fades over about
        1.5 s. False when that caption is held already. */
    bool hold (const juce::String& text);

    /** Lets a held caption fade. False when none was held. */
    bool release();

    /** One frame of fading. */
    void fade() noexcept;

    /** Sets the status line (empty: none). False when it is already that. */
    bool setStatus (const juce::String& text);

    void paintCaption (juce::Graphics& g, juce::Rectangle<float> inner) const;
    void paintStatus (juce::Graphics& g, juce::Rectangle<float> inner) const;

    const juce::String& getCaption() const noexcept { return caption; }
    float getLife() const noexcept { return life; }
    bool isHeld() const noexcept { return held; }
    const juce::String& getStatus() const noexcept { return status; }

private:
    juce::String caption, status;
    float life = 0.0f, fadeStep = 0.0f;
    bool held = false;
};
} // namespace pelmoria
