/*
 * Shows a dimmed layer with a card that asks one of three things: a name to save under, a plain
 * yes or no, or whether to replace an existing name. Two flags hold the mode, and confirm and
 * cancel route to onSave, onConfirm, onReplace or onCancel accordingly. The replace mode keeps the
 * pending name and the name question, so cancelling or showProblem can go back to the name field
 * with the same text. The owner can answer onSave with askToReplace or showProblem.
 */
#include "PresetNamePrompt.h"

#include "Style.h"

namespace pelmoria
{
namespace
{
const juce::Colour cardFill (0xf02a1f16), accent (0xffb08d5b), problemColour (0xffd9694a);

// Puts the name between the marks used in the replace question.
juce::String quotedName (const juce::String& name)
{
    return juce::String::fromUTF8 ("\xe2\x80\x9c") + name + juce::String::fromUTF8 ("\xe2\x80\x9d");
}
} // namespace

PresetNamePrompt::PresetNamePrompt()
{
    // The card takes the keys itself while it asks a question with no name field.
    setWantsKeyboardFocus (true);

    nameField.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 16.0f));
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1a130d));
    nameField.setColour (juce::TextEditor::textColourId, juce::Colour (Style::creamText));
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colour (Style::menuOutline));
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, accent);
    nameField.setColour (juce::TextEditor::highlightColourId, juce::Colour (Style::menuHighlight));
    nameField.setColour (juce::CaretComponent::caretColourId, juce::Colour (Style::creamText));
    nameField.onReturnKey = [this] { confirm(); };
    nameField.onEscapeKey = [this] { cancel(); };
    // Any edit clears the shown problem, since it applied to the old text.
    nameField.onTextChange = [this]
    {
        if (problem.isNotEmpty())
        {
            problem.clear();
            repaint();
        }
    };

    for (auto* button : { &confirmButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (Style::menuBackground));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (Style::menuHighlight));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (Style::creamText));
        button->setColour (juce::ComboBox::outlineColourId, juce::Colour (Style::menuOutline));
        addAndMakeVisible (*button);
    }

    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    // The name field starts hidden; only askForName shows it.
    addChildComponent (nameField);
}

PresetNamePrompt::~PresetNamePrompt() = default;

void PresetNamePrompt::askForName (const juce::String& suggested)
{
    askForName (suggested, "Save the current settings as a preset named:", "Save");
}

void PresetNamePrompt::askForName (const juce::String& suggested, const juce::String& newQuestion, const juce::String& confirmText)
{
    // Clearing both flags puts the card in save mode.
    askingToReplace = askingToConfirm = false;
    // Keeps the name question and button text, so leaving the replace question can restore them.
    question = nameQuestion = newQuestion;
    nameConfirmText = confirmText;
    problem.clear();
    confirmButton.setButtonText (confirmText);
    nameField.setVisible (true);
    // The suggested name is set with no change notification, then fully selected so typing
    // replaces it.
    nameField.setText (suggested, false);
    nameField.selectAll();
    // Lays the card out again, since the field's visibility decides how much room the question
    // gets in paint.
    resized();
    repaint();

    if (isShowing())
        nameField.grabKeyboardFocus();
}

void PresetNamePrompt::askToConfirm (const juce::String& newQuestion, const juce::String& confirmText)
{
    askingToReplace = false;
    askingToConfirm = true;
    question = newQuestion;
    problem.clear();
    confirmButton.setButtonText (confirmText);
    nameField.setVisible (false);
    resized();
    repaint();

    // With no name field on show, the card takes the focus itself so Return and Escape reach
    // keyPressed.
    if (isShowing())
        grabKeyboardFocus();
}

void PresetNamePrompt::askToReplace (const juce::String& name)
{
    askingToReplace = true;
    askingToConfirm = false;
    pendingName = name;
    question = "A preset named " + quotedName (name) + " exists. Replace it?";
    problem.clear();
    confirmButton.setButtonText ("Replace");
    nameField.setVisible (false);
    resized();
    repaint();

    if (isShowing())
        grabKeyboardFocus();
}

bool PresetNamePrompt::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        confirm();
    else if (key == juce::KeyPress::escapeKey)
        cancel();
    else
        return false;

    return true;
}

void PresetNamePrompt::showProblem (const juce::String& why)
{
    // The name field is restored first because askForName clears the problem; the problem is set
    // afterwards so it shows beside that field.
    if (askingToReplace)
        askForName (pendingName, nameQuestion, nameConfirmText);

    problem = why;
    repaint();
}

void PresetNamePrompt::confirm()
{
    if (askingToReplace)
    {
        if (onReplace != nullptr)
            onReplace (pendingName);
    }
    else if (askingToConfirm)
    {
        if (onConfirm != nullptr)
            onConfirm();
    }
    else if (onSave != nullptr)
    {
        // The field's text is passed as typed, with no trimming.
        onSave (nameField.getText());
    }
}

void PresetNamePrompt::cancel()
{
    // In replace mode the card stays open.
    if (askingToReplace)
    {
        // Back to the name, to choose another.
        askForName (pendingName, nameQuestion, nameConfirmText);
        return;
    }

    if (onCancel != nullptr)
        onCancel();
}

void PresetNamePrompt::mouseUp (const juce::MouseEvent& event)
{
    // A click on the dimmed area outside the card counts as cancel; in replace mode it goes back
    // to the name instead of closing.
    if (! cardBounds().contains (event.getPosition()))
        cancel();
}

juce::Rectangle<int> PresetNamePrompt::cardBounds() const
{
    // The card is at most 400 × 150, centred, with at least 16 px of dimmed area on each side: a
    // 300 px wide prompt gets a 268 px card.
    return getLocalBounds().withSizeKeepingCentre (std::min (getWidth() - 32, 400), std::min (getHeight() - 32, 150));
}

void PresetNamePrompt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.45f));

    const auto card = cardBounds().toFloat();
    g.setColour (cardFill);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (card.reduced (0.75f), 10.0f, 1.5f);

    auto text = cardBounds().reduced (18, 12);
    g.setColour (juce::Colour (Style::creamText));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 15.0f));
    // One 24 px line above the field when it shows; otherwise up to three lines in 64 px.
    g.drawFittedText (question, text.removeFromTop (nameField.isVisible() ? 24 : 64), juce::Justification::centredLeft, 3, 0.9f);

    if (problem.isNotEmpty())
    {
        g.setColour (problemColour);
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 13.0f));
        // Drawn 36 px below the 24 px question line, which puts it just under the 30 px field, at
        // 60 to 80 px into the text area.
        g.drawFittedText (problem, text.withTrimmedTop (36).removeFromTop (20), juce::Justification::centredLeft, 1, 0.9f);
    }
}

void PresetNamePrompt::resized()
{
    auto area = cardBounds().reduced (18, 12);
    area.removeFromTop (24);
    nameField.setBounds (area.removeFromTop (30));

    // Both buttons sit in the card's bottom 28 px, with Confirm at the right.
    auto buttons = cardBounds().reduced (18, 12).removeFromBottom (28);
    confirmButton.setBounds (buttons.removeFromRight (96));
    buttons.removeFromRight (10);
    cancelButton.setBounds (buttons.removeFromRight (96));
}
} // namespace pelmoria
