#include "Processor.h"

#include "core/settings/ParameterIDs.h"
#include "SettingsDocument.h"
#include "presets/PresetCatalogue.h"

#include <cmath>

namespace pelmoria
{
namespace
{
constexpr const char* programAttribute = "program";
} // namespace

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Main", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Main", juce::AudioChannelSet::stereo(), true)),
      state (*this, &undoManager, ids::stateType, createParameterLayout())
{
    turboEnabledValue = state.getRawParameterValue (ids::turboEnabled);
    outputGainValue = state.getRawParameterValue (ids::outputGain);
    autoGainValue = state.getRawParameterValue (ids::autoGain);
    stereoModeValue = state.getRawParameterValue (ids::stereoMode);
    bypassValue = state.getRawParameterValue (ids::bypass);
    bypassParameter = state.getParameter (ids::bypass);
    phaseModeValue = state.getRawParameterValue (ids::phaseMode);
    vizData = std::make_unique<VizData>();
    enableAllBuses();

    // The latency follows the phase mode: at once when it changes on the message thread,
    // else within a timer tick.
    state.addParameterListener (ids::phaseMode, this);
    startTimer (50);
}

Processor::~Processor()
{
    destructionHold.holdOffMessageThread (2000);
    stopTimer();
    state.removeParameterListener (ids::phaseMode, this);
    forgetParameterBindings();
}

void Processor::forgetParameterBindings() noexcept
{
    for (auto& p : bandParameters)
        p.store (nullptr);

    for (auto& p : dialParameters)
        p.store (nullptr);
}

juce::AudioProcessorValueTreeState::ParameterLayout Processor::createParameterLayout()
{
    forgetParameterBindings();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (unsigned int i = 0; i < (unsigned int) numBands; ++i)
    {
        auto band = std::make_unique<BandLevelParameter> (*this, i);
        bandParameters[i].store (band.get());
        layout.add (std::move (band));
    }

    for (unsigned int j = 0; j < (unsigned int) numFrequencyRanges; ++j)
    {
        auto dial = std::make_unique<TheDialParameter> (*this, j);
        dialParameters[j].store (dial.get());
        layout.add (std::move (dial));
    }

    layout.add (std::make_unique<TurboEnabledParameter>(),
                std::make_unique<TurboDriveParameter> (turbo),
                std::make_unique<TheDialSelectorParameter>());

    layout.add (std::make_unique<OutputGainParameter>(),
                std::make_unique<SwitchParameter> (ids::autoGain, "Auto Gain"),
                std::make_unique<StereoModeParameter>(),
                std::make_unique<SwitchParameter> (ids::bypass, "Bypass"));

    layout.add (std::make_unique<PhaseModeParameter>());
    return layout;
}

//==============================================================================
const juce::String Processor::getName() const { return "Pelmoria"; }

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.size() == 1
        && layouts.outputBuses.size() == 1
        && layouts.inputBuses.getReference (0).size() == layouts.outputBuses.getReference (0).size();
}

void Processor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepareBands (sampleRate, getTotalNumInputChannels());
    mixing.prepare (sampleRate, getTotalNumInputChannels(), maximumExpectedSamplesPerBlock,
                    LinearPhaseLayout::forRate (sampleRate).latency);
    listen.prepare (sampleRate, getTotalNumOutputChannels());
    blendSession.setSampleRate (sampleRate);

    if (auto* driveValue = state.getRawParameterValue (ids::turboDrive))
        turbo.setDriveFromParameter (driveValue->load());

    turbo.prepare (sampleRate, maximumExpectedSamplesPerBlock, getTotalNumInputChannels());

    for (unsigned int i = 0; i < (unsigned int) numBands; ++i)
        updateBandLevel (i);

    autoGain.setSampleRate (sampleRate);
    inputLevel.prepare (sampleRate);
    outputLevel.prepare (sampleRate);

    // Playback at a new rate starts on the responses the gains prescribe (in the linear
    // mode too: its kernel is designed now).
    filterBank.startOnNextBlock();
    linear.prepare (sampleRate, MixingStage::pathChannelsFor (getTotalNumInputChannels()));
    updateLatency();
}

int Processor::latencyForPhaseMode() const noexcept
{
    return phaseModeValue != nullptr && phaseModeValue->load() >= 0.5f ? linear.getLayout().latency : 0;
}

void Processor::updateLatency()
{
    const int latency = latencyForPhaseMode();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void Processor::parameterChanged (const juce::String&, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateLatency();
}

void Processor::timerCallback()
{
    updateLatency();
}

void Processor::releaseResources()
{
    // Playback has stopped: a program change still waiting lands now rather than behind
    // the host's back later (a host often tears the plug-in down next).
    programs.installPendingNow();
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const ProgramSwitcher::AudioBlock inBlock { programs };
    lastBlockThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    blendCapture.push (buffer);

    // Stereo split, bands, turbo, recombination, output level and bypass.
    bandPath.turboOn = turboEnabledValue != nullptr && turboEnabledValue->load() != 0.0f;
    MixingStage::Settings settings;
    settings.outputDecibels = outputGainValue->load()
                            + (autoGainValue->load() >= 0.5f ? autoGain.getDecibels() : 0.0f);
    settings.mode = (StereoMode) juce::jlimit (0, numStereoModes - 1, (int) std::lround (stereoModeValue->load()));
    settings.bypass = bypassValue->load() >= 0.5f;
    settings.linear = phaseModeValue->load() >= 0.5f;
    settings.inputMeter = &inputLevel; // in the linear mode, the input as delayed with the output
    linear.setWanted (settings.linear);

    // Rendering offline, faster than real time: the kernel keeps up with the settings.
    if (settings.linear && isNonRealtime())
        linear.catchUp();

    mixing.process (buffer, settings, bandPath);

    // Listening plays the region of what the EQ puts out, so the band's own level (and
    // what its neighbours, the range dials, turbo and the output level do there) is heard
    // as it is, gliding with the fader.
    listen.process (buffer, listenBand.load (std::memory_order_relaxed));

    outputLevel.measure (buffer, buffer.getNumSamples());

    if (buffer.getNumChannels() > 0)
        vizData->pushSamples (buffer.getReadPointer (0), buffer.getNumSamples());

    midi.clear();
}

void Processor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void Processor::BandPath::process (juce::AudioBuffer<float>& channels) noexcept
{
    if (linearOn)
        owner.linear.process (channels);
    else
        owner.processBands (channels);

    owner.processTurbo (channels, turboOn);
}

void Processor::BandPath::mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept
{
    if (linearOn)
        owner.linear.mixChannelStates (destination, a, weightA, b, weightB);
    else
        owner.filterBank.mixChannelStates (destination, a, weightA, b, weightB);
}

void Processor::BandPath::startPhaseMode (bool linear) noexcept
{
    if (linear)
    {
        owner.linear.reset();
    }
    else if (linearOn)
    {
        // Back from the linear mode: the filters start from silence on their targets.
        for (int c = 0; c < MixingStage::pathChannelsFor (owner.getTotalNumInputChannels()); ++c)
            owner.filterBank.mixChannelStates (c, c, 0.0f, c, 0.0f);

        owner.filterBank.startOnNextBlock();
    }

    linearOn = linear;
}

juce::AudioProcessorParameter* Processor::getBypassParameter() const
{
    return bypassParameter;
}

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }

bool Processor::hasEditor() const { return true; }

// createEditor is defined with the editor (editor/Editor.cpp): the core knows nothing of the GUI.

//==============================================================================
int Processor::getNumPrograms() { return numPrograms; }

int Processor::getCurrentProgram() { return programs.getCurrentProgram(); }

void Processor::setCurrentProgram (int index) { programs.select (index); }

void Processor::stateWasReplaced()
{
    if (auto* follower = dynamic_cast<StateFollower*> (getActiveEditor()))
        follower->rebindToState();
}

const juce::String Processor::getProgramName (int index) { return psets::programName (index); }

void Processor::changeProgramName (int, const juce::String&) {}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto document = programs.createStateDocument();

    if (document == nullptr)
        return;

    compare.addTo (*document);
    document->setAttribute (programAttribute, getCurrentProgram());
    juce::MemoryOutputStream out (destData, false);
    document->writeTo (out);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not a whole, sound document of ours changes nothing at all.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto read = settings::read (data, (size_t) sizeInBytes, state);

    if (read.document == nullptr)
        return;

    const int program = read.program >= 0 ? read.program : getCurrentProgram();
    const auto install = [&] { settings::install (*this, *read.document, program, settings::SlotsAbsent::reset); };

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        install();
    }
    else
    {
        // A host restores state from its own thread: keep the message thread out while
        // the tree is swapped, so the editor and the tree's own timer never see it half-done.
        const juce::MessageManagerLock lock;
        install();
    }
}

//==============================================================================
void Processor::refreshParameterBindings()
{
    for (int i = 0; i < numBands; ++i)
        bandParameters[(size_t) i].store (dynamic_cast<BandLevelParameter*> (state.getParameter (ids::bandLevel (i))));

    for (int j = 0; j < numFrequencyRanges; ++j)
        dialParameters[(size_t) j].store (dynamic_cast<TheDialParameter*> (state.getParameter (ids::rangeDials[j])));

    for (unsigned int i = 0; i < (unsigned int) numBands; ++i)
        updateBandLevel (i);

    autoGain.update();
}

void Processor::bandSettingsChanged()
{
    const bool onAudioThread = programs.isAudioThread()
                            || lastBlockThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
    autoGain.bandsChanged (! onAudioThread);
}

void Processor::updateBandLevel (unsigned int bandIndex)
{
    if (bandIndex >= (unsigned int) numBands)
        return;

    auto* band = bandParameters[bandIndex].load();
    auto* dial = band != nullptr ? dialParameters[(size_t) rangeOfBand ((int) bandIndex)].load() : nullptr;

    if (band == nullptr || dial == nullptr)
        return;

    filterBank.setTargetGain ((int) bandIndex, FilterBank::gainForLevel (band->get() + dial->get()));
    linear.gainsChanged();
}

void Processor::updateRangeLevels (unsigned int rangeIndex)
{
    if (rangeIndex >= 3)
        return;

    for (int i = rangeStartBands[rangeIndex]; i < rangeStartBands[rangeIndex + 1]; ++i)
        updateBandLevel ((unsigned int) i);
}

juce::Value Processor::currentRangeValue()
{
    const auto selector = (int) state.getParameterAsValue (ids::dialSelector).getValue();
    return state.getParameterAsValue (rangeDialId (selector));
}

//==============================================================================
void Processor::prepareBands (double sampleRate, int numInputChannels)
{
    // A stereo bus gets filter channels for two stereo modes at once (one fades into the other).
    filterBank.prepare (sampleRate, MixingStage::pathChannelsFor (numInputChannels));
}

void Processor::processBands (juce::AudioBuffer<float>& buffer) noexcept
{
    filterBank.process (buffer);
}

void Processor::setGlideTime (double seconds)
{
    filterBank.setGlideTime (seconds);
}
} // namespace pelmoria

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new pelmoria::Processor();
}
