/*
 * Keeps the A/B compare state: which slot is live, plus the other slot's values as a ValueTree of
 * parameter entries, under a mutex. `makeLive` and `copy` record a `Change` with the undo manager.
 * Its perform and undo only swap that stored pair. Parameter values are pushed through the
 * host-notifying setters, so the tree's own actions undo them. `addTo` writes the slot data into a
 * saved XML document, while `take` and `restore` read it back.
 */
#include "CompareSlots.h"

#include "SettingsDocument.h"
#include "core/settings/ParameterIDs.h"
#include "core/settings/SettingsRead.h"

namespace pelmoria
{
// One switch or copy as the undo manager keeps it: which slot was live and what the other
// one held, before and after. The parameter values themselves are undone by the tree's own
// actions recorded beside it.
class CompareSlots::Change : public juce::UndoableAction
{
public:
    Change (CompareSlots& s, int liveBefore, juce::ValueTree otherBefore, int liveAfter, juce::ValueTree otherAfter)
        : slots (s), before { liveBefore, std::move (otherBefore) }, after { liveAfter, std::move (otherAfter) }
    {
    }

    // The undo manager calls perform when the action is recorded, so recording a `Change` also
    // installs its after state.
    bool perform() override { slots.set (after.first, after.second); return true; }
    bool undo() override { slots.set (before.first, before.second); return true; }
    // A fixed cost per action, counted against the undo manager's history limit.
    int getSizeInUnits() override { return 10; }

private:
    CompareSlots& slots;
    std::pair<int, juce::ValueTree> before, after;
};

CompareSlots::CompareSlots (juce::AudioProcessorValueTreeState& s, juce::UndoManager& u)
    : state (s), undoManager (u)
{
}

int CompareSlots::liveSlot() const noexcept
{
    const std::lock_guard<std::mutex> guard (lock);
    return live;
}

void CompareSlots::set (int newLive, const juce::ValueTree& newOther)
{
    const std::lock_guard<std::mutex> guard (lock);
    live = newLive;
    other = newOther;
}

juce::ValueTree CompareSlots::captureLive() const
{
    juce::ValueTree values (settings::otherSlotElement);

    // Only ranged parameters are captured, each at its real value rather than its 0–1 one.
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            settings::appendEntry (values, *ranged, ranged->convertFrom0to1 (ranged->getValue()));

    return values;
}

void CompareSlots::applyToLive (const juce::ValueTree& values)
{
    // The phase mode is how the user works, not part of what is compared: it stays.
    for (const auto& entry : values)
    {
        const auto id = entry.getProperty ("id").toString();

        if (id == ids::phaseMode)
            continue;

        if (auto* parameter = state.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (double) entry.getProperty ("value")));
    }

    // The tree takes host-set values in lazily; take them in now, into this undo step.
    state.copyState();
}

void CompareSlots::makeLive (int slot)
{
    slot = slot == 0 ? 0 : 1;
    // `live` and `other` are read as a pair under the lock. The lock is released before `perform`,
    // which takes it again through `set`.
    const auto [oldLive, oldOther] = [this] { const std::lock_guard<std::mutex> guard (lock); return std::pair { live, other }; }();

    if (slot == oldLive)
        return;

    const auto nowLive = captureLive();
    // An invalid `other` means the slots are equal, so the target is the current values.
    const auto target = oldOther.isValid() ? oldOther : nowLive;
    // The values live until now become the other slot after the switch.
    undoManager.perform (new Change (*this, oldLive, oldOther, slot, nowLive));
    applyToLive (target);
}

void CompareSlots::copy (int from, int to)
{
    if (from == to)
        return;

    const auto [oldLive, oldOther] = [this] { const std::lock_guard<std::mutex> guard (lock); return std::pair { live, other }; }();

    // Copying from the live slot stores its values as the other slot. Copying the other way
    // applies the stored values to the parameters and records no `Change`. An invalid other slot
    // already equals the live one, so nothing is done.
    if (from == oldLive)
        undoManager.perform (new Change (*this, oldLive, oldOther, oldLive, captureLive()));
    else if (oldOther.isValid())
        applyToLive (oldOther);
}

void CompareSlots::addTo (juce::XmlElement& document) const
{
    const std::lock_guard<std::mutex> guard (lock);
    document.setAttribute (settings::liveSlotAttribute, letter (live));
    auto* slot = document.createNewChildElement (settings::otherSlotElement);

    if (other.isValid())
    {
        for (const auto& entry : other)
            if (auto xml = entry.createXml())
                slot->addChildElement (xml.release());

        // Without stored values, the `PARAM` children present at this call are copied, so the live
        // entries must be added first.
        return;
    }

    // Never switched: the other slot is the same as the live one.
    for (const auto* entry : document.getChildWithTagNameIterator (settings::parameterElement))
        slot->addChildElement (new juce::XmlElement (*entry));
}

CompareSlots::Taken CompareSlots::take (juce::XmlElement& document)
{
    Taken taken;

    if (document.hasAttribute (settings::liveSlotAttribute))
    {
        taken.present = true;
        // Anything but "A" after trimming, including an empty value, reads as B.
        taken.live = document.getStringAttribute (settings::liveSlotAttribute).trim() == "A" ? 0 : 1;
        document.removeAttribute (settings::liveSlotAttribute);
    }

    if (auto* slot = document.getChildByName (settings::otherSlotElement))
    {
        taken.present = true;
        taken.other = juce::ValueTree::fromXml (*slot);
        // Removed so that only the live values remain for the parameters to load.
        document.removeChildElement (slot, true);
    }

    return taken;
}

void CompareSlots::restore (const Taken& taken)
{
    // Without slot data, A is live and `other` is invalid, which stands for the same values as the
    // live slot.
    set (taken.present ? taken.live : 0, taken.present ? taken.other : juce::ValueTree());
}
} // namespace pelmoria
