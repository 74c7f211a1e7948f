#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelmoria
{
/** The A/B compare pilot light: a jewel in a chrome bezel with the live slot's letter
    engraved in it, amber for A and green for B. A click calls `onClick`. It follows the
    slot it is given by `liveSlot` whenever its owner calls `follow` (the editor does, with
    its other polls, so undo and restored states show too). */
class CompareLamp : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    explicit CompareLamp (std::function<int()> liveSlot);
    ~CompareLamp() override;

    std::function<void()> onClick;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

    /** The slot shown now: 0 for A, 1 for B. */
    int shownSlot() const noexcept { return shown; }

    /** Shows the live slot, if it changed. */
    void follow();

private:
    std::function<int()> liveSlot;
    int shown = -1;

    JUCE_DECLARE_NON_COPYABLE (CompareLamp)
};
} // namespace pelmoria
