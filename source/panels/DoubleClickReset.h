#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelmoria
{
/** A control that a double-click resets: the double-click calls `onDoubleClick` and goes no
    further (a knob starts no drag on it); every other press reaches the control as usual.
    The front's dial, the back's range and mixing knobs and their captions are made of it. */
template <typename Control>
class DoubleClickReset : public Control
{
public:
    using Control::Control;

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (event.getNumberOfClicks() == 2)
        {
            if (onDoubleClick)
                onDoubleClick();

            return;
        }

        Control::mouseDown (event);
    }

    /** Called on a double-click, which resets the control. */
    std::function<void()> onDoubleClick;
};
} // namespace pelmoria
