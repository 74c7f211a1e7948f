#include "Editor.h"

#include "analysis/BlenderVisualizer.h"
#include "core/settings/ParameterIDs.h"
#include "core/Parameters.h"
#include "core/SettingsDocument.h"
#include "presets/PresetCatalogue.h"

// What the editor's menu and keys do: presets, compare slots, reset, settings files,
// blend to a reference and the About screen.

namespace pelmoria
{
namespace
{
juce::String quoted (const juce::String& name)
{
    return juce::String::fromUTF8 ("\xe2\x80\x9c") + name + juce::String::fromUTF8 ("\xe2\x80\x9d");
}

juce::String quoted (const juce::File& file)
{
    return quoted (file.getFileName());
}

/** What the jar says while a blend reads its reference or listens; empty otherwise. */
juce::String blendStatusLine (const BlendSession::Status& blend)
{
    switch (blend.stage)
    {
        case BlendSession::Stage::readingReference:
            return "Blend: reading the reference " + juce::String (juce::roundToInt (100.0 * blend.progress)) + " %";

        case BlendSession::Stage::listening:
            return blend.canApply()
                       ? "Blend ready: Apply Blend in the menu (" + juce::String ((int) blend.secondsHeard) + " s heard)"
                       : "Blend: listening, " + juce::String ((int) blend.secondsHeard) + " s of "
                             + juce::String ((int) BlendSession::secondsNeeded) + " heard";

        case BlendSession::Stage::failed:
        case BlendSession::Stage::idle:
            break;
    }

    return {};
}
} // namespace

void Editor::switchCompareSlot (int slot)
{
    const auto target = slot < 0 ? 1 - processor.getCompareSlots().liveSlot() : slot;

    if (target == processor.getCompareSlots().liveSlot())
        return;

    beginUserAction();
    processor.getCompareSlots().makeLive (target);

    if (visualizer != nullptr)
        visualizer->triggerPulse ("Settings " + CompareSlots::letter (target));
}

void Editor::copyCompareSlot (int from, int to)
{
    beginUserAction();
    processor.getCompareSlots().copy (from, to);
    noticeBanner.show ("Copied settings " + CompareSlots::letter (from) + " to " + CompareSlots::letter (to) + ".",
                       NoticeBanner::Kind::info);
}

void Editor::stepPreset (int step)
{
    loadProgram (psets::programInStyle (processor.getCurrentProgram(), step));
}

void Editor::resetToDefaults()
{
    beginUserAction();

    for (auto* parameter : processor.getParameters())
    {
        if (dynamic_cast<TheDialSelectorParameter*> (parameter) != nullptr)
            continue;

        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    // The tree takes host-set values in lazily; take them in now, into this undo step.
    processor.getParameterState().copyState();
}

//==============================================================================
// Settings files
void Editor::chooseFileAndSaveSettings()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Pelmoria Settings.xml");
    fileChooser = std::make_unique<juce::FileChooser> ("Save Pelmoria settings", start, "*.xml");

    juce::Component::SafePointer<Editor> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  if (safeThis != nullptr && file != juce::File())
                                      safeThis->saveSettingsTo (file.hasFileExtension ("xml") ? file : file.withFileExtension ("xml"));
                              });
}

void Editor::chooseFileAndLoadSettings()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    fileChooser = std::make_unique<juce::FileChooser> ("Load Pelmoria settings", start, "*.xml");

    juce::Component::SafePointer<Editor> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  if (safeThis != nullptr && file != juce::File())
                                      safeThis->loadSettingsFrom (file);
                              });
}

bool Editor::saveSettingsTo (const juce::File& file)
{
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
    return [&state = processor.getParameterState()] (const juce::String& id) { return state.getParameter (id) != nullptr; };
}

void Editor::askForPresetName()
{
    if (presetPrompt == nullptr)
    {
        presetPrompt = std::make_unique<PresetNamePrompt>();
        presetPrompt->onSave = [this] (const juce::String& name) { saveUserPreset (name, false); };
        presetPrompt->onReplace = [this] (const juce::String& name) { saveUserPreset (name, true); };
        presetPrompt->onCancel = [this] { closePresetPrompt(); };
        content.addAndMakeVisible (*presetPrompt);
        presetPrompt->setBounds (content.getLocalBounds());
    }

    presetPrompt->toFront (false);
    presetPrompt->askForName ({});
}

void Editor::closePresetPrompt()
{
    if (presetPrompt == nullptr)
        return;

    // The prompt may be inside one of its own callbacks: it goes once that has returned.
    content.removeChildComponent (presetPrompt.get());
    juce::MessageManager::callAsync ([prompt = std::shared_ptr<PresetNamePrompt> (presetPrompt.release())] {});
    grabKeyboardFocus();
}

bool Editor::saveUserPreset (const juce::String& name, bool replace)
{
    const auto folder = userPresetFolder();

    if (const auto why = psets::UserPresetFolder::checkName (name); why.isNotEmpty())
    {
        if (presetPrompt == nullptr)
            askForPresetName();

        presetPrompt->showProblem (why.substring (0, 1).toUpperCase() + why.substring (1) + ".");
        return false;
    }

    const auto tidy = psets::UserPresetFolder::tidyName (name);

    if (! replace && folder.contains (tidy, parameterLookup()))
    {
        if (presetPrompt == nullptr)
            askForPresetName();

        presetPrompt->askToReplace (tidy);
        return false;
    }

    const auto document = settings::createPresetDocument (processor);
    const auto why = document == nullptr ? juce::String ("the settings could not be written as XML")
                                         : folder.save (tidy, *document, replace ? psets::UserPresetFolder::Overwrite::yes
                                                                                 : psets::UserPresetFolder::Overwrite::no);
    closePresetPrompt();

    if (why.isNotEmpty())
    {
        noticeBanner.show ("Could not save the preset " + quoted (tidy) + ": " + why + ".", NoticeBanner::Kind::error);
        return false;
    }

    noticeBanner.show ("Saved the preset " + quoted (tidy) + ".", NoticeBanner::Kind::info);
    return true;
}

bool Editor::loadUserPreset (const psets::UserPreset& preset)
{
    auto result = userPresetFolder().read (preset, parameterLookup());

    if (result.document == nullptr)
    {
        noticeBanner.show ("Could not load the preset " + quoted (preset.name) + ": " + result.error + ". Nothing was changed.",
                           NoticeBanner::Kind::error);
        return false;
    }

    beginUserAction();

    if (! settings::installPreset (processor, *result.document))
    {
        noticeBanner.show ("Could not load the preset " + quoted (preset.name) + ": it holds no settings. Nothing was changed.",
                           NoticeBanner::Kind::error);
        return false;
    }

    if (visualizer != nullptr)
        visualizer->triggerPulse (preset.name);

    return true;
}

//==============================================================================
// Blend to a reference: the session runs in the processor; a timer follows it into the
// jar, and a failure into the banner.
void Editor::chooseReferenceAndStartBlend()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    fileChooser = std::make_unique<juce::FileChooser> ("Blend to a reference: choose one or more reference recordings", start,
                                                       "*.wav;*.wave;*.aif;*.aiff;*.flac;*.ogg");

    juce::Component::SafePointer<Editor> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr && ! chooser.getResults().isEmpty())
                                      safeThis->startBlend (chooser.getResults());
                              });
}

void Editor::startBlend (const juce::Array<juce::File>& references)
{
    processor.getBlendSession().start (references, processor.getSampleRate());
    timerCallback();
    startTimerHz (4);
}

void Editor::applyBlend()
{
    const auto fit = processor.getBlendSession().fit();

    if (! fit.succeeded())
    {
        noticeBanner.show ("Could not blend to the reference: " + fit.problem + ".", NoticeBanner::Kind::error);
        return;
    }

    beginUserAction();

    for (int k = 0; k < Processor::numBands; ++k)
    {
        if (auto* parameter = processor.getParameterState().getParameter (ids::bandLevel (k)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (fit.levels[(size_t) k]));
            parameter->endChangeGesture();
        }
    }

    // The tree takes host-set values in lazily; take them in now, into this undo step.
    processor.getParameterState().copyState();
    cancelBlend();

    if (visualizer != nullptr)
        visualizer->triggerPulse ("Blended to the reference");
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
    const auto blend = processor.getBlendSession().getStatus();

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

    if (visualizer != nullptr && listeningBand < 0)
        visualizer->setStatus (blendStatusLine (blend));
}

//==============================================================================
void Editor::showAboutOverlay (bool show)
{
    if (show)
    {
        if (aboutOverlay != nullptr)
            return;

        aboutOverlay = std::make_unique<AboutOverlay>();
        juce::Component::SafePointer<Editor> safeThis (this);
        aboutOverlay->onClose = [safeThis]
        {
            if (safeThis != nullptr)
                safeThis->showAboutOverlay (false);
        };

        content.addAndMakeVisible (*aboutOverlay);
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

    aboutOverlay->fadeOut ([safeThis, overlay]
    {
        if (safeThis != nullptr && overlay != nullptr && safeThis->aboutOverlay.get() == overlay.getComponent())
            safeThis->aboutOverlay.reset();
    });
}
} // namespace pelmoria
