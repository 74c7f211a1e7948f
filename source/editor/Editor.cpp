#include "Editor.h"

#include "analysis/BlenderVisualizer.h"
#include "panels/Backside.h"
#include "panels/Frontside.h"

// The editor's window: what it holds, its size and scale, its layout and painting, and
// the face it shows.

namespace pelmoria
{
namespace
{
constexpr int toggleButtonZOrder = 99999;
constexpr int viewZOrder = 100;
} // namespace

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      viewToggleButton (juce::String())
{
    setLookAndFeel (&style.getObject());
    setOpaque (true);

    visualizer = std::make_unique<BlenderVisualizer> (&processor.getVizData());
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

    content.addChildComponent (presetsButton, toggleButtonZOrder);
    presetsButton.setVisible (true);
    presetsButton.setButtonText ("P");
    presetsButton.setTooltip ("Browse the presets (Keyboard: P)");
    presetsButton.onClick = [this] { showPresetBrowser (presetBrowser == nullptr); };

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

    lastSeenProgram = processor.getCurrentProgram();
    loadedPresetKey = psets::PresetList::factoryKey (lastSeenProgram);

    pollTimer.tick = [this] { pollChanges(); };
    pollTimer.startTimerHz (20);

    setWantsKeyboardFocus (true);
    updateResponseVisibility();

    // A blend started in an earlier editor goes on in the processor: follow it.
    if (processor.getBlendSession().getStatus().isActive())
        startTimerHz (4);
}

Editor::~Editor()
{
    // Listening belongs to the open editor.
    processor.setListenBand (-1);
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
    const float hostScale = newScale > 0.0f ? newScale : 1.0f;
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
    followLoadedProgram();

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
    presetsButton.setBounds (viewToggleButton.getBounds().translated (-24, 0));
    compareLamp.setBounds (4, 4, std::min (innerW, 22), std::min (innerH, 22));

    noticeBanner.setBounds (juce::Rectangle<int> (0, 0, w, h).reduced (24, 0).withTop (28).withHeight (52));

    if (aboutOverlay != nullptr && aboutOverlay->isVisible())
        aboutOverlay->setBounds (0, 0, w, h);

    if (presetPrompt != nullptr)
        presetPrompt->setBounds (0, 0, w, h);
}

//==============================================================================
void Editor::toggleView()
{
    if (listeningBand >= 0)
        listenToBand (-1);

    std::unique_ptr<PluginView> next;

    if (dynamic_cast<Frontside*> (view.get()) != nullptr)
        next = std::make_unique<Backside> (*this);
    else
        next = std::make_unique<Frontside> (*this);

    view = std::move (next);
    content.addChildComponent (*view, viewZOrder);
    view->setVisible (true);
    viewToggleButton.toFront (false);
    presetsButton.toFront (false);
    compareLamp.toFront (false);

    if (presetBrowser != nullptr)
        presetBrowser->toFront (false);

    if (noticeBanner.isVisible())
        noticeBanner.toFront (false);

    if (aboutOverlay != nullptr)
        aboutOverlay->toFront (false);

    if (presetPrompt != nullptr)
        presetPrompt->toFront (false);

    controlPressed = false;
    updateResponseVisibility();
    repaint();

    if (presetBrowser != nullptr && presetPrompt == nullptr)
        presetBrowser->getSearchField().grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void Editor::showControlValue (const juce::String& caption, bool pressed)
{
    if (visualizer != nullptr)
        visualizer->holdCaption (caption);

    controlPressed = pressed;
    updateResponseVisibility();
}

void Editor::listenToBand (int band)
{
    band = juce::jlimit (-1, Processor::numBands - 1, band);
    listeningBand = band;
    processor.setListenBand (band);

    if (view != nullptr)
        view->showListening (band);

    // The status line; a blend under way takes it back on its next tick.
    if (visualizer != nullptr)
        visualizer->setStatus (band >= 0 ? juce::String::fromUTF8 ("Listening \xc2\xb7 ") + ControlBindings::bandName (band)
                                         : juce::String());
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
    visualizer->showResponse (userSettings.showResponseCurve && (back || controlPressed || curveShown));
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
    processor.getParameterState().copyState();
    processor.getUndoManager().beginNewTransaction();
}

//==============================================================================
juce::AudioProcessorEditor* Processor::createEditor()
{
    auto* editor = new Editor (*this);
    refreshParameterBindings();
    return editor;
}
} // namespace pelmoria
