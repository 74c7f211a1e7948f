#pragma once

#include "DoubleClickReset.h"
#include "editor/Artwork.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace pelmoria
{
/** A button drawn as a picture, the pressed picture while it is down or on; sized to its
    picture unless laid out otherwise. Zoomed, it draws the pictures' own detail. */
class ArtworkButton : public juce::ImageButton
{
public:
    ArtworkButton (const juce::String& name, const char* normalPicture, const char* pressedPicture);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    ScaledArtwork normal, pressed;
};

/** One of the three buttons (0 lows, 1 mids, 2 highs) that choose the range the front
    panel's dial controls. Lit exactly while the selector names its range; a click sets
    the selector, and the light follows the parameter, never the click itself. */
class FreqRangeButton : public ArtworkButton,
                        public juce::AudioProcessorParameter::Listener
{
public:
    FreqRangeButton (int index, juce::AudioParameterInt& parameter);
    ~FreqRangeButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Any thread. Off the message thread only a flag is raised, which `pollRefresh`
        takes up on the message thread: the calling thread never waits. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** Stops and starts listening again and re-reads the selector (after a state change). */
    void relisten();

    /** Sets the toggle state of every range button beside this one from the parameter. */
    void refreshSiblings();

    /** Message thread: refreshes the buttons if the parameter changed on another thread
        since (the face calls it with the editor's polls). */
    void pollRefresh();

    const int index;
    juce::AudioParameterInt& parameter;

private:
    std::atomic<bool> refreshPending { false };
};

/** A wooden push button with a painted caption: PULSE and the five style buttons. */
class PulseButton : public ArtworkButton
{
public:
    explicit PulseButton (const juce::String& name);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** The turbo switch: an image toggle button (its face binds it to "turbo-enabled"). */
class TurboButton : public ArtworkButton
{
public:
    TurboButton();
};

/** A caption that resets its control on a double-click (`onDoubleClick`); a caption is
    not edited, so nothing else of a press does anything. */
class DialLabel : public DoubleClickReset<juce::Label>
{
public:
    DialLabel (const juce::String& text, std::function<void()> onDoubleClick);
};
} // namespace pelmoria
