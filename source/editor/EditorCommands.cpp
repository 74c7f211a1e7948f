/*
 * Carries out what the editor's menu, keys and preset card ask for: presets, compare slots, phase,
 * reset, settings files, reference blends, curve imports and the About screen. Each action that
 * changes parameters first calls beginUserAction, so it becomes its own undo step. It then sets
 * values as gestures the host hears and, where the host set them, calls copyState so the tree
 * takes them into that same step. Outcomes go to the notice banner, and several actions also pulse
 * the visualiser when one exists. File choosers run asynchronously and hold a SafePointer, and the
 * prompt and preset card are handed to shared_ptrs on closing, so a late callback never reaches a
 * deleted editor or component.
 */
#include "Editor.h"

#include "analysis/BlenderVisualizer.h"
#include "analysis/blend/CurveFit.h"
#include "core/settings/ParameterIDs.h"
#include "core/Parameters.h"
#include "core/SettingsDocument.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetList.h"

// What the editor's menu and keys do: presets, compare slots, reset, settings files,
// blend to a reference and the About screen.

namespace pelmoria
{
namespace
{
// Wraps a name between an opening and a closing mark, each built from UTF-8 bytes; banner messages
// that name a preset or file use it.
juce::String quoted (const juce::String& name)
{
    return juce::String::fromUTF8 ("\xe2\x80\x9c") + name + juce::String::fromUTF8 ("\xe2\x80\x9d");
}

// Quotes only the file's name, so the banner shows no folder path.
juce::String quoted (const juce::File& file)
{
    return quoted (file.getFileName());
}

/** What the jar says while a blend reads its reference or listens; empty otherwise. */
juce::String blendStatusLine (const BlendSession::Status& blend)
{
    // Progress is a fraction, so 0.374 reads as "37 %". Once canApply() holds, the line stops
    // counting toward secondsNeeded and tells the user to apply instead.
    switch (blend.stage)
    {
        case BlendSession::Stage::readingReference:
            return "Blend: reading the reference " + juce::String (juce::roundToInt (100.0 * blend.progress)) + " %";

        case BlendSession::Stage::listening:
            return blend.canApply()
                       ? "Blend ready: Apply Blend in the menu (" + juce::String ((int) blend.secondsHeard) + " s heard)"
                       : "Blend: listening, " + juce::String ((int) blend.secondsHeard) + " s of "
                             + juce::String ((int) BlendSession::secondsNeeded) + " heard";

        // Both stages end at the empty string, which timerCallback passes to the jar.
        case BlendSession::Stage::failed:
        case BlendSession::Stage::idle:
            break;
    }

    return {};
}
} // namespace

void Editor::switchCompareSlot (int slot)
{
    // A negative slot picks the other one: with slot 0 live, 1 - 0 gives 1; with slot 1 live, it
    // gives 0.
    const auto target = slot < 0 ? 1 - processor.getCompareSlots().liveSlot() : slot;

    // The slot is already live, so there is no undo step and no pulse, and a repeated key press
    // leaves the history alone.
    if (target == processor.getCompareSlots().liveSlot())
        return;

    // The undo step opens before makeLive, so the whole swap of settings falls into it.
    beginUserAction();
    processor.getCompareSlots().makeLive (target);

    if (visualizer != nullptr)
        visualizer->triggerPulse ("Settings " + CompareSlots::letter (target));
}

void Editor::setLinearPhase (bool linear)
{
    // Reads the raw phase value, where 0.5 or above means Linear.
    const auto* phase = processor.getParameterState().getRawParameterValue (ids::phaseMode);

    // A missing parameter, or a mode that is already the one asked for, returns before an undo
    // step opens.
    if (phase == nullptr || (phase->load() >= 0.5f) == linear)
        return;

    beginUserAction();
    setAsUser (ids::phaseMode, linear ? 1.0f : 0.0f);
    // Takes the host-set value into the tree now, inside the step just opened.
    processor.getParameterState().copyState();

    if (visualizer != nullptr)
        visualizer->triggerPulse (linear ? "Phase  Linear" : "Phase  Natural");
}

void Editor::copyCompareSlot (int from, int to)
{
    beginUserAction();
    // The undo step above opens even when from equals to.
    processor.getCompareSlots().copy (from, to);
    noticeBanner.show ("Copied settings " + CompareSlots::letter (from) + " to " + CompareSlots::letter (to) + ".",
                       NoticeBanner::Kind::info);
}

void Editor::stepPreset (int step)
{
    // programInStyle finds the program `step` places away within the current program's style, and
    // loadProgram loads it.
    loadProgram (psets::programInStyle (processor.getCurrentProgram(), step));
}

void Editor::resetToDefaults()
{
    // An imported curve leaves the jar first; this touches no parameter, so it runs before the
    // undo step opens.
    forgetCurve();
    beginUserAction();

    for (auto* parameter : processor.getParameters())
    {
        // The range selector keeps its value; every other parameter goes back to its default.
        if (dynamic_cast<TheDialSelectorParameter*> (parameter) != nullptr)
            continue;

        // Each parameter is set on its own, and the host hears each change, all within the one
        // undo step.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    // The tree takes host-set values in lazily; take them in now, into this undo step.
    processor.getParameterState().copyState();
}

//==============================================================================
// Settings files
void Editor::chooseFileAndSaveSettings()
{
    // Proposes a file in the user's documents folder. The chooser is held in fileChooser because
    // launchAsync returns at once and the dialog needs the chooser to stay alive.
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Pelmoria Settings.xml");
    fileChooser = std::make_unique<juce::FileChooser> ("Save Pelmoria settings", start, "*.xml");

    juce::Component::SafePointer<Editor> safeThis (this);
    // The dialog asks before replacing a file. The callback adds .xml to a name typed without it,
    // so "Mix" is saved as "Mix.xml".
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  // An empty result means the dialog was cancelled; a null
                                  // SafePointer means the editor closed while it was open.
                                  if (safeThis != nullptr && file != juce::File())
                                      safeThis->saveSettingsTo (file.hasFileExtension ("xml") ? file : file.withFileExtension ("xml"));
                              });
}

void Editor::chooseFileAndLoadSettings()
{
    // Opens in the documents folder itself and lists only .xml files.
    chooseFileToOpen ("Load Pelmoria settings", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.xml",
                      [] (Editor& editor, const juce::File& file) { editor.loadSettingsFrom (file); });
}

void Editor::chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                               std::function<void (Editor&, const juce::File&)> open)
{
    // Assigning a new chooser deletes any earlier one that fileChooser held.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, patterns);

    juce::Component::SafePointer<Editor> safeThis (this);
    // The handler is moved into the callback and gets the editor by reference only after the
    // SafePointer check.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis, open = std::move (open)] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  if (safeThis != nullptr && file != juce::File())
                                      open (*safeThis, file);
                              });
}

bool Editor::saveSettingsTo (const juce::File& file)
{
    // saveToFile reports a failure as a non-empty reason, which the banner shows after the file's
    // name. Saving opens no undo step.
    if (const auto error = settings::saveToFile (processor, file); error.isNotEmpty())
    {
        noticeBanner.show ("Could not save the settings to " + quoted (file) + ": " + error + ".", NoticeBanner::Kind::error);
        return false;
    }

    noticeBanner.show ("Saved the settings to " + quoted (file) + ".", NoticeBanner::Kind::info);
    return true;
}

bool Editor::loadSettingsFrom (const juce::File& file)
{
    // The undo step opens before the load, whatever the outcome of the load.
    beginUserAction();

    if (const auto error = settings::loadFromFile (processor, file); error.isNotEmpty())
    {
        noticeBanner.show ("Could not load " + quoted (file) + ": " + error + ". Nothing was changed.",
                           NoticeBanner::Kind::error);
        return false;
    }

    noticeBanner.show ("Loaded the settings from " + quoted (file) + ".", NoticeBanner::Kind::info);
    return true;
}

//==============================================================================
// User presets: saved under a name asked for in the editor, loaded from the menu.
settings::ParameterLookup Editor::parameterLookup() const
{
    // Answers whether an id names a parameter of this processor. The lambda holds the parameter
    // state by reference, so it must not outlive the processor.
    return [&state = processor.getParameterState()] (const juce::String& id) { return state.getParameter (id) != nullptr; };
}

PresetNamePrompt& Editor::openPresetPrompt()
{
    // The prompt is created once, filling the content area, and later calls reuse it while it is
    // open.
    if (presetPrompt == nullptr)
    {
        presetPrompt = std::make_unique<PresetNamePrompt>();
        content.addAndMakeVisible (*presetPrompt);
        presetPrompt->setBounds (content.getLocalBounds());
    }

    // Each opening resets onCancel and clears onConfirm, so a confirm handler left from an earlier
    // delete question cannot fire. The caller sets onSave and onReplace.
    presetPrompt->onCancel = [this] { closePresetPrompt(); };
    presetPrompt->onConfirm = nullptr;
    // Raises the prompt without giving it focus.
    presetPrompt->toFront (false);
    return *presetPrompt;
}

void Editor::askForPresetName()
{
    auto& prompt = openPresetPrompt();
    // Saving never overwrites at first; if the prompt asks to replace, the answer comes back
    // through onReplace with replace true.
    prompt.onSave = [this] (const juce::String& name) { saveUserPreset (name, false); };
    prompt.onReplace = [this] (const juce::String& name) { saveUserPreset (name, true); };
    // The name field starts empty.
    prompt.askForName ({});
}

void Editor::closePresetPrompt()
{
    if (presetPrompt == nullptr)
        return;

    // The prompt may be inside one of its own callbacks: it goes once that has returned.
    content.removeChildComponent (presetPrompt.get());
    // Ownership moves into a shared_ptr held only by the queued lambda. The prompt is deleted when
    // that lambda is destroyed, after any of the prompt's own callbacks has returned.
    juce::MessageManager::callAsync ([prompt = std::shared_ptr<PresetNamePrompt> (presetPrompt.release())] {});

    // Focus goes back to the card's search field if the card is open, and otherwise to the editor
    // for its keys.
    if (presetBrowser != nullptr)
        presetBrowser->getSearchField().grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

bool Editor::saveUserPreset (const juce::String& name, bool replace)
{
    const auto folder = userPresetFolder();

    // checkName returns empty for a usable name, or a reason. The reason gets a capital letter and
    // a full stop, so "abc" shows as "Abc.".
    if (const auto why = psets::UserPresetFolder::checkName (name); why.isNotEmpty())
    {
        // When called while no prompt is open, the prompt is opened first so showProblem has
        // somewhere to appear.
        if (presetPrompt == nullptr)
            askForPresetName();

        presetPrompt->showProblem (why.substring (0, 1).toUpperCase() + why.substring (1) + ".");
        return false;
    }

    // The name is checked as typed, but the tidied name is the one tested, saved and shown.
    const auto tidy = psets::UserPresetFolder::tidyName (name);

    // An existing preset is not overwritten silently: the prompt asks, and a yes comes back here
    // with replace true.
    if (! replace && folder.contains (tidy, parameterLookup()))
    {
        if (presetPrompt == nullptr)
            askForPresetName();

        presetPrompt->askToReplace (tidy);
        return false;
    }

    // A null document becomes its own reason, so both kinds of failure share one banner path.
    const auto document = settings::createPresetDocument (processor);
    const auto why = document == nullptr ? juce::String ("the settings could not be written as XML")
                                         : folder.save (tidy, *document, replace ? psets::UserPresetFolder::Overwrite::yes
                                                                                 : psets::UserPresetFolder::Overwrite::no);
    // The prompt closes before the outcome is known, so a failure appears in the banner and not in
    // the prompt.
    closePresetPrompt();

    if (why.isNotEmpty())
    {
        noticeBanner.show ("Could not save the preset " + quoted (tidy) + ": " + why + ".", NoticeBanner::Kind::error);
        return false;
    }

    noticeBanner.show ("Saved the preset " + quoted (tidy) + ".", NoticeBanner::Kind::info);
    // Lists the folder again so the card shows the new preset.
    refreshPresetBrowser();
    return true;
}

bool Editor::loadUserPreset (const psets::UserPreset& preset)
{
    // The file is read before any undo step opens, so an unreadable preset leaves the history
    // untouched.
    auto result = userPresetFolder().read (preset, parameterLookup());

    if (result.document == nullptr)
    {
        noticeBanner.show ("Could not load the preset " + quoted (preset.name) + ": " + result.error + ". Nothing was changed.",
                           NoticeBanner::Kind::error);
        return false;
    }

    beginUserAction();

    // False here means the document holds no settings.
    if (! settings::installPreset (processor, *result.document))
    {
        noticeBanner.show ("Could not load the preset " + quoted (preset.name) + ": it holds no settings. Nothing was changed.",
                           NoticeBanner::Kind::error);
        return false;
    }

    if (visualizer != nullptr)
        visualizer->triggerPulse (preset.name);

    // Marks the user preset as loaded, replacing any factory key.
    loadedPresetKey = psets::PresetList::userKey (preset.name);
    // The preset replaces what an imported curve set, so the curve leaves the jar.
    forgetCurve();

    if (presetBrowser != nullptr)
        presetBrowser->setLoadedKey (loadedPresetKey);

    return true;
}

void Editor::askToRenameUserPreset (const psets::UserPreset& preset)
{
    auto& prompt = openPresetPrompt();
    // The preset is captured by value, so the callbacks still name the old preset after the list
    // is refreshed.
    prompt.onSave = [this, preset] (const juce::String& name) { renameUserPreset (preset, name, false); };
    prompt.onReplace = [this, preset] (const juce::String& name) { renameUserPreset (preset, name, true); };
    // Prefilled with the current name, with a rename question and a Rename button.
    prompt.askForName (preset.name, "Rename the preset " + quoted (preset.name) + " to:", "Rename");
}

bool Editor::renameUserPreset (const psets::UserPreset& preset, const juce::String& newName, bool replace)
{
    const auto folder = userPresetFolder();
    const auto tidy = psets::UserPresetFolder::tidyName (newName);

    // Unlike saving, a problem is shown only if the prompt is open; without one, the call just
    // returns false.
    if (const auto why = psets::UserPresetFolder::checkName (newName); why.isNotEmpty())
    {
        if (presetPrompt != nullptr)
            presetPrompt->showProblem (why.substring (0, 1).toUpperCase() + why.substring (1) + ".");

        return false;
    }

    // A new spelling of the same name is no clash.
    const bool sameName = tidy.equalsIgnoreCase (preset.name);

    // Renaming "drums" to "Drums" counts as sameName, skips the question and passes overwrite,
    // because the match found in the folder would be this preset itself.
    if (! replace && ! sameName && folder.contains (tidy, parameterLookup()))
    {
        if (presetPrompt != nullptr)
            presetPrompt->askToReplace (tidy);

        return false;
    }

    const auto why = folder.rename (preset, tidy, replace || sameName ? psets::UserPresetFolder::Overwrite::yes
                                                                      : psets::UserPresetFolder::Overwrite::no,
                                    parameterLookup());
    closePresetPrompt();

    if (why.isNotEmpty())
    {
        noticeBanner.show ("Could not rename the preset " + quoted (preset.name) + ": " + why + ".", NoticeBanner::Kind::error);
        return false;
    }

    // Its star and its mark follow it to the new name.
    const auto oldKey = psets::PresetList::userKey (preset.name), newKey = psets::PresetList::userKey (tidy);
    // Favourites are read afresh from disk, and the list changes only if the old key was starred.
    auto favourites = UserSettings::load().favourites;

    if (favourites.contains (oldKey))
    {
        favourites.removeString (oldKey);
        favourites.addIfNotAlreadyThere (newKey);
        setFavourites (favourites);
    }

    // The loaded mark follows the rename, so the card still highlights the preset.
    if (loadedPresetKey == oldKey)
        loadedPresetKey = newKey;

    refreshPresetBrowser();

    if (presetBrowser != nullptr)
    {
        presetBrowser->setLoadedKey (loadedPresetKey);
        // Refreshing comes first, so rowOfKey finds the renamed preset's new row, which is then
        // selected.
        presetBrowser->selectRow (presetBrowser->getList().rowOfKey (newKey));
    }

    noticeBanner.show ("Renamed the preset " + quoted (preset.name) + " to " + quoted (tidy) + ".", NoticeBanner::Kind::info);
    return true;
}

void Editor::askToDeleteUserPreset (const psets::UserPreset& preset)
{
    auto& prompt = openPresetPrompt();
    // Deletion waits for the confirm button; cancelling only closes the prompt.
    prompt.onConfirm = [this, preset] { deleteUserPreset (preset); };
    prompt.askToConfirm ("Delete the preset " + quoted (preset.name) + "? This cannot be undone.", "Delete");
}

bool Editor::deleteUserPreset (const psets::UserPreset& preset)
{
    // The prompt closes before the removal is tried, whether or not it works.
    closePresetPrompt();

    if (const auto why = userPresetFolder().remove (preset); why.isNotEmpty())
    {
        noticeBanner.show ("Could not delete the preset " + quoted (preset.name) + ": " + why + ".", NoticeBanner::Kind::error);
        return false;
    }

    // A deleted preset's star is dropped from the saved favourites.
    auto favourites = UserSettings::load().favourites;

    if (favourites.contains (psets::PresetList::userKey (preset.name)))
    {
        favourites.removeString (psets::PresetList::userKey (preset.name));
        setFavourites (favourites);
    }

    refreshPresetBrowser();
    noticeBanner.show ("Deleted the preset " + quoted (preset.name) + ".", NoticeBanner::Kind::info);
    return true;
}

//==============================================================================
// The preset card over the jar.
void Editor::showPresetBrowser (bool show)
{
    // The card is already shown or hidden as asked, so nothing happens.
    if (show == (presetBrowser != nullptr))
        return;

    if (! show)
    {
        // It goes once it has slid away (at once where nothing is on screen to slide), and
        // never inside one of its own callbacks.
        auto leaving = std::shared_ptr<PresetBrowser> (presetBrowser.release());

        // On screen, the card slides out and the completion removes it from its parent. The
        // lambda's own copy of the shared_ptr keeps the card alive until that lambda is destroyed.
        if (isShowing())
        {
            leaving->slideOut ([leaving]
            {
                if (auto* parent = leaving->getParentComponent())
                    parent->removeChildComponent (leaving.get());
            });
        }
        else
        {
            // Off screen, the card is removed at once and deleted when the queued lambda drops the
            // last reference.
            content.removeChildComponent (leaving.get());
            juce::MessageManager::callAsync ([leaving] {});
        }

        // Keys go back to the editor.
        grabKeyboardFocus();
        return;
    }

    presetBrowser = std::make_unique<PresetBrowser>();
    // A factory program chosen on the card. Setting lastSeenProgram here stops followLoadedProgram
    // from handling the same change again, and the loaded key names the program.
    presetBrowser->onLoadProgram = [this] (int program)
    {
        loadProgram (program);
        lastSeenProgram = processor.getCurrentProgram();
        forgetCurve();
        loadedPresetKey = psets::PresetList::factoryKey (program);
        return true;
    };
    // The card receives whether the load worked.
    presetBrowser->onLoadUserPreset = [this] (const psets::UserPreset& preset) { return loadUserPreset (preset); };
    presetBrowser->onRename = [this] (const psets::UserPreset& preset) { askToRenameUserPreset (preset); };
    presetBrowser->onDelete = [this] (const psets::UserPreset& preset) { askToDeleteUserPreset (preset); };
    presetBrowser->onFavouritesChanged = [this] (const juce::StringArray& favourites) { setFavourites (favourites); };
    presetBrowser->onClose = [this] { showPresetBrowser (false); };

    content.addAndMakeVisible (*presetBrowser);
    // The presets are listed before setLoadedKey, so the key has rows to match.
    refreshPresetBrowser();
    presetBrowser->setLoadedKey (loadedPresetKey);

    // Above the faces and their buttons; below a prompt, the About screen and the banner.
    for (auto* above : { static_cast<juce::Component*> (presetPrompt.get()), static_cast<juce::Component*> (aboutOverlay.get()),
                         static_cast<juce::Component*> (&noticeBanner) })
        if (above != nullptr)
            above->toFront (false);

    // The card is told whether the editor is on screen.
    presetBrowser->slideIn (isShowing());
}

void Editor::refreshPresetBrowser()
{
    // Lists the folder afresh, so files added by hand appear, along with the favourites saved on
    // disk.
    if (presetBrowser != nullptr)
        presetBrowser->setPresets (userPresetFolder().list (parameterLookup()), UserSettings::load().favourites);
}

void Editor::setFavourites (const juce::StringArray& favourites)
{
    userSettings = UserSettings::load(); // another editor may have changed the rest meanwhile
    userSettings.favourites = favourites;
    userSettings.save();
}

void Editor::followLoadedProgram()
{
    // A program chosen elsewhere (the host, a style button, the keys) is the loaded preset now.
    const auto program = processor.getCurrentProgram();

    // lastSeenProgram starts at -1, so the first call takes up the current program unless that is
    // -1 too.
    if (program == lastSeenProgram)
        return;

    lastSeenProgram = program;
    loadedPresetKey = psets::PresetList::factoryKey (program);
    // A new program replaces what an imported curve set.
    forgetCurve();

    if (presetBrowser != nullptr)
        presetBrowser->setLoadedKey (loadedPresetKey);
}

//==============================================================================
// Blend to a reference: the session runs in the processor; a timer follows it into the
// jar, and a failure into the banner.
void Editor::chooseReferenceAndStartBlend()
{
    // Opens in the music folder, allows several files and lists the audio extensions given below.
    const auto start = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    fileChooser = std::make_unique<juce::FileChooser> ("Blend to a reference: choose one or more reference recordings", start,
                                                       "*.wav;*.wave;*.aif;*.aiff;*.flac;*.ogg");

    juce::Component::SafePointer<Editor> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled dialog gives no results, and no blend starts.
                                  if (safeThis != nullptr && ! chooser.getResults().isEmpty())
                                      safeThis->startBlend (chooser.getResults());
                              });
}

void Editor::startBlend (const juce::Array<juce::File>& references)
{
    // The session takes the current sample rate. The callback runs at once so the jar shows the
    // first status without waiting 250 ms for the first tick at 4 Hz.
    processor.getBlendSession().start (references, processor.getSampleRate());
    timerCallback();
    startTimerHz (4);
}

void Editor::applyBlend()
{
    // On failure no undo step opens and the session is not cancelled; only the banner reports it.
    const auto fit = processor.getBlendSession().fit();

    if (! fit.succeeded())
    {
        noticeBanner.show ("Could not blend to the reference: " + fit.problem + ".", NoticeBanner::Kind::error);
        return;
    }

    beginUserAction();

    // Sets each of the numBands levels as its own gesture, all inside one undo step.
    for (int k = 0; k < Processor::numBands; ++k)
        setAsUser (ids::bandLevel (k), fit.levels[(size_t) k]);

    // The tree takes host-set values in lazily; take them in now, into this undo step.
    processor.getParameterState().copyState();
    // Ends the session, stops the timer and clears the status line once the levels are in.
    cancelBlend();

    if (visualizer != nullptr)
        visualizer->triggerPulse ("Blended to the reference");
}

void Editor::setAsUser (const juce::String& id, float plainValue)
{
    // An unknown id is skipped. The plain value is converted to the parameter's 0-to-1 range, and
    // the begin/end pair brackets exactly one change.
    if (auto* parameter = processor.getParameterState().getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}

void Editor::cancelBlend()
{
    processor.getBlendSession().cancel();
    stopTimer();

    if (visualizer != nullptr)
        visualizer->setStatus ({});
}

void Editor::timerCallback()
{
    // Runs four times a second while a blend is in progress.
    const auto blend = processor.getBlendSession().getStatus();

    // A failure is shown once, because cancelling and stopping the timer mean no later tick
    // repeats it.
    if (blend.stage == BlendSession::Stage::failed)
    {
        noticeBanner.show ("Could not blend to the reference: " + blend.problem + ".", NoticeBanner::Kind::error);
        processor.getBlendSession().cancel();
        stopTimer();
    }
    else if (blend.stage == BlendSession::Stage::idle)
    {
        stopTimer();
    }

    // The jar's status is left alone while a band is being listened to.
    if (visualizer != nullptr && listeningBand < 0)
        visualizer->setStatus (blendStatusLine (blend));
}

//==============================================================================
// Headphone and speaker curves: fitted with the blend's fitter, shown in the jar.
void Editor::chooseCurveAndImport()
{
    // Opens in the documents folder and lists only .txt files.
    chooseFileToOpen ("Import a headphone or speaker curve (GraphicEQ.txt, ParametricEQ.txt)",
                      juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.txt",
                      [] (Editor& editor, const juce::File& file) { editor.importCurveFrom (file); });
}

bool Editor::importCurveFrom (const juce::File& file)
{
    // readCurveFile gives either a curve or a problem; nothing changes until both reading and
    // fitting have worked.
    const auto read = blend::readCurveFile (file);

    if (! read.curve.has_value())
    {
        noticeBanner.show ("Could not import the curve " + quoted (file) + ": " + read.problem + ". Nothing was changed.",
                           NoticeBanner::Kind::error);
        return false;
    }

    // When no sample rate is known (JUCE reports 0 before playback is prepared), the fit uses 48
    // kHz.
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    const auto fitted = blend::fitCurve (*read.curve, rate);

    if (! fitted.succeeded())
    {
        noticeBanner.show ("Could not import the curve " + quoted (file) + ": " + fitted.problem + ". Nothing was changed.",
                           NoticeBanner::Kind::error);
        return false;
    }

    // The undo step opens only after every check has passed.
    beginUserAction();

    for (int k = 0; k < Processor::numBands; ++k)
        setAsUser (ids::bandLevel (k), fitted.fit.levels[(size_t) k]);

    // Each range dial goes to 0.
    for (const auto* dial : ids::rangeDials)
        setAsUser (dial, 0.0f);

    // The output level is set in plain decibels, as the fit gives it.
    setAsUser (ids::outputGain, fitted.outputDecibels);

    // The tree takes host-set values in lazily; take them in now, into this undo step.
    processor.getParameterState().copyState();

    // The curve beneath the response, at the bands' level.
    std::vector<float> target;

    // The file's curve is shifted by levelAside so it lines up with the bands: +3 dB in the file
    // with levelAside 2 is drawn at +1 dB.
    for (const auto f : BlenderVisualizer::responseFrequencies())
        target.push_back ((float) (read.curve->decibelsAt (f) - fitted.levelAside));

    if (visualizer != nullptr)
        visualizer->setTarget (std::move (target));

    // With curveShown set, updateResponseVisibility keeps the curve on both faces, and forgetCurve
    // later has work to do.
    curveShown = true;
    updateResponseVisibility();

    // The residual is shown to two decimals and the output level to one.
    noticeBanner.show ("Imported " + quoted (file) + ": the bands follow it within " + juce::String (fitted.residual, 2)
                           + " dB RMS (third octaves, 20 Hz " + juce::String::fromUTF8 ("\xe2\x80\x93") + " 20 kHz); output level "
                           + juce::String (fitted.outputDecibels, 1) + " dB.",
                       NoticeBanner::Kind::info);
    return true;
}

void Editor::forgetCurve()
{
    // With no curve imported there is nothing to clear and no visibility update.
    if (! curveShown)
        return;

    curveShown = false;

    if (visualizer != nullptr)
        visualizer->setTarget ({});

    updateResponseVisibility();
}

//==============================================================================
void Editor::showAboutOverlay (bool show)
{
    if (show)
    {
        // An overlay that is already open stays as it is.
        if (aboutOverlay != nullptr)
            return;

        aboutOverlay = std::make_unique<AboutOverlay>();
        juce::Component::SafePointer<Editor> safeThis (this);
        // The close handler checks the SafePointer, since the overlay may call it after the editor
        // has gone.
        aboutOverlay->onClose = [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->showAboutOverlay (false);
        };

        content.addAndMakeVisible (*aboutOverlay);
        // Raises the overlay and gives it focus, then sizes it, takes the keys and starts the
        // fade.
        aboutOverlay->toFront (true);
        aboutOverlay->setBounds (content.getLocalBounds());
        aboutOverlay->grabKeyboardFocus();
        aboutOverlay->fadeIn();
        return;
    }

    if (aboutOverlay == nullptr)
        return;

    juce::Component::SafePointer<Editor> safeThis (this);
    juce::Component::SafePointer<AboutOverlay> overlay (aboutOverlay.get());

    // The overlay is deleted only after its fade. The identity check stops a late fade from
    // deleting a newer overlay opened while this one faded out.
    aboutOverlay->fadeOut ([safeThis, overlay]
    {
        if (safeThis != nullptr && overlay != nullptr && safeThis->aboutOverlay.get() == overlay.getComponent())
            safeThis->aboutOverlay.reset();
    });
}
} // namespace pelmoria
