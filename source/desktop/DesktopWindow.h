#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace pelmoria::desktop
{
/** The processor's editor in a window of its own, with the desktop's title bar. The window
    takes the editor's size, and follows it when the editor is zoomed. */
class DesktopWindow : public juce::DocumentWindow
{
public:
    DesktopWindow (juce::AudioProcessor& processor, std::function<void()> onClose);

    void closeButtonPressed() override;

    /** Shows the window over the others and gives it the keyboard. */
    void bringForward();

private:
    std::function<void()> onClose;
};
} // namespace pelmoria::desktop
