/*
 * Shows the processor's editor in a fixed-size window with the native title bar, centred at the
 * editor's size.
 */
#include "DesktopWindow.h"

namespace pelmoria::desktop
{
DesktopWindow::DesktopWindow (juce::AudioProcessor& processor, std::function<void()> closed)
    : juce::DocumentWindow ("Pelmoria", juce::Colours::black, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      onClose (std::move (closed))
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (processor.createEditorIfNeeded(), true);
    centreWithSize (getWidth(), getHeight());
    bringForward();
}

void DesktopWindow::closeButtonPressed()
{
    // Only the callback runs; the window neither hides nor deletes itself here.
    onClose();
}

void DesktopWindow::bringForward()
{
    setVisible (true);
    setMinimised (false);
    toFront (true);

    if (auto* editor = getContentComponent())
        editor->grabKeyboardFocus();
}
} // namespace pelmoria::desktop
