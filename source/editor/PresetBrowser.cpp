/*
 * Implements the preset card on top of a psets::PresetList. The card is the ListBox's model, so
 * every row count, painted row and click goes through that list. Because rows shift whenever the
 * list is rebuilt, re-filtered or re-starred, the selection, the loaded mark and the scroll
 * position are carried across those changes by preset key and looked up again afterwards. The
 * search field keeps the keyboard focus throughout, and this class listens to its keys first.
 * Loading, renaming, deleting and closing are only requested, through the owner's callbacks.
 */
#include "PresetBrowser.h"

#include "Style.h"

namespace pelmoria
{
namespace
{
// A recipe card: warm paper, brown ink, a red rule under the heading and pale blue rules
// under every line, in a chrome rim like the blender's own trim.
const juce::Colour paperTop (0xfff7eedb), paperBottom (0xffeadcbc), ink (0xff3b2a1a), faintInk (0xff8a7560),
    redRule (0xffc4513f), blueRule (0x6687a9c4), headingInk (0xff9a3b2b), rim (0xffc9c3b8), rimShade (0xff7d766c),
    selectionFill (0x33b3713a), starGold (0xffd99a2b), starOutline (0x996b5a44), fieldFill (0xfffffbf2),
    fieldOutline (0xffbda784), lampInner (0xffffd27a), lampOuter (0xffc8741c);

// Layout sizes in pixels, shared by paint and resized; starWidth is also the click zone that stars
// a row instead of loading it, and the indent of each row's name.
constexpr int margin = 14, titleHeight = 34, searchHeight = 28, footerHeight = 34, starWidth = 30;

// Sans-serif font at a given height, bold when asked; the loaded preset's name uses the bold one.
juce::Font font (float height, bool bold = false)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font titleFont() { return juce::Font (juce::Font::getDefaultSerifFontName(), 22.0f, juce::Font::bold); }

// A five-pointed star that fills the area's width: in the 15 px star area of a row the outer
// radius is 7.5 and the inner radius is 3.15.
juce::Path star (juce::Rectangle<float> area)
{
    juce::Path p;
    p.addStar (area.getCentre(), 5, area.getWidth() * 0.21f, area.getWidth() * 0.5f, 0.0f);
    return p;
}
} // namespace

// Starts with an empty list rather than a null one, because every method here dereferences `list`
// without checking it.
PresetBrowser::PresetBrowser()
    : list (std::make_unique<psets::PresetList> (std::vector<psets::UserPreset>(), juce::StringArray()))
{
    // The card never holds the focus itself: keys go to the search field, and its movement keys
    // reach keyPressed through the key listener added below.
    setWantsKeyboardFocus (false);

    searchField.setFont (font (15.0f));
    searchField.setIndents (8, 5);
    searchField.setTextToShowWhenEmpty ("Search presets", faintInk);
    searchField.setColour (juce::TextEditor::backgroundColourId, fieldFill);
    searchField.setColour (juce::TextEditor::textColourId, ink);
    searchField.setColour (juce::TextEditor::outlineColourId, fieldOutline);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, headingInk);
    searchField.setColour (juce::TextEditor::highlightColourId, selectionFill.withAlpha (0.5f));
    searchField.setColour (juce::TextEditor::highlightedTextColourId, ink);
    searchField.setColour (juce::CaretComponent::caretColourId, ink);
    // Each edit re-filters the list and moves the selection to the best match.
    searchField.onTextChange = [this] { queryChanged(); };
    searchField.onReturnKey = [this] { loadSelected(); };
    searchField.onEscapeKey = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
    // Makes keyPressed see the field's keys before the field does, so the arrow and page keys move
    // the list instead of the caret; the destructor removes the listener again.
    searchField.addKeyListener (this);
    addAndMakeVisible (searchField);

    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.getViewport()->setScrollBarThickness (9);
    listBox.getViewport()->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, faintInk.withAlpha (0.6f));
    // Neither the list nor the buttons take the focus on a click, so typing continues in the
    // search field after the mouse is used.
    listBox.setWantsKeyboardFocus (false);
    listBox.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (listBox);

    closeButton.setButtonText (juce::String::fromUTF8 ("\xc3\x97"));
    closeButton.setTooltip ("Close the presets (Esc)");
    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };

    renameButton.setButtonText (juce::String::fromUTF8 ("Rename\xe2\x80\xa6"));
    renameButton.setTooltip ("Give the selected user preset a new name");
    renameButton.onClick = [this]
    {
        // Acts only when a user preset is selected; factory rows, headings and notes give null
        // here.
        if (const auto* preset = userPresetOnRow (getSelectedRow()); preset != nullptr && onRename != nullptr)
            onRename (*preset);
    };

    deleteButton.setButtonText (juce::String::fromUTF8 ("Delete\xe2\x80\xa6"));
    deleteButton.setTooltip ("Delete the selected user preset");
    deleteButton.onClick = [this]
    {
        if (const auto* preset = userPresetOnRow (getSelectedRow()); preset != nullptr && onDelete != nullptr)
            onDelete (*preset);
    };

    for (auto* button : { &closeButton, &renameButton, &deleteButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (Style::menuBackground));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (Style::menuHighlight));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (Style::creamText));
        button->setColour (juce::ComboBox::outlineColourId, juce::Colour (Style::menuOutline));
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // Places the card at its resting spot, which also triggers resized to lay out the children
    // before the first paint.
    setBounds (cardBounds());
    listBox.updateContent();
    updateButtons();
}

PresetBrowser::~PresetBrowser()
{
    searchField.removeKeyListener (this);
}

//==============================================================================
void PresetBrowser::setPresets (std::vector<psets::UserPreset> userPresets, const juce::StringArray& favourites)
{
    // Rows renumber once the list is rebuilt, so the selection is remembered by key and found
    // again afterwards.
    const auto selectedKey = keyOfRow (getSelectedRow());

    list = std::make_unique<psets::PresetList> (std::move (userPresets), favourites);
    list->setQuery (searchField.getText());
    listBox.updateContent();

    const auto again = list->rowOfKey (selectedKey);
    // If the old selection is gone, it steps one preset on from row -1. This class uses that step
    // to pick the first preset row, as Ctrl+Home does.
    selectRow (again >= 0 ? again : list->stepPresetRow (-1, 1));
    repaint();
}

void PresetBrowser::setLoadedKey (const juce::String& key)
{
    loadedKey = key;

    if (const auto row = list->rowOfKey (key); row >= 0)
        selectRow (row);

    listBox.repaint();
}

void PresetBrowser::queryChanged()
{
    list->setQuery (searchField.getText());
    listBox.updateContent();

    // The best match is ready for Return: the loaded preset if it is still listed, else the first.
    const auto loaded = list->rowOfKey (loadedKey);
    // The loaded preset is preferred only while the search field is empty; with any query typed,
    // the selection goes to the first preset row that matches.
    selectRow (loaded >= 0 && searchField.isEmpty() ? loaded : list->stepPresetRow (-1, 1));
    listBox.repaint();
    repaint();
}

void PresetBrowser::selectRow (int row)
{
    // Out-of-range rows, and heading or note rows, clear the selection instead, so a step that
    // finds nothing (for example -1) leaves no row selected.
    if (! juce::isPositiveAndBelow (row, (int) list->getRows().size()) || ! list->getRows()[(size_t) row].isPreset())
    {
        listBox.deselectAllRows();
        updateButtons();
        return;
    }

    listBox.selectRow (row);

    // Keep the group's heading in view above the first preset of a group.
    if (row > 0 && ! list->getRows()[(size_t) row - 1].isPreset())
        listBox.scrollToEnsureRowIsOnscreen (row - 1);

    listBox.scrollToEnsureRowIsOnscreen (row);
    updateButtons();
}

void PresetBrowser::moveSelection (int step)
{
    selectRow (list->stepPresetRow (getSelectedRow(), step));
}

juce::String PresetBrowser::keyOfRow (int row) const
{
    return juce::isPositiveAndBelow (row, (int) list->getRows().size()) ? list->getRows()[(size_t) row].key : juce::String();
}

const psets::UserPreset* PresetBrowser::userPresetOnRow (int row) const noexcept
{
    if (! juce::isPositiveAndBelow (row, (int) list->getRows().size()))
        return nullptr;

    const auto& entry = list->getRows()[(size_t) row];
    // userIndex indexes the list's user presets; factory rows give null.
    return entry.kind == psets::PresetRow::Kind::user ? &list->getUserPresets()[(size_t) entry.userIndex] : nullptr;
}

bool PresetBrowser::loadRow (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) list->getRows().size()))
        return false;

    // The entry is copied, not referenced, because a load callback may rebuild the list and free
    // the old rows.
    const auto entry = list->getRows()[(size_t) row];
    bool loaded = false;

    // A factory row with no onLoadProgram set falls through to the user-preset branch, which gives
    // null for it, so nothing loads and the method returns false.
    if (entry.kind == psets::PresetRow::Kind::factory && onLoadProgram != nullptr)
        loaded = onLoadProgram (entry.program);
    else if (const auto* preset = userPresetOnRow (row); preset != nullptr && onLoadUserPreset != nullptr)
        loaded = onLoadUserPreset (*preset);

    if (loaded)
    {
        // The owner may have listed the presets afresh meanwhile: mark by key.
        loadedKey = entry.key;
        listBox.repaint();
    }

    return loaded;
}

void PresetBrowser::toggleFavourite (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) list->getRows().size()) || ! list->getRows()[(size_t) row].isPreset())
        return;

    const auto selectedKey = keyOfRow (getSelectedRow());
    const auto key = list->getRows()[(size_t) row].key;
    // The row under a point 4 px inside the list's top-left corner is the top row on screen; its
    // key pins the scroll position after the favourites group changes size.
    const auto firstVisible = listBox.getRowContainingPosition (4, 4);
    const auto wasFirstKey = keyOfRow (firstVisible);

    list->setFavourite (key, ! list->isFavourite (key));
    listBox.updateContent();

    // The favourites' group above grows or shrinks by a line: keep the same presets in view.
    if (const auto again = list->rowOfKey (selectedKey); again >= 0)
        listBox.selectRow (again, true);

    // When the top row was a heading or a note its key is empty, and the view is left wherever
    // updateContent put it.
    if (wasFirstKey.isNotEmpty())
        if (const auto first = list->rowOfKey (wasFirstKey); first >= 0)
            listBox.getViewport()->setViewPosition (0, first * rowHeight);

    listBox.repaint();
    updateButtons();

    // Hands over the whole favourites list, not only the changed key.
    if (onFavouritesChanged != nullptr)
        onFavouritesChanged (list->getFavourites());
}

void PresetBrowser::updateButtons()
{
    // Only the user's own presets can be renamed or deleted: the buttons show for those.
    const auto* preset = userPresetOnRow (getSelectedRow());
    // Unreadable user presets can be deleted but not renamed.
    renameButton.setVisible (preset != nullptr && preset->isReadable());
    deleteButton.setVisible (preset != nullptr);
}

//==============================================================================
void PresetBrowser::slideIn (bool animate)
{
    // Animated, the card starts a full height above its place (y = -350) and moves down over 220
    // ms, starting at speed 1.6 and ending at 0, so it slows as it lands.
    const auto home = cardBounds();

    if (animate)
    {
        setBounds (home.withY (-home.getHeight()));
        juce::Desktop::getInstance().getAnimator().animateComponent (this, home, 1.0f, 220, false, 1.6, 0.0);
    }
    else
    {
        setBounds (home);
    }

    // Focus is taken only when the card is on screen; a hidden field cannot take it.
    if (isShowing())
    {
        searchField.grabKeyboardFocus();

        // The window may take the focus only once the click that opened the card is over.
        juce::Component::SafePointer<juce::TextEditor> field (&searchField);
        // The retry runs after the 220 ms slide has ended. The SafePointer makes it do nothing if
        // the field has been deleted in the meantime.
        juce::Timer::callAfterDelay (260, [field]
        {
            if (field != nullptr && field->isShowing() && ! field->hasKeyboardFocus (false))
                field->grabKeyboardFocus();
        });
    }
}

void PresetBrowser::slideOut (std::function<void()> whenGone)
{
    // Moves the card to a full height above its place over 180 ms, speeding up as it goes;
    // whenGone fires at 220 ms, after the move has finished.
    const auto away = cardBounds().withY (-cardBounds().getHeight());
    juce::Desktop::getInstance().getAnimator().animateComponent (this, away, 1.0f, 180, false, 0.0, 1.6);
    juce::Timer::callAfterDelay (220, std::move (whenGone));
}

//==============================================================================
bool PresetBrowser::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const int code = key.getKeyCode();
    // A page is one row less than the list shows, and never less than 1: a list 222 px tall fits 9
    // rows of 24, so a page is 8.
    const int page = std::max (1, listBox.getHeight() / rowHeight - 1);

    if (code == juce::KeyPress::upKey)            moveSelection (-1);
    else if (code == juce::KeyPress::downKey)     moveSelection (1);
    else if (code == juce::KeyPress::pageUpKey)   moveSelection (-page);
    else if (code == juce::KeyPress::pageDownKey) moveSelection (page);
    else if (code == juce::KeyPress::homeKey && key.getModifiers().isCtrlDown()) selectRow (list->stepPresetRow (-1, 1));
    else if (code == juce::KeyPress::endKey && key.getModifiers().isCtrlDown())  moveSelection ((int) list->getRows().size());
    else return false;

    return true;
}

bool PresetBrowser::takeKey (const juce::KeyPress& key)
{
    // Once the field has the focus, the keys that follow go to it directly.
    if (searchField.isShowing())
        searchField.grabKeyboardFocus();

    if (keyPressed (key, &searchField))
        return true;

    if (key == juce::KeyPress::returnKey)
    {
        loadSelected();
        return true;
    }

    if (key == juce::KeyPress::escapeKey)
    {
        if (onClose != nullptr)
            onClose();

        return true;
    }

    // Text and its editing keys, as the field takes them (it tells of the change itself).
    const auto mods = key.getModifiers();

    // Keys with Ctrl, Alt or Command are left to the caller.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    // The field's own handling edits the text, and its onTextChange then runs queryChanged.
    return searchField.keyPressed (key);
}

int PresetBrowser::getNumRows() { return (int) list->getRows().size(); }

void PresetBrowser::selectedRowsChanged (int) { updateButtons(); }

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (! juce::isPositiveAndBelow (row, (int) list->getRows().size()) || ! list->getRows()[(size_t) row].isPreset())
        return;

    // A click in the first 30 px stars or unstars the row: x = 12 toggles the star, x = 100 loads
    // the preset, and the card stays open.
    if (event.x < starWidth)
        toggleFavourite (row);
    else
        loadRow (row);

    // Focus goes back to the search field so the user can keep typing or using the arrows.
    searchField.grabKeyboardFocus();
}

juce::String PresetBrowser::getTooltipForRow (int row)
{
    if (const auto* preset = userPresetOnRow (row); preset != nullptr && ! preset->isReadable())
        return "This file cannot be loaded: " + preset->problem + ".";

    return {};
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) list->getRows().size()))
        return;

    const auto& entry = list->getRows()[(size_t) row];
    auto area = juce::Rectangle<int> (0, 0, width, height);

    // The card's ruled lines run under every line of the list.
    g.setColour (blueRule);
    // Bottom pixel of each row, so consecutive rows form evenly spaced ruled lines.
    g.fillRect (0, height - 1, width, 1);

    if (entry.kind == psets::PresetRow::Kind::heading)
    {
        g.setColour (headingInk);
        g.setFont (font (13.0f, true));
        g.drawText (entry.text.toUpperCase(), area.withTrimmedLeft (8).withTrimmedBottom (2), juce::Justification::bottomLeft);
        g.setColour (faintInk);
        g.setFont (font (12.0f));
        // A heading row shows its group's count, right-aligned.
        g.drawText (juce::String (entry.count), area.withTrimmedRight (10).withTrimmedBottom (3), juce::Justification::bottomRight);
        return;
    }

    if (entry.kind == psets::PresetRow::Kind::note)
    {
        g.setColour (faintInk);
        g.setFont (font (13.0f).italicised());
        g.drawText (entry.text, area.withTrimmedLeft (starWidth + 2), juce::Justification::centredLeft);
        return;
    }

    if (selected)
    {
        g.setColour (selectionFill);
        g.fillRoundedRectangle (area.reduced (2, 1).toFloat(), 4.0f);
    }

    // The star: filled gold for a favourite, an outline to click for the others.
    const auto starArea = juce::Rectangle<float> ((float) starWidth, (float) height).withSizeKeepingCentre (15.0f, 15.0f).translated (2.0f, 0.0f);

    if (list->isFavourite (entry.key))
    {
        g.setColour (starGold);
        g.fillPath (star (starArea));
        g.setColour (starGold.darker (0.4f));
        g.strokePath (star (starArea), juce::PathStrokeType (0.8f));
    }
    else
    {
        g.setColour (starOutline);
        g.strokePath (star (starArea), juce::PathStrokeType (1.0f));
    }

    const bool loaded = entry.key == loadedKey;
    // The name runs from x = 32 to 30 px short of the right edge, leaving room for the lamp drawn
    // at width - 26.
    auto text = area.withTrimmedLeft (starWidth + 2).withTrimmedRight (30);
    g.setColour (entry.readable ? ink : faintInk);
    g.setFont (font (15.0f, loaded));
    // At most one line; a long name is squeezed down to 85% of its width before it is cut.
    g.drawFittedText (entry.readable ? entry.text : entry.text + " (unreadable)", text, juce::Justification::centredLeft, 1, 0.85f);

    // The loaded preset's lamp, lit as the blender's own.
    if (loaded)
    {
        // An 18 px strip starting 26 px from the right edge, with a 14 × 14 lamp centred in it.
        const auto lamp = juce::Rectangle<float> ((float) width - 26.0f, 0.0f, 18.0f, (float) height).withSizeKeepingCentre (14.0f, 14.0f);
        const auto glass = Style::drawLampBezel (g, lamp);
        Style::drawJewel (g, glass, lampInner, lampOuter, glass.getCentre().translated (-1.5f, -1.5f), 0.6f);
    }
}

//==============================================================================
juce::String PresetBrowser::countLine() const
{
    // With an empty or whitespace-only query the line is "N presets"; otherwise it is "3 of 120
    // match", or "Nothing matches" when no preset matches.
    const auto total = list->getNumPresets();

    if (list->getQuery().trim().isEmpty())
        return juce::String (total) + " presets";

    const auto found = list->getNumMatching();
    return found == 0 ? juce::String ("Nothing matches") : juce::String (found) + " of " + juce::String (total) + " match";
}

int PresetBrowser::getNumRowsShown() const noexcept { return (int) list->getRows().size(); }

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto card = getLocalBounds().toFloat().reduced (1.0f);

    // Paper in a chrome rim.
    g.setGradientFill (juce::ColourGradient (paperTop, 0.0f, 0.0f, paperBottom, 0.0f, card.getBottom(), false));
    g.fillRoundedRectangle (card, 9.0f);
    g.setGradientFill (juce::ColourGradient (rim, 0.0f, 0.0f, rimShade, 0.0f, card.getBottom(), false));
    g.drawRoundedRectangle (card.reduced (1.0f), 9.0f, 2.5f);

    auto inner = getLocalBounds().reduced (margin, 8);
    auto title = inner.removeFromTop (titleHeight);
    g.setColour (ink);
    g.setFont (titleFont());
    g.drawText ("Presets", title.withTrimmedRight (40), juce::Justification::centredLeft);

    g.setColour (faintInk);
    g.setFont (font (13.0f));
    g.drawText (countLine(), title.withTrimmedRight (40), juce::Justification::centredRight);

    // The recipe card's red rule under its heading.
    g.setColour (redRule);
    // inner.getX() equals margin, so the rule runs from x = 6 to 6 px short of the right edge.
    g.fillRect (inner.getX() - margin + 6, title.getBottom() + 1, getWidth() - 12, 2);

    // The card stays ruled below a short list.
    const auto listArea = listBox.getBounds();
    g.setColour (blueRule);

    // Starts at the bottom pixel of the first empty row slot, to match the row rule in
    // paintListBoxItem. The list's top is y = 86, so with 3 rows the first line is at 86 + 72 + 23
    // = 181. When the rows fill the box the loop draws nothing.
    for (int y = listArea.getY() + getNumRowsShown() * rowHeight + rowHeight - 1; y < listArea.getBottom(); y += rowHeight)
        g.fillRect (listArea.getX(), y, listArea.getWidth(), 1);

    // The same footer strip that resized gives the buttons; the hint leaves 200 px free on the
    // right for them (88 + 8 + 88 = 184).
    auto footer = getLocalBounds().reduced (margin, 8).removeFromBottom (footerHeight - 6);
    g.setColour (faintInk);
    g.setFont (font (12.5f));
    g.drawText (juce::String::fromUTF8 ("Type to search \xc2\xb7 \xe2\x86\x91\xe2\x86\x93 choose \xc2\xb7 Return loads \xc2\xb7 Esc closes"),
                footer.withTrimmedRight (200), juce::Justification::centredLeft);
}

void PresetBrowser::resized()
{
    auto inner = getLocalBounds().reduced (margin, 8);
    auto title = inner.removeFromTop (titleHeight);
    // A 24 × 24 button at the title's right end; paint trims 40 px off the title so text never
    // runs under it.
    closeButton.setBounds (title.removeFromRight (26).withSizeKeepingCentre (24, 24));

    inner.removeFromTop (10);
    searchField.setBounds (inner.removeFromTop (searchHeight));
    inner.removeFromTop (6);

    auto footer = inner.removeFromBottom (footerHeight - 6);
    // Delete sits at the far right and Rename to its left; a hidden Rename leaves its space empty.
    deleteButton.setBounds (footer.removeFromRight (88).withSizeKeepingCentre (88, 24));
    footer.removeFromRight (8);
    renameButton.setBounds (footer.removeFromRight (88).withSizeKeepingCentre (88, 24));

    inner.removeFromBottom (6);
    // The list gets whatever is left: on the 552 × 350 card that is 524 × 222 px.
    listBox.setBounds (inner);
}
} // namespace pelmoria
