#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace pelmoria
{
/** Two complete sets of settings, A and B, of which one is live: the parameters hold it.
    The other is kept here as plain values by parameter ID. Switching makes the other one
    live through the parameters themselves (hosts see parameter changes, bands glide);
    every switch or copy is one undoable action of the undo manager, beside the tree
    changes it brings.

    A saved state or settings file carries the other slot as an `OTHER_SLOT` element of
    `PARAM` entries and the live slot's letter in a `compare` attribute; a document without
    them loads with A live and B a copy of it. */
class CompareSlots
{
public:
    CompareSlots (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);

    /** 0 for A, 1 for B. Any thread. */
    int liveSlot() const noexcept;
    static juce::String letter (int slot) { return slot == 0 ? "A" : "B"; }

    /** Makes a slot live (nothing happens if it is). Message thread. */
    void makeLive (int slot);
    void toggle() { makeLive (1 - liveSlot()); }

    /** Copies one slot's settings into the other. Message thread. */
    void copy (int from, int to);

    /** Adds the other slot and the live slot's letter to a state document. Any thread. */
    void addTo (juce::XmlElement& document) const;

    /** What a document says of the slots, taken out of it so that only the live values
        remain. The document has passed `settings::read`, which checks the slot data. */
    struct Taken
    {
        bool present = false;
        int live = 0;
        juce::ValueTree other;
    };

    static Taken take (juce::XmlElement& document);

    /** Installs what `take` found; a document without slot data leaves A live and B a copy
        of the live values. Does not touch the parameters. */
    void restore (const Taken& taken);

private:
    class Change;

    juce::ValueTree captureLive() const;
    void applyToLive (const juce::ValueTree& values);
    void set (int newLive, const juce::ValueTree& newOther);

    juce::AudioProcessorValueTreeState& state;
    juce::UndoManager& undoManager;

    mutable std::mutex lock;
    int live = 0;
    juce::ValueTree other; // invalid: the same as the live slot

    JUCE_DECLARE_NON_COPYABLE (CompareSlots)
};
} // namespace pelmoria
