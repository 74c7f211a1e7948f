#pragma once

#include "presets/PresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace pelmoria
{
/** The recipe card: every preset by name on a card that slides down over the jar, grouped
    by style, with the user's favourites first and their own presets last, a search field
    that narrows the list as the user types, and a star per preset.

    The search field keeps the keys: typing searches, the arrows (and Page Up/Down, Home,
    End) move the selection, Return loads it, Escape closes. A click loads and the card
    stays, so presets can be heard one after another; a click on a star marks a favourite.
    The loaded preset carries a lit lamp. The card only shows and asks: what loading,
    renaming and deleting do is the owner's, through the callbacks. */
class PresetBrowser : public juce::Component, private juce::ListBoxModel, public juce::KeyListener
{
public:
    PresetBrowser();
    ~PresetBrowser() override;

    /** Where the card lies on the editor's layer, over the jar of either face. */
    static juce::Rectangle<int> cardBounds() noexcept { return { 36, 26, 552, 350 }; }

    static constexpr int rowHeight = 24;

    /** Lists these user presets and favourites; the query and, where it still shows, the
        selection stay. */
    void setPresets (std::vector<psets::UserPreset> userPresets, const juce::StringArray& favourites);

    /** Marks the preset with this key as the loaded one and brings it into view. */
    void setLoadedKey (const juce::String& key);
    const juce::String& getLoadedKey() const noexcept { return loadedKey; }

    const psets::PresetList& getList() const noexcept { return *list; }
    juce::TextEditor& getSearchField() noexcept { return searchField; }
    juce::ListBox& getListBox() noexcept { return listBox; }
    juce::TextButton& getRenameButton() noexcept { return renameButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }

    int getSelectedRow() const noexcept { return listBox.getSelectedRow(); }
    void selectRow (int row);

    /** Moves the selection `step` presets up or down the list. */
    void moveSelection (int step);

    /** Loads the preset on a row (the selected one): true if it loaded. */
    bool loadRow (int row);
    bool loadSelected() { return loadRow (getSelectedRow()); }

    /** Stars or unstars the preset on a row. */
    void toggleFavourite (int row);

    /** The user preset on a row, or null for any other row. */
    const psets::UserPreset* userPresetOnRow (int row) const noexcept;

    /** Slides down into place (or just appears), and takes the keys. */
    void slideIn (bool animate);

    /** Slides up out of sight and calls `whenGone` once it has. */
    void slideOut (std::function<void()> whenGone);

    std::function<bool (int program)> onLoadProgram;
    std::function<bool (const psets::UserPreset&)> onLoadUserPreset;
    std::function<void (const psets::UserPreset&)> onRename, onDelete;
    std::function<void (const juce::StringArray& favourites)> onFavouritesChanged;
    std::function<void()> onClose;

    /** A key the editor passes on while the card is open (the keyboard focus may be on the
        blender, or nowhere the window knows of): it searches, moves, loads or closes as in
        the search field, which takes the focus. True if the key was the card's. */
    bool takeKey (const juce::KeyPress& key);

    /** The search field's keys that move in the list (it listens to them before the field
        sees them): true if the key was one. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

    void queryChanged();
    juce::String keyOfRow (int row) const; // empty for a heading, a note or no row
    void updateButtons();
    juce::String countLine() const;
    int getNumRowsShown() const noexcept;

    std::unique_ptr<psets::PresetList> list;
    juce::TextEditor searchField;
    juce::ListBox listBox { "Presets", this };
    juce::TextButton closeButton, renameButton, deleteButton;
    juce::String loadedKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace pelmoria
