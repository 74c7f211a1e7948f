#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pelmoria
{
/** The small card that asks for a preset's name inside the editor, over a dimmed blender,
    and asks again before a preset of that name is replaced. Return confirms, Escape (or a
    click beside the card) cancels. */
class PresetNamePrompt : public juce::Component
{
public:
    PresetNamePrompt();
    ~PresetNamePrompt() override;

    /** Asks for a name, with `suggested` filled in and selected: the name to save the
        current settings under, or with another question and confirming button (to rename). */
    void askForName (const juce::String& suggested);
    void askForName (const juce::String& suggested, const juce::String& question, const juce::String& confirmText);

    /** Asks a question with no name to it (to delete a preset): the confirming button calls
        `onConfirm`, cancel `onCancel`. */
    void askToConfirm (const juce::String& question, const juce::String& confirmText);

    /** Asks whether the preset `name` may be replaced. */
    void askToReplace (const juce::String& name);

    /** Shows what is wrong with the name given, and asks again. */
    void showProblem (const juce::String& problem);

    /** What the buttons do: confirm passes the name (as typed) to `onSave`, or, while asking
        to replace, to `onReplace`; cancel calls `onCancel`. */
    void confirm();
    void cancel();

    std::function<void (const juce::String& name)> onSave, onReplace;
    std::function<void()> onCancel, onConfirm;

    bool isAskingToReplace() const noexcept { return askingToReplace; }
    bool isAskingToConfirm() const noexcept { return askingToConfirm; }
    const juce::String& getQuestion() const noexcept { return question; }
    const juce::String& getProblem() const noexcept { return problem; }
    juce::TextEditor& getNameField() noexcept { return nameField; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::Rectangle<int> cardBounds() const;

    juce::TextEditor nameField;
    juce::TextButton confirmButton, cancelButton { "Cancel" };
    juce::String question, problem, pendingName, nameQuestion, nameConfirmText;
    bool askingToReplace = false, askingToConfirm = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNamePrompt)
};
} // namespace pelmoria
