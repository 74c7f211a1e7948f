#pragma once

#include "AboutOverlay.h"
#include "CompareLamp.h"
#include "HostWindowFollower.h"
#include "NoticeBanner.h"
#include "PluginView.h"
#include "PresetBrowser.h"
#include "PresetNamePrompt.h"
#include "Style.h"
#include "ResponseCurve.h"
#include "TooltipWindowShared.h"
#include "UserSettings.h"
#include "ViewHost.h"
#include "X11Desktop.h"
#include "core/Processor.h"
#include "presets/UserPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pelmoria
{
class BlenderVisualizer;

/** The plug-in's editor: one face of the blender at a time, the visualiser both faces
    show, the button that turns the blender around, the keys, the context menu and the
    About screen. Laid out at 624 x 697 and zoomed as a whole to the size the user chose
    (75 % to 250 %), times the host's scale. The window is in Editor.cpp, the menu and
    keys in EditorMenu.cpp, what they do in EditorCommands.cpp. */
class Editor : public juce::AudioProcessorEditor, public StateFollower, public ViewHost, private juce::Timer
{
public:
    /** Result codes of the context menu. */
    enum MenuId
    {
        aboutItem = 1,
        saveXmlItem = 100,
        loadXmlItem = 101,
        resetItem = 102,
        previousPresetItem = 103,
        nextPresetItem = 104,
        blendItem = 105,
        applyBlendItem = 106,
        cancelBlendItem = 107,
        savePresetItem = 108,
        noUserPresetsItem = 109,
        browsePresetsItem = 110,
        importCurveItem = 111,
        firstUserPresetItem = 1000, // 1000 ...: the user's presets, as the menu listed them
        toggleViewItem = 200,
        showResponseCurveItem = 201,
        firstSizeItem = 210, // 210 .. 215: the sizes offered, 75 % to 250 %
        phaseNaturalItem = 300,
        phaseLinearItem = 301,
        compareAItem = 500,
        compareBItem = 501,
        copyAToBItem = 502,
        copyBToAItem = 503,
        undoItem = 400,
        redoItem = 401
    };

    explicit Editor (Processor& processor);
    ~Editor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    /** The editor's size at 100 %. */
    static constexpr int baseWidth = PluginView::panelWidth, baseHeight = PluginView::panelHeight;

    /** The host's scale: multiplies the size the user chose. Where the host passes none (or
        1), the desktop's scale counts instead. */
    void setScaleFactor (float newScale) override;

    /** The desktop's scale, read when the editor opened. */
    float getDesktopScale() const noexcept { return desktopScale; }

    /** The size the user chose, in per cent (one of the sizes offered); kept for the user. */
    void setSizePercent (int percent);
    int getSizePercent() const noexcept { return userSettings.sizePercent; }

    /** How much the editor's content is scaled inside it: the user's size, or what a host
        sized the window to (the host's own scale applies on top). */
    float getContentScale() const noexcept;
    void rebindToState() override;

    /** The editor's background, a vertical gradient over the given height. */
    static void paintBackground (juce::Graphics& g, int height);

    /** Swaps the face: front to back, anything else to front. */
    void toggleView();

    /** Builds the context menu and shows it at a screen position; returns at once. */
    void showContextMenu (const juce::Point<int>& screenPosition) override;

    /** The context menu as it stands now. */
    juce::PopupMenu buildContextMenu();

    /** Acts on a context-menu result code (0 or an unknown code does nothing). */
    void handleMenuResult (int result);

    void showAboutOverlay (bool show);

    /** Every parameter but the range selector back to its default. */
    void resetToDefaults();

    /** Asks for a file and writes the settings to it / reads settings from it. */
    void chooseFileAndSaveSettings();
    void chooseFileAndLoadSettings();

    /** Writes / reads a settings file and tells the user how it went. True on success. */
    bool saveSettingsTo (const juce::File& file);
    bool loadSettingsFrom (const juce::File& file);

    /** Starts a new undo step: every user action is undone on its own. */
    void beginUserAction() override;

    void focusKeys() override { grabKeyboardFocus(); }
    void showControlValue (const juce::String& caption, bool pressed) override;
    void releaseControlValue() override;
    void listenToBand (int band) override;

    /** The band being listened to from this editor, -1 for none. */
    int getListeningBand() const noexcept { return listeningBand; }

    /** Shows or hides the response curve in the jar, and remembers it for this user. */
    void setResponseCurveShown (bool shouldShow);
    void paintViewBackground (juce::Graphics& g, int height) override { paintBackground (g, height); }

    /** Makes compare slot 0 (A) or 1 (B) live, or the other one for -1: one undo step. */
    void switchCompareSlot (int slot);

    /** Sets the phase mode (false Natural, true Linear) as the user would: one undo step. */
    void setLinearPhase (bool linear);

    /** Copies one compare slot into the other: one undo step. */
    void copyCompareSlot (int from, int to);

    const CompareLamp& getCompareLamp() const noexcept { return compareLamp; }

    /** Loads the factory program `step` places away from the current one within its
        style, as a style button does: one undo step, a glide, the name in the jar. */
    void stepPreset (int step);

    /** The user's preset folder (under $XDG_DATA_HOME, else ~/.local/share). */
    static psets::UserPresetFolder userPresetFolder() { return psets::UserPresetFolder::forUser(); }

    /** Asks for a name inside the editor and saves the current settings as a user preset
        under it, asking first if a preset of that name exists. */
    void askForPresetName();

    /** Saves the current settings as the user preset `name`. A name that cannot be used is
        shown in the prompt; an existing preset is replaced only with `replace`, else the
        prompt asks. Returns true once saved. */
    bool saveUserPreset (const juce::String& name, bool replace);

    /** Loads a user preset as a program change does: one undo step, a glide, the name in
        the jar; the output level, auto gain, stereo mode and bypass stay as they are. An
        unreadable one changes nothing and the banner says why. */
    bool loadUserPreset (const psets::UserPreset& preset);

    PresetNamePrompt* getPresetPrompt() const noexcept { return presetPrompt.get(); }

    /** Slides the preset card over the jar, listing the presets afresh (files added by hand
        show up), or slides it away. */
    void showPresetBrowser (bool show);
    bool isPresetBrowserShown() const noexcept { return presetBrowser != nullptr; }
    PresetBrowser* getPresetBrowser() const noexcept { return presetBrowser.get(); }
    juce::TextButton& getPresetsButton() noexcept { return presetsButton; }

    /** The key of the preset loaded last (see psets::PresetList): the current program's,
        unless a user preset was loaded since. */
    const juce::String& getLoadedPresetKey() const noexcept { return loadedPresetKey; }

    /** Asks for a user preset's new name, then renames it (asking before it replaces
        another); asks, then deletes one. Each tells the user how it went. */
    void askToRenameUserPreset (const psets::UserPreset& preset);
    bool renameUserPreset (const psets::UserPreset& preset, const juce::String& newName, bool replace);
    void askToDeleteUserPreset (const psets::UserPreset& preset);
    bool deleteUserPreset (const psets::UserPreset& preset);

    /** Stars or unstars a preset for this user. */
    void setFavourites (const juce::StringArray& favourites);

    /** Blend to a reference: asks for the reference files, then starts listening. */
    void chooseReferenceAndStartBlend();

    /** Starts a blend to these reference files; the jar shows how it goes. */
    void startBlend (const juce::Array<juce::File>& references);

    /** Sets the 24 band levels the blend has found, as one undo step, and ends it. */
    void applyBlend();

    /** Ends the blend and changes nothing. */
    void cancelBlend();

    /** Import Curve: asks for a headphone or speaker curve file, then imports it. */
    void chooseCurveAndImport();

    /** Fits the 24 bands to an equaliser curve file (Equalizer APO's GraphicEQ line, AutoEQ's
        ParametricEQ.txt) as one undo step: the bands, the range dials at 0 and the output
        level; the jar shows the curve beneath the response, the banner the residual. A file
        that cannot be read changes nothing and the banner says which line and why. */
    bool importCurveFrom (const juce::File& file);

    Processor& getProcessor() const noexcept override { return processor; }
    PluginView* getView() const noexcept { return view.get(); }
    BlenderVisualizer* getVisualizer() const noexcept override { return visualizer.get(); }
    AboutOverlay* getAboutOverlay() const noexcept { return aboutOverlay.get(); }
    NoticeBanner& getNoticeBanner() noexcept { return noticeBanner; }
    juce::TextButton& getViewToggleButton() noexcept { return viewToggleButton; }
    Style& getStyle() noexcept { return *style; }

private:
    /** Follows a blend in progress: its state in the jar, its failure in the banner. */
    void timerCallback() override;

    /** The curve shows on the back face, on the front while a control is held, and on
        both while an imported curve is in the jar. */
    void updateResponseVisibility();

    void applySize();
    void layOutContent();

    /** Watches the window of a host that passed no scale (see HostWindowFollower). */
    void followHostWindow();

    void closePresetPrompt();

    /** Asks for one file to open, then hands it to `open` (if the editor is still there). */
    void chooseFileToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                           std::function<void (Editor&, const juce::File&)> open);

    /** Sets a parameter to a plain value as the user would: one gesture the host hears. */
    void setAsUser (const juce::String& id, float plainValue);

    /** Takes the imported curve out of the jar (a preset or a reset replaces what it set). */
    void forgetCurve();
    PresetNamePrompt& openPresetPrompt();
    void refreshPresetBrowser();
    void followLoadedProgram();
    settings::ParameterLookup parameterLookup() const;

    /** Takes up what changed on other threads (the host's, the audio thread's): the range
        lights, the response curve, the compare lamp. One timer for all of them, so an open
        editor wakes the message thread as seldom as it can. */
    void pollChanges();

    struct CallbackTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };

    juce::SharedResourcePointer<Style> style;
    juce::SharedResourcePointer<TooltipWindowShared> tooltips;
    Processor& processor;
    std::unique_ptr<PluginView> view;
    juce::TextButton viewToggleButton, presetsButton;
    CompareLamp compareLamp { [this] { return processor.getCompareSlots().liveSlot(); } };
    std::unique_ptr<BlenderVisualizer> visualizer;
    std::unique_ptr<ResponseCurve> responseCurve;
    UserSettings userSettings = UserSettings::load();
    bool controlPressed = false;

    // The band listened to (-1 none), and whether the listen key holds it.
    int listeningBand = -1;
    bool listenKeyHeld = false;
    X11Desktop desktop;
    const float desktopScale = desktop.readScale();
    float desktopFactor = 1.0f; // grows the editor's own size, for a host that neither scales nor sizes it
    HostWindowFollower follower { desktopScale };
    CallbackTimer followTimer, pollTimer;
    double shownAtMs = 0.0;
    juce::Component content;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    std::unique_ptr<PresetNamePrompt> presetPrompt;
    std::vector<psets::UserPreset> menuPresets; // the user presets the menu last listed
    std::unique_ptr<PresetBrowser> presetBrowser;
    juce::String loadedPresetKey;
    bool curveShown = false; // an imported curve is in the jar
    int lastSeenProgram = -1;
    NoticeBanner noticeBanner;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace pelmoria
