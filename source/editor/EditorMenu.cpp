/*
 * Turns the editor's clicks and keys into parameter changes and editor actions, and builds and
 * answers its context menu. Most keys call beginUserAction() and then write a parameter through
 * the processor's parameter state. The listen key works differently: it starts band listening on
 * press, and keyStateChanged or focusLost ends it, all three sharing the listenKeyHeld flag. The
 * menu is rebuilt on each popup click and shown asynchronously. handleMenuResult then maps the
 * chosen id back to an action, reading the menuPresets list that buildContextMenu stored.
 */
#include "Editor.h"

#include "core/FrequencyRanges.h"
#include "core/dsp/LinearPhaseStage.h"
#include "core/settings/ParameterIDs.h"

#include <utility>

// The editor's input: the mouse on the editor itself, the keys, and the context menu.

namespace pelmoria
{
namespace
{
// Amount added to the selected range parameter per Up or Down press, in the parameter's own units:
// 1.0 becomes 1.25, and snapToLegalValue then keeps the result inside the parameter's range.
constexpr float rangeKeyStep = 0.25f;
} // namespace

void Editor::mouseDown (const juce::MouseEvent& event)
{
    // A popup-menu click opens the context menu at the pointer; any other click takes keyboard
    // focus so the shortcuts in keyPressed reach the editor.
    if (event.mods.isPopupMenu())
        showContextMenu (event.getScreenPosition());
    else
        grabKeyboardFocus();
}

//==============================================================================
bool Editor::keyStateChanged (bool isKeyDown)
{
    // Listening ends only on a key release while the flag is set, and only once neither case of L
    // is still down, so letting go of another key during the hold keeps the band playing;
    // returning true consumes that release.
    if (listenKeyHeld && ! isKeyDown && ! juce::KeyPress::isKeyCurrentlyDown ('l') && ! juce::KeyPress::isKeyCurrentlyDown ('L'))
    {
        listenKeyHeld = false;
        listenToBand (-1);
        return true;
    }

    return false;
}

void Editor::focusLost (FocusChangeType)
{
    // Without focus the editor may never see L being released, so losing focus also ends
    // listening; std::exchange clears the flag and yields its old value, so listenToBand(-1) runs
    // only if listening was on.
    if (std::exchange (listenKeyHeld, false))
        listenToBand (-1);
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    // While the preset card is open, typing is searching, wherever the focus was.
    if (presetBrowser != nullptr && presetPrompt == nullptr && presetBrowser->takeKey (key))
        return true;

    const auto mods = key.getModifiers();

    // Any Shift, Ctrl or Alt combination is left unhandled and returned false, so it can reach
    // other handlers.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();

    // Chooses which range the dial edits: 0, 1 or 2 for the S, D and F keys.
    const auto setSelector = [this] (int range)
    {
        beginUserAction();
        processor.getParameterState().getParameterAsValue (ids::dialSelector) = range;
    };

    // Finds the active range parameter from the dial selector; if there is none, nothing is
    // changed and beginUserAction is not called.
    const auto nudgeRange = [this] (float delta)
    {
        const auto selector = (int) processor.getParameterState().getParameterAsValue (ids::dialSelector).getValue();
        auto* parameter = processor.getParameterState().getParameter (rangeDialId (selector));

        if (parameter == nullptr)
            return;

        auto value = processor.currentRangeValue();
        beginUserAction();
        const auto& range = parameter->getNormalisableRange();
        // Adds delta to the current value, snaps it into the parameter's normalisable range and
        // writes it back through the Value.
        value = range.snapToLegalValue ((float) value.getValue() + delta);
    };

    // Held over a band fader: listen to that band until the key is let go.
    if (code == 'l' || code == 'L')
    {
        // Key repeat arrives as further presses while L is held, and the flag stops them from
        // restarting listening; only a band index of 0 or more starts it.
        if (! listenKeyHeld && view != nullptr)
        {
            const int band = view->bandAt (view->getMouseXYRelative());

            if (band >= 0)
            {
                listenKeyHeld = true;
                listenToBand (band);
            }
        }

        // Consumed even when no band is under the mouse, so L never falls through to later checks.
        return true;
    }

    if (code == 'p' || code == 'P')
    {
        // Opens the browser when none is open, otherwise asks for it to close.
        showPresetBrowser (presetBrowser == nullptr);
        return true;
    }

    if (code == 's') { setSelector (0); return true; }
    if (code == 'd') { setSelector (1); return true; }
    if (code == 'f') { setSelector (2); return true; }

    if (code == juce::KeyPress::upKey)   { nudgeRange (rangeKeyStep); return true; }
    if (code == juce::KeyPress::downKey) { nudgeRange (-rangeKeyStep); return true; }

    if (code == 'v' || code == 'V' || code == 'k' || code == 'K')
    {
        // Clicking the toggle button lets its own click handling flip the view, for either V or K.
        viewToggleButton.triggerClick();
        return true;
    }

    if (code == 't')
    {
        beginUserAction();
        auto enabled = processor.getParameterState().getParameterAsValue (ids::turboEnabled);
        enabled = ! (bool) enabled.getValue();
        return true;
    }

    if (code == 'g' || code == 'G')
    {
        beginUserAction();
        auto autoGain = processor.getParameterState().getParameterAsValue (ids::autoGain);
        autoGain = ! (bool) autoGain.getValue();
        return true;
    }

    if (code == 'm' || code == 'M')
    {
        beginUserAction();
        auto mode = processor.getParameterState().getParameterAsValue (ids::stereoMode);
        // Cycles the stereo mode and wraps: with numStereoModes of 3, mode 2 goes to 0.
        mode = ((int) mode.getValue() + 1) % numStereoModes;
        return true;
    }

    if (code == 'c' || code == 'C')
    {
        // Passes -1, whereas the Compare menu passes slot 0 or 1.
        switchCompareSlot (-1);
        return true;
    }

    if (code == '[' || code == ']')
    {
        // ] steps forward by one preset, [ back by one.
        stepPreset (code == ']' ? 1 : -1);
        return true;
    }

    if (code == 'z' || code == 'Z')
    {
        // Undo goes straight to the processor's undo manager, with no beginUserAction first.
        processor.getUndoManager().undo();
        return true;
    }

    return false;
}

//==============================================================================
juce::PopupMenu Editor::buildContextMenu()
{
    // Each PopupMenu, submenus included, is given the editor's look-and-feel on its own.
    juce::PopupMenu presets, viewMenu, menu;
    presets.setLookAndFeel (&style.getObject());
    viewMenu.setLookAndFeel (&style.getObject());
    menu.setLookAndFeel (&style.getObject());

    presets.addItem (browsePresetsItem, juce::String::fromUTF8 ("Browse Presets\xe2\x80\xa6"), true, presetBrowser != nullptr);
    presets.addSeparator();
    presets.addItem (saveXmlItem, "Save XML");
    presets.addItem (loadXmlItem, "Load XML");
    presets.addSeparator();
    presets.addItem (savePresetItem, juce::String::fromUTF8 ("Save Preset\xe2\x80\xa6"));

    // Read afresh each time, so presets added by hand show up.
    juce::PopupMenu userPresets;
    userPresets.setLookAndFeel (&style.getObject());
    // Kept in menuPresets because handleMenuResult maps a chosen id back to an entry by its index
    // in this same list.
    menuPresets = userPresetFolder().list (parameterLookup());

    for (size_t i = 0; i < menuPresets.size(); ++i)
    {
        const auto& preset = menuPresets[i];
        // The id is firstUserPresetItem plus the index, so the third preset gets
        // firstUserPresetItem + 2; an unreadable preset is listed with a suffix and disabled so it
        // cannot be picked.
        userPresets.addItem (firstUserPresetItem + (int) i, preset.isReadable() ? preset.name : preset.name + " (unreadable)",
                             preset.isReadable());
    }

    // A disabled placeholder keeps the submenu from being empty.
    if (menuPresets.empty())
        userPresets.addItem (noUserPresetsItem, "(none saved)", false);

    presets.addSubMenu ("User Presets", userPresets);
    presets.addSeparator();
    presets.addItem (previousPresetItem, "Previous Preset");
    presets.addItem (nextPresetItem, "Next Preset");
    presets.addSeparator();
    const auto blend = processor.getBlendSession().getStatus();
    presets.addItem (blendItem, juce::String::fromUTF8 ("Blend to Reference\xe2\x80\xa6"));
    // Apply is enabled only when the blend session can be applied, Cancel only while one is
    // active.
    presets.addItem (applyBlendItem, "Apply Blend", blend.canApply());
    presets.addItem (cancelBlendItem, "Cancel Blend", blend.isActive());
    presets.addItem (importCurveItem, juce::String::fromUTF8 ("Import Curve\xe2\x80\xa6"));
    presets.addSeparator();
    presets.addItem (resetItem, "Reset to Default");

    viewMenu.addItem (toggleViewItem, "Toggle Front/Back View");
    viewMenu.addItem (showResponseCurveItem, "Show Response Curve", true, userSettings.showResponseCurve);

    juce::PopupMenu sizeMenu;
    sizeMenu.setLookAndFeel (&style.getObject());

    for (size_t i = 0; i < UserSettings::sizesOffered.size(); ++i)
    {
        const auto percent = UserSettings::sizesOffered[i];
        // Ids run from firstSizeItem by index into sizesOffered; the size equal to the current
        // sizePercent is ticked.
        sizeMenu.addItem (firstSizeItem + (int) i, juce::String (percent) + " %", true, percent == userSettings.sizePercent);
    }

    viewMenu.addSubMenu ("Size", sizeMenu);

    juce::PopupMenu compareMenu;
    compareMenu.setLookAndFeel (&style.getObject());
    const auto live = processor.getCompareSlots().liveSlot();
    compareMenu.addItem (compareAItem, "A", true, live == 0);
    compareMenu.addItem (compareBItem, "B", true, live == 1);
    compareMenu.addSeparator();
    compareMenu.addItem (copyAToBItem, "Copy A to B");
    compareMenu.addItem (copyBToAItem, "Copy B to A");

    juce::PopupMenu phaseMenu;
    phaseMenu.setLookAndFeel (&style.getObject());
    const auto* phase = processor.getParameterState().getRawParameterValue (ids::phaseMode);
    // Linear counts as chosen when the raw value is 0.5 or more; if the parameter cannot be found,
    // Natural is ticked.
    const bool linear = phase != nullptr && phase->load() >= 0.5f;
    phaseMenu.addItem (phaseNaturalItem, "Natural", true, ! linear);
    // The label rounds the latency to whole milliseconds: 0.0213 s shows as 21 ms.
    phaseMenu.addItem (phaseLinearItem, "Linear (" + juce::String (juce::roundToInt (LinearPhaseLayout::latencySeconds * 1000.0))
                                            + " ms latency)", true, linear);

    menu.addItem (aboutItem, "About Pelmoria");
    menu.addSeparator();
    menu.addSubMenu ("Presets", presets);
    menu.addSubMenu ("View", viewMenu);
    menu.addSubMenu ("Compare", compareMenu);
    menu.addSubMenu ("Phase", phaseMenu);
    menu.addSeparator();
    menu.addItem (undoItem, "Undo");
    // Redo is enabled only when there is something to redo, while Undo is always enabled.
    menu.addItem (redoItem, "Redo", processor.getUndoManager().canRedo());
    return menu;
}

void Editor::showContextMenu (const juce::Point<int>& screenPosition)
{
    auto menu = buildContextMenu();
    // The menu answers after this call returns; the SafePointer turns null if the editor is
    // deleted first, and the callback then does nothing.
    juce::Component::SafePointer<Editor> safeThis (this);

    // A one-pixel target area anchors the menu at the click point.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safeThis] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handleMenuResult (result);
                        });
}

void Editor::handleMenuResult (int result)
{
    // Size and user-preset ids are computed from an index, so they are range-checked before the
    // switch: firstSizeItem + 1 selects sizesOffered[1].
    if (result >= firstSizeItem && result < firstSizeItem + (int) UserSettings::sizesOffered.size())
    {
        setSizePercent (UserSettings::sizesOffered[(size_t) (result - firstSizeItem)]);
        return;
    }

    // Indexes the list stored by the last buildContextMenu; an id past its size falls through to
    // the switch.
    if (result >= firstUserPresetItem && result < firstUserPresetItem + (int) menuPresets.size())
    {
        loadUserPreset (menuPresets[(size_t) (result - firstUserPresetItem)]);
        return;
    }

    switch (result)
    {
        case aboutItem:      showAboutOverlay (true); break;
        case saveXmlItem:    chooseFileAndSaveSettings(); break;
        case loadXmlItem:    chooseFileAndLoadSettings(); break;
        case savePresetItem: askForPresetName(); break;
        case browsePresetsItem: showPresetBrowser (presetBrowser == nullptr); break;
        case resetItem:      resetToDefaults(); break;
        case phaseNaturalItem: setLinearPhase (false); break;
        case phaseLinearItem:  setLinearPhase (true); break;
        case compareAItem:   switchCompareSlot (0); break;
        case compareBItem:   switchCompareSlot (1); break;
        case copyAToBItem:   copyCompareSlot (0, 1); break;
        case copyBToAItem:   copyCompareSlot (1, 0); break;
        case previousPresetItem: stepPreset (-1); break;
        case nextPresetItem:     stepPreset (1); break;
        case blendItem:          chooseReferenceAndStartBlend(); break;
        case applyBlendItem:     applyBlend(); break;
        case cancelBlendItem:    cancelBlend(); break;
        case importCurveItem:    chooseCurveAndImport(); break;
        case toggleViewItem: toggleView(); break;
        case showResponseCurveItem: setResponseCurveShown (! userSettings.showResponseCurve); break;
        case undoItem:       processor.getUndoManager().undo(); break;
        case redoItem:       processor.getUndoManager().redo(); break;
        // Any id not listed here does nothing.
        default:             break;
    }
}
} // namespace pelmoria
