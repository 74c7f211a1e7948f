#include "Editor.h"

#include "analysis/BlenderVisualizer.h"
#include "core/settings/ParameterIDs.h"
#include "core/Parameters.h"
#include "core/SettingsDocument.h"
#include "panels/Backside.h"
#include "panels/Frontside.h"
#include "presets/PresetCatalogue.h"

namespace pelmoria
{
namespace
{
constexpr int toggleButtonZOrder = 99999;
constexpr int viewZOrder = 100;
constexpr float rangeKeyStep = 0.25f;

juce::String quoted (const juce::File& file)
{
    return juce::String::fromUTF8 ("\xe2\x80\x9c") + file.getFileName() + juce::String::fromUTF8 ("\xe2\x80\x9d");
}
} // namespace

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      viewToggleButton (juce::String())
{
    setLookAndFeel (&style.getObject());
    setOpaque (true);

    visualizer = std::make_unique<BlenderVisualizer> (processor.vizData.get());
    visualizer->setSize (200, 200);
    responseCurve = std::make_unique<ResponseCurve> (processor, *visualizer);

    // Everything lives in one layer, laid out at the editor's own size and scaled as a
    // whole to the size the user chose (and the host's scale): layout, hit areas, fonts,
    // the visualiser, the About screen and the banner alike.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);

    view = std::make_unique<Frontside> (*this);
    content.addAndMakeVisible (*view);

    content.addChildComponent (viewToggleButton, toggleButtonZOrder);
    viewToggleButton.setVisible (true);
    viewToggleButton.setButtonText ("F");
    viewToggleButton.setTooltip ("Toggle between front and back views (Keyboard: V)");
    viewToggleButton.onClick = [this] { toggleView(); };

    content.addChildComponent (compareLamp, toggleButtonZOrder);
    compareLamp.setVisible (true);
    compareLamp.onClick = [this] { switchCompareSlot (-1); };

    content.addChildComponent (noticeBanner);

    setSize (view->getWidth(), view->getHeight());
    applySize();

    // On a scaled desktop, with a host that passes no scale: an LV2 host's window shows
    // whether it scales the editor itself, so that one is watched; elsewhere the desktop's
    // scale stands in for the host's until the host passes one.
    if (desktopScale > 1.0f)
    {
        if (processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        {
            followTimer.tick = [this] { followHostWindow(); };
            followTimer.startTimer (200);
        }
        else
        {
            juce::AudioProcessorEditor::setScaleFactor (desktopScale);
        }
    }

    pollTimer.tick = [this] { pollChanges(); };
    pollTimer.startTimerHz (20);

    setWantsKeyboardFocus (true);
    updateResponseVisibility();

    // A blend started in an earlier editor goes on in the processor: follow it.
    if (processor.blendSession.getStatus().isActive())
        startTimerHz (4);
}

Editor::~Editor()
{
    stopTimer();
    followTimer.stopTimer();
    pollTimer.stopTimer();
    view.reset();
    responseCurve.reset();
    visualizer.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
void Editor::paint (juce::Graphics& g)
{
    // The gradient is rendered once per size and blitted: the editor repaints under the
    // visualiser at animation rate.
    if (background.getWidth() != getWidth() || background.getHeight() != getHeight())
    {
        background = juce::Image (juce::Image::RGB, std::max (1, getWidth()), std::max (1, getHeight()), false);
        juce::Graphics bg (background);
        paintBackground (bg, getHeight());
    }

    // The liquid covers its middle opaquely on every frame: the background there would
    // only be painted over (the visualiser repaints at animation rate).
    if (visualizer != nullptr && visualizer->isVisible() && view != nullptr && visualizer->getParentComponent() == view.get())
    {
        // In whole pixels of the editor, inside the area.
        const auto opaque = getLocalArea (visualizer.get(), visualizer->getOpaqueArea());

        if (! opaque.isEmpty())
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (opaque.getX()), (int) std::ceil (opaque.getY()),
                                                                           (int) std::floor (opaque.getRight()),
                                                                           (int) std::floor (opaque.getBottom())));
    }

    // Only what the clip leaves (the liquid's area, at animation rate) is copied.
    const auto area = g.getClipBounds().getIntersection (background.getBounds());
    g.drawImage (background, area.getX(), area.getY(), area.getWidth(), area.getHeight(), area.getX(), area.getY(),
                 area.getWidth(), area.getHeight());
}

void Editor::paintBackground (juce::Graphics& g, int height)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2a2a), 0.0f, 0.0f,
                                             juce::Colour (0xff404040), 0.0f, (float) height, false));
    g.fillAll();
}

void Editor::resized()
{
    // A host that sizes the window (or a size the user chose) scales the whole editor; the
    // layer inside is always laid out at the editor's own size.
    const float scale = std::max (0.25f, std::min ((float) getWidth() / (float) baseWidth, (float) getHeight() / (float) baseHeight));
    content.setTransform (juce::AffineTransform::scale (scale));
    content.setBounds (0, 0, baseWidth, baseHeight);
    layOutContent();
}

float Editor::getContentScale() const noexcept
{
    return content.getTransform().mat00;
}

void Editor::setScaleFactor (float newScale)
{
    // The host's scale goes where the plug-in wrappers expect it, as a transform of the whole
    // editor (they size the host's window from it); the user's size is the editor's own.
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    const bool hostSpeaks = ! juce::approximatelyEqual (hostScale, 1.0f);

    if (hostSpeaks)
    {
        followTimer.stopTimer();

        if (! juce::approximatelyEqual (desktopFactor, 1.0f))
        {
            desktopFactor = 1.0f;
            applySize();
        }
    }

    const bool desktopStandsIn = ! hostSpeaks && processor.wrapperType != juce::AudioProcessor::wrapperType_LV2;
    juce::AudioProcessorEditor::setScaleFactor (desktopStandsIn ? desktopScale : hostScale);
}

void Editor::pollChanges()
{
    if (responseCurve != nullptr)
        responseCurve->poll();

    compareLamp.follow();

    if (view != nullptr)
        view->pollChanges();
}

void Editor::followHostWindow()
{
    auto* window = getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (peer == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (shownAtMs <= 0.0)
        shownAtMs = now;

    const auto step = follower.update (window->getLocalBounds(), desktop.parentSize (peer->getNativeHandle()),
                                       (now - shownAtMs) / 1000.0);

    // Filling the host's window sizes the editor through its wrapper, which takes it as the
    // host's doing and asks for nothing more; the editor's content follows the size.
    if (step.resizeTo.has_value())
        window->setSize (step.resizeTo->getWidth(), step.resizeTo->getHeight());

    if (step.applyDesktopScale)
    {
        followTimer.stopTimer();
        desktopFactor = desktopScale;
        applySize();
    }
}

void Editor::setSizePercent (int percent)
{
    userSettings = UserSettings::load();
    userSettings.sizePercent = UserSettings::isSizeOffered (percent) ? percent : 100;
    userSettings.save();
    applySize();
}

void Editor::applySize()
{
    const float scale = (float) userSettings.sizePercent / 100.0f * desktopFactor;
    setSize (juce::roundToInt ((float) baseWidth * scale), juce::roundToInt ((float) baseHeight * scale));
}

void Editor::layOutContent()
{
    const int w = content.getWidth(), h = content.getHeight();

    if (view != nullptr)
    {
        if (view->getWidth() == w && view->getHeight() == h)
            view->resized();
        else
            view->setBounds (0, 0, w, h);
    }

    const int innerW = std::max (w - 8, 0), innerH = std::max (h - 8, 0);
    viewToggleButton.setBounds (4 + innerW - std::min (innerW, 18), 4, std::min (innerW, 18), std::min (innerH, 18));
    compareLamp.setBounds (4, 4, std::min (innerW, 22), std::min (innerH, 22));

    noticeBanner.setBounds (juce::Rectangle<int> (0, 0, w, h).reduced (24, 0).withTop (28).withHeight (52));

    if (aboutOverlay != nullptr && aboutOverlay->isVisible())
        aboutOverlay->setBounds (0, 0, w, h);
}

void Editor::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showContextMenu (event.getScreenPosition());
    else
        grabKeyboardFocus();
}

//==============================================================================
void Editor::toggleView()
{
    std::unique_ptr<PluginView> next;

    if (dynamic_cast<Frontside*> (view.get()) != nullptr)
        next = std::make_unique<Backside> (*this);
    else
        next = std::make_unique<Frontside> (*this);

    view = std::move (next);
    content.addChildComponent (*view, viewZOrder);
    view->setVisible (true);
    viewToggleButton.toFront (false);
    compareLamp.toFront (false);

    if (noticeBanner.isVisible())
        noticeBanner.toFront (false);

    if (aboutOverlay != nullptr)
        aboutOverlay->toFront (false);

    controlPressed = false;
    updateResponseVisibility();
    repaint();
    grabKeyboardFocus();
}

void Editor::showControlValue (const juce::String& caption, bool pressed)
{
    if (visualizer != nullptr)
        visualizer->holdCaption (caption);

    controlPressed = pressed;
    updateResponseVisibility();
}

void Editor::releaseControlValue()
{
    if (visualizer != nullptr)
        visualizer->releaseCaption();

    controlPressed = false;
    updateResponseVisibility();
}

void Editor::setResponseCurveShown (bool shouldShow)
{
    userSettings = UserSettings::load(); // another editor may have changed the rest meanwhile
    userSettings.showResponseCurve = shouldShow;
    userSettings.save();
    updateResponseVisibility();
}

void Editor::updateResponseVisibility()
{
    if (visualizer == nullptr)
        return;

    const bool back = dynamic_cast<Backside*> (view.get()) != nullptr;
    visualizer->showResponse (userSettings.showResponseCurve && (back || controlPressed));
}

void Editor::rebindToState()
{
    if (view != nullptr)
        view->rebindToState();
}

void Editor::beginUserAction()
{
    // Values a host has set reach the tree lazily: take them in first, so they are not
    // counted as part of the user's new step.
    processor.state.copyState();
    processor.undoManager.beginNewTransaction();
}

//==============================================================================
bool Editor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();

    const auto setSelector = [this] (int range)
    {
        beginUserAction();
        processor.state.getParameterAsValue (ids::dialSelector) = range;
    };

    const auto nudgeRange = [this] (float delta)
    {
        const auto selector = (int) processor.state.getParameterAsValue (ids::dialSelector).getValue();

        if (! juce::isPositiveAndBelow (selector, 3))
            return;

        auto* parameter = processor.state.getParameter (ids::rangeDials[selector]);
        auto value = processor.currentRangeValue();

        if (parameter == nullptr)
            return;

        beginUserAction();
        const auto& range = parameter->getNormalisableRange();
        value = range.snapToLegalValue ((float) value.getValue() + delta);
    };

    if (code == 's') { setSelector (0); return true; }
    if (code == 'd') { setSelector (1); return true; }
    if (code == 'f') { setSelector (2); return true; }

    if (code == juce::KeyPress::upKey)   { nudgeRange (rangeKeyStep); return true; }
    if (code == juce::KeyPress::downKey) { nudgeRange (-rangeKeyStep); return true; }

    if (code == 'v' || code == 'V' || code == 'k' || code == 'K')
    {
        viewToggleButton.triggerClick();
        return true;
    }

    if (code == 't')
    {
        beginUserAction();
        auto enabled = processor.state.getParameterAsValue (ids::turboEnabled);
        enabled = ! (bool) enabled.getValue();
        return true;
    }

    if (code == 'g' || code == 'G')
    {
        beginUserAction();
        auto autoGain = processor.state.getParameterAsValue (ids::autoGain);
        autoGain = ! (bool) autoGain.getValue();
        return true;
    }

    if (code == 'm' || code == 'M')
    {
        beginUserAction();
        auto mode = processor.state.getParameterAsValue (ids::stereoMode);
        mode = ((int) mode.getValue() + 1) % numStereoModes;
        return true;
    }

    if (code == 'c' || code == 'C')
    {
        switchCompareSlot (-1);
        return true;
    }

    if (code == '[' || code == ']')
    {
        stepPreset (code == ']' ? 1 : -1);
        return true;
    }

    if (code == 'z' || code == 'Z')
    {
        processor.undoManager.undo();
        return true;
    }

    return false;
}

//==============================================================================
juce::PopupMenu Editor::buildContextMenu()
{
    juce::PopupMenu presets, viewMenu, menu;
    presets.setLookAndFeel (&style.getObject());
    viewMenu.setLookAndFeel (&style.getObject());
    menu.setLookAndFeel (&style.getObject());

    presets.addItem (saveXmlItem, "Save XML");
    presets.addItem (loadXmlItem, "Load XML");
    presets.addSeparator();
    presets.addItem (previousPresetItem, "Previous Preset");
    presets.addItem (nextPresetItem, "Next Preset");
    presets.addSeparator();
    const auto blend = processor.blendSession.getStatus();
    presets.addItem (blendItem, juce::String::fromUTF8 ("Blend to Reference\xe2\x80\xa6"));
    presets.addItem (applyBlendItem, "Apply Blend", blend.canApply());
    presets.addItem (cancelBlendItem, "Cancel Blend", blend.isActive());
    presets.addSeparator();
    presets.addItem (resetItem, "Reset to Default");

    viewMenu.addItem (toggleViewItem, "Toggle Front/Back View");
    viewMenu.addItem (showResponseCurveItem, "Show Response Curve", true, userSettings.showResponseCurve);

    juce::PopupMenu sizeMenu;
    sizeMenu.setLookAndFeel (&style.getObject());

    for (size_t i = 0; i < UserSettings::sizesOffered.size(); ++i)
    {
        const auto percent = UserSettings::sizesOffered[i];
        sizeMenu.addItem (firstSizeItem + (int) i, juce::String (percent) + " %", true, percent == userSettings.sizePercent);
    }

    viewMenu.addSubMenu ("Size", sizeMenu);

    juce::PopupMenu compareMenu;
    compareMenu.setLookAndFeel (&style.getObject());
    const auto live = processor.compare.liveSlot();
    compareMenu.addItem (compareAItem, "A", true, live == 0);
    compareMenu.addItem (compareBItem, "B", true, live == 1);
    compareMenu.addSeparator();
    compareMenu.addItem (copyAToBItem, "Copy A to B");
    compareMenu.addItem (copyBToAItem, "Copy B to A");

    menu.addItem (aboutItem, "About Pelmoria");
    menu.addSeparator();
    menu.addSubMenu ("Presets", presets);
    menu.addSubMenu ("View", viewMenu);
    menu.addSubMenu ("Compare", compareMenu);
    menu.addSeparator();
    menu.addItem (undoItem, "Undo");
    menu.addItem (redoItem, "Redo", processor.undoManager.canRedo());
    return menu;
}

void Editor::showContextMenu (const juce::Point<int>& screenPosition)
{
    auto menu = buildContextMenu();
    juce::Component::SafePointer<Editor> safeThis (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safeThis] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handleMenuResult (result);
                        });
}

void Editor::handleMenuResult (int result)
{
    if (result >= firstSizeItem && result < firstSizeItem + (int) UserSettings::sizesOffered.size())
    {
        setSizePercent (UserSettings::sizesOffered[(size_t) (result - firstSizeItem)]);
        return;
    }

    switch (result)
    {
        case aboutItem:      showAboutOverlay (true); break;
        case saveXmlItem:    chooseFileAndSaveSettings(); break;
        case loadXmlItem:    chooseFileAndLoadSettings(); break;
        case resetItem:      resetToDefaults(); break;
        case compareAItem:   switchCompareSlot (0); break;
        case compareBItem:   switchCompareSlot (1); break;
        case copyAToBItem:   copyCompareSlot (0, 1); break;
        case copyBToAItem:   copyCompareSlot (1, 0); break;
        case previousPresetItem: stepPreset (-1); break;
        case nextPresetItem:     stepPreset (1); break;
        case blendItem:          chooseReferenceAndStartBlend(); break;
        case applyBlendItem:     applyBlend(); break;
        case cancelBlendItem:    cancelBlend(); break;
        case toggleViewItem: toggleView(); break;
        case showResponseCurveItem: setResponseCurveShown (! userSettings.showResponseCurve); break;
        case undoItem:       processor.undoManager.undo(); break;
        case redoItem:       processor.undoManager.redo(); break;
        default:             break;
    }
}

void Editor::switchCompareSlot (int slot)
{
    const auto target = slot < 0 ? 1 - processor.compare.liveSlot() : slot;

    if (target == processor.compare.liveSlot())
        return;

    beginUserAction();
    processor.compare.makeLive (target);

    if (visualizer != nullptr)
        visualizer->triggerPulse ("Settings " + CompareSlots::letter (target));
}

void Editor::copyCompareSlot (int from, int to)
{
    beginUserAction();
    processor.compare.copy (from, to);
    noticeBanner.show ("Copied settings " + CompareSlots::letter (from) + " to " + CompareSlots::letter (to) + ".",
                       NoticeBanner::Kind::info);
}

void Editor::stepPreset (int step)
{
    const auto program = psets::programInStyle (processor.getCurrentProgram(), step);
    beginUserAction();
    processor.setCurrentProgram (program);

    if (visualizer != nullptr)
        visualizer->triggerPulse (psets::presetName (program));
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
    processor.state.copyState();
}

//==============================================================================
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
    processor.blendSession.start (references, processor.getSampleRate());
    timerCallback();
    startTimerHz (4);
}

void Editor::applyBlend()
{
    const auto fit = processor.blendSession.fit();

    if (! fit.succeeded())
    {
        noticeBanner.show ("Could not blend to the reference: " + fit.problem + ".", NoticeBanner::Kind::error);
        return;
    }

    beginUserAction();

    for (int k = 0; k < Processor::numBands; ++k)
    {
        if (auto* parameter = processor.state.getParameter (ids::bandLevel (k)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (fit.levels[(size_t) k]));
            parameter->endChangeGesture();
        }
    }

    // The tree takes host-set values in lazily; take them in now, into this undo step.
    processor.state.copyState();
    cancelBlend();

    if (visualizer != nullptr)
        visualizer->triggerPulse ("Blended to the reference");
}

void Editor::cancelBlend()
{
    processor.blendSession.cancel();
    stopTimer();

    if (visualizer != nullptr)
        visualizer->setStatus ({});
}

void Editor::timerCallback()
{
    using Stage = BlendSession::Stage;
    const auto blend = processor.blendSession.getStatus();
    juce::String text;

    switch (blend.stage)
    {
        case Stage::readingReference:
            text = "Blend: reading the reference " + juce::String (juce::roundToInt (100.0 * blend.progress)) + " %";
            break;

        case Stage::listening:
            text = blend.canApply()
                       ? "Blend ready: Apply Blend in the menu (" + juce::String ((int) blend.secondsHeard) + " s heard)"
                       : "Blend: listening, " + juce::String ((int) blend.secondsHeard) + " s of "
                             + juce::String ((int) BlendSession::secondsNeeded) + " heard";
            break;

        case Stage::failed:
            noticeBanner.show ("Could not blend to the reference: " + blend.problem + ".", NoticeBanner::Kind::error);
            processor.blendSession.cancel();
            stopTimer();
            break;

        case Stage::idle:
            stopTimer();
            break;
    }

    if (visualizer != nullptr)
        visualizer->setStatus (text);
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

        juce::Desktop::getInstance().getAnimator().animateComponent (aboutOverlay.get(), aboutOverlay->getBounds(),
                                                                     1.0f, 300, false, 0.3, 0.0);
        return;
    }

    if (aboutOverlay == nullptr)
        return;

    juce::Desktop::getInstance().getAnimator().animateComponent (aboutOverlay.get(), aboutOverlay->getBounds(),
                                                                 0.0f, 250, false, 0.0, 0.3);

    juce::Component::SafePointer<Editor> safeThis (this);
    juce::Component::SafePointer<AboutOverlay> overlay (aboutOverlay.get());

    juce::Timer::callAfterDelay (300, [safeThis, overlay]
    {
        if (safeThis == nullptr || overlay == nullptr || safeThis->aboutOverlay.get() != overlay.getComponent())
            return;

        safeThis->removeChildComponent (overlay.getComponent());
        safeThis->aboutOverlay.reset();
    });
}
//==============================================================================
juce::AudioProcessorEditor* Processor::createEditor()
{
    auto* editor = new Editor (*this);
    refreshParameterBindings();
    return editor;
}
} // namespace pelmoria
