#pragma once

#include "AutoGain.h"
#include "CompareSlots.h"
#include "core/dsp/BandListen.h"
#include "core/dsp/FilterBank.h"
#include "core/dsp/LevelMeter.h"
#include "core/dsp/LinearPhaseStage.h"
#include "core/dsp/MixingStage.h"
#include "FrequencyRanges.h"
#include "MessageThreadHold.h"
#include "Parameters.h"
#include "ProgramSwitcher.h"
#include "SettingsDocument.h"
#include "core/settings/SettingsRead.h"
#include "core/dsp/TurboState.h"
#include "analysis/BlendSession.h"
#include "analysis/VizData.h"
#include "presets/PresetCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace pelmoria
{
/** An editor whose controls are bound to values of the parameter tree: when the tree
    is replaced (a program or a saved state installed), it re-binds them. */
class StateFollower
{
public:
    virtual ~StateFollower() = default;
    virtual void rebindToState() = 0;
};

/** The plug-in's audio processor: 24 bands in series, three range dials, the turbo
    stage, the stereo mode, the output level with auto gain and the host's bypass, driven
    by 35 parameters. In the linear phase mode the bands run as one linear-phase FIR and
    the processor reports its latency. */
class Processor : public juce::AudioProcessor,
                  private juce::AudioProcessorValueTreeState::Listener,
                  private juce::Timer
{
    // Declared first, so it goes last: a host may destroy the plug-in on its own thread
    // while the message thread runs this processor's timers (the parameter tree's flush
    // into the undo history, a waiting program change). The destructor keeps the message
    // thread out from its first line until every member is gone.
    MessageThreadHold destructionHold;

public:
    static constexpr int numBands = FilterBank::numBands;
    static constexpr int numPrograms = psets::numPresets;

    /** FilterBank's glide and ring-out times. */
    static constexpr double glideSeconds = FilterBank::glideSeconds;
    static constexpr double ringOutSeconds = FilterBank::ringOutSeconds;

    /** Saved states larger than this are not read. */
    static constexpr int maxStateBytes = (int) settings::maxDocumentBytes;

    Processor();
    ~Processor() override;

    //==============================================================================
    const juce::String getName() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return false; }

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Re-acquires the band and dial parameters from the tree and re-publishes every band. */
    void refreshParameterBindings();

    /** Recomputes and publishes the gain of one band from its level and its range dial. */
    void updateBandLevel (unsigned int bandIndex);

    /** A band level or range dial has been set: the auto gain follows (at once off the
        audio thread, else shortly from the message thread). */
    void bandSettingsChanged();

    /** Re-publishes every band of a range (0 lows, 1 mids, 2 highs). */
    void updateRangeLevels (unsigned int rangeIndex);

    /** The tree's value object of the range dial the selector currently names. */
    juce::Value currentRangeValue();

    /** Called after the parameter tree has been replaced: an open editor re-binds. */
    void stateWasReplaced();

    /** Band stage: rebuilds the filters for a sample rate and channel count. */
    void prepareBands (double sampleRate, int numInputChannels);

    /** Band stage: filters every channel of the buffer in place through the bands off
        unity, gliding each band whose gain has changed towards its new response. */
    void processBands (juce::AudioBuffer<float>& buffer) noexcept;

    /** Sets the glide time (0 makes every change take effect at the next sample) and
        lands any glide in progress. Not concurrent with processing. */
    void setGlideTime (double seconds);

    /** The glide length in samples at the current sample rate. */
    int getGlideLength() const noexcept { return filterBank.getGlideLength(); }

    /** Turbo stage: advances the drive ramp over the block and, when enabled, saturates
        it in place. */
    void processTurbo (juce::AudioBuffer<float>& buffer, bool enabled) noexcept { turbo.process (buffer, enabled); }

    //==============================================================================
    /** The band stage, to look at: its target gains, which bands are active, the bands. */
    const FilterBank& getFilterBank() const noexcept { return filterBank; }

    /** The turbo stage, to look at. */
    const TurboState& getTurbo() const noexcept { return turbo; }

    /** The linear phase band stage, to look at. */
    const LinearPhaseStage& getLinearPhaseStage() const noexcept { return linear; }

    /** The latency the phase mode the parameter names has at the current sample rate. */
    int latencyForPhaseMode() const noexcept;

    /** Tells the host the latency of the phase mode the parameter names, if it changed.
        Message thread (a timer does it for changes made elsewhere). */
    void updateLatency();

    /** The level the auto gain sets for the bands' current response, in dB. */
    float getAutoGainDecibels() const noexcept { return autoGain.getDecibels(); }

    /** The peak levels of what came in and of what went out (after the output level and
        the bypass) since the last call, for the level lights. Any thread but the audio
        thread; reading keeps the levels measured for a while. */
    LevelMeter::Reading takeInputLevel() noexcept { return inputLevel.take(); }
    LevelMeter::Reading takeOutputLevel() noexcept { return outputLevel.take(); }

    /** The band and range-dial parameters the processor is bound to (null when unbound). */
    BandLevelParameter* getBandParameter (int bandIndex) const noexcept { return bandParameters[(size_t) bandIndex].load(); }
    TheDialParameter* getDialParameter (int rangeIndex) const noexcept { return dialParameters[(size_t) rangeIndex].load(); }

    /** Lets go of the band and range-dial parameters: their changes reach no band until
        `refreshParameterBindings`. The destructor does this first. */
    void forgetParameterBindings() noexcept;

    /** The parameter tree: the editor's controls bind to its values, settings documents
        are read from it and installed into it. */
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return state; }
    const juce::AudioProcessorValueTreeState& getParameterState() const noexcept { return state; }

    /** The parameter tree's undo history. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** The A/B compare slots; the live one is what the parameters hold. */
    CompareSlots& getCompareSlots() noexcept { return compare; }

    /** The program cache and current program, and program changes from any thread. */
    ProgramSwitcher& getPrograms() noexcept { return programs; }

    /** The spectrum feed of the processed first channel, for the editor's visualiser. */
    VizData& getVizData() noexcept { return *vizData; }

    /** Listening to one band (-1: none), set by the editor from any thread. It is a
        monitoring aid, not a setting: no parameter, not saved, not automated. The output
        fades to what the EQ makes of that band's region (see BandListen) and back. */
    void setListenBand (int band) noexcept { listenBand.store (juce::jlimit (-1, numBands - 1, band), std::memory_order_relaxed); }
    int getListenBand() const noexcept { return listenBand.load (std::memory_order_relaxed); }

    /** Blend to a reference: the session, and the capture of what the plug-in hears
        (before the bands) that feeds it while it listens. */
    BlendSession& getBlendSession() noexcept { return blendSession; }
    InputCapture& getBlendCapture() noexcept { return blendCapture; }

private:
    // Declared in this order on purpose: the parameter tree's layout binds the turbo stage
    // and fills the parameter bindings, so they exist before it.
    FilterBank filterBank;
    TurboState turbo;

    // The band stage as one linear-phase FIR, in the linear phase mode.
    LinearPhaseStage linear { filterBank };

    // Stereo mode split and recombination, output level and bypass around the bands.
    MixingStage mixing;

    // Listening to one band: what the editor asks for (-1 none) and the stage that plays it.
    std::atomic<int> listenBand { -1 };
    BandListen listen;

    // The auto gain for the bands' current response.
    AutoGain autoGain { filterBank };

    // Peak levels of what comes in and of what goes out, for the editor's level lights.
    LevelMeter inputLevel, outputLevel;

    std::array<std::atomic<BandLevelParameter*>, numBands> bandParameters {};
    std::array<std::atomic<TheDialParameter*>, numFrequencyRanges> dialParameters {};
    std::atomic<float>* turboEnabledValue = nullptr;

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;

    // The A/B compare slots; the live one is what the parameters hold.
    CompareSlots compare { state, undoManager };

    // The program cache and current program, and program changes from any thread.
    ProgramSwitcher programs { state, numPrograms, psets::presetDocument,
                               [this] (const juce::ValueTree& tree) { settings::apply (*this, tree); } };

    // The spectrum feed of the processed first channel, for the editor's visualiser.
    std::unique_ptr<VizData> vizData;

    // Blend to a reference: what the plug-in hears (before the bands) goes to the
    // session's analysis while it listens.
    InputCapture blendCapture;
    BlendSession blendSession { blendCapture };

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The bands and turbo, as the mixing stage runs them.
    struct BandPath : MixingStage::Path
    {
        explicit BandPath (Processor& p) : owner (p) {}
        void process (juce::AudioBuffer<float>& channels) noexcept override;
        void mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept override;
        void startPhaseMode (bool linear) noexcept override;

        Processor& owner;
        bool turboOn = false;
        bool linearOn = false;
    };

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    BandPath bandPath { *this };

    // Raw values of the parameters the audio thread reads once per block.
    std::atomic<float>* outputGainValue = nullptr;
    std::atomic<float>* autoGainValue = nullptr;
    std::atomic<float>* stereoModeValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* phaseModeValue = nullptr;

    // The bypass parameter the hosts' wrappers ask for with every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // The thread that ran the last block. Hosts deliver automation on it just before a block
    // (outside processBlock): the auto gain is then worked out on the message thread.
    std::atomic<juce::Thread::ThreadID> lastBlockThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace pelmoria
