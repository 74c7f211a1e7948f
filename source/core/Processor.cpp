#include "Processor.h"

#include "core/settings/ParameterIDs.h"
#include "SettingsDocument.h"
#include "presets/PresetCatalogue.h"

#include <cmath>
#include <thread>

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
    vizData = std::make_unique<VizData>();
    enableAllBuses();
}

Processor::~Processor()
{
    destructionHold.holdOffMessageThread (2000);

    for (auto& p : bandParameters)
        p.store (nullptr);

    for (auto& p : dialParameters)
        p.store (nullptr);
}

bool Processor::MessageThreadHold::holdOffMessageThread (int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return true;

    juce::WaitableEvent attemptOver;
    std::thread watchdog ([&]
    {
        if (! attemptOver.wait (timeoutMs))
            lock.abort();
    });

    held = lock.tryEnter();
    attemptOver.signal();
    watchdog.join();
    return held;
}

Processor::MessageThreadHold::~MessageThreadHold()
{
    if (held)
        lock.exit();
}

juce::AudioProcessorValueTreeState::ParameterLayout Processor::createParameterLayout()
{
    for (auto& p : bandParameters)
        p.store (nullptr);

    for (auto& p : dialParameters)
        p.store (nullptr);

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
    mixing.prepare (sampleRate, getTotalNumInputChannels(), maximumExpectedSamplesPerBlock);
    blendSession.setSampleRate (sampleRate);

    if (auto* driveValue = state.getRawParameterValue (ids::turboDrive))
        turbo.setDriveFromParameter (driveValue->load());

    turbo.prepare (sampleRate);

    for (unsigned int i = 0; i < (unsigned int) numBands; ++i)
        updateBandLevel (i);

    autoGain.setSampleRate (sampleRate);

    // Playback at a new rate starts on the responses the gains prescribe.
    filterBank.startOnNextBlock();
}

void Processor::releaseResources()
{
    // Playback has stopped: a program change still waiting lands now rather than behind
    // the host's back later (a host often tears the plug-in down next).
    if (deferredProgramChange.pendingIndex() < 0)
        return;

    MessageThreadHold hold;

    if (hold.holdOffMessageThread (programChangeWaitMs))
        deferredProgramChange.installPending();
}

bool Processor::isAudioThread() const noexcept
{
    return audioThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    blendCapture.push (buffer);
    inputLevel.measure (buffer, buffer.getNumSamples());

    // Stereo split, bands, turbo, recombination, output level and bypass.
    bandPath.turboOn = turboEnabledValue != nullptr && turboEnabledValue->load() != 0.0f;
    MixingStage::Settings settings;
    settings.outputDecibels = outputGainValue->load()
                            + (autoGainValue->load() >= 0.5f ? autoGain.getDecibels() : 0.0f);
    settings.mode = (StereoMode) juce::jlimit (0, numStereoModes - 1, (int) std::lround (stereoModeValue->load()));
    settings.bypass = bypassValue->load() >= 0.5f;
    mixing.process (buffer, settings, bandPath);

    outputLevel.measure (buffer, buffer.getNumSamples());

    if (buffer.getNumChannels() > 0)
        vizData->pushSamples (buffer.getReadPointer (0), buffer.getNumSamples());

    midi.clear();
}

void Processor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void Processor::BandPath::process (juce::AudioBuffer<float>& channels) noexcept
{
    owner.processBands (channels);
    owner.turbo.process (channels, turboOn);
}

void Processor::BandPath::mixChannelStates (int destination, int a, float weightA, int b, float weightB) noexcept
{
    owner.filterBank.mixChannelStates (destination, a, weightA, b, weightB);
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

int Processor::getCurrentProgram() { return juce::jlimit (0, numPrograms - 1, currentProgram.load()); }

void Processor::setCurrentProgram (int index)
{
    index = juce::jlimit (0, numPrograms - 1, index);

    if (index == currentProgram.load())
        return;

    currentProgram.store (index);

    // The program lands now wherever that is safe, so whatever the host does next comes
    // after it. Only the audio thread, which must never wait, leaves it to the message
    // thread, and so does a thread that finds the message thread busy for long.
    if (juce::MessageManager::existsAndIsCurrentThread() || ! isAudioThread())
    {
        MessageThreadHold hold;

        if (hold.holdOffMessageThread (programChangeWaitMs))
        {
            const std::lock_guard<std::recursive_mutex> lock (programLock);
            deferredProgramChange.cancel();
            installProgram (index);
            return;
        }
    }

    deferredProgramChange.request (index);
}

void Processor::installProgram (int index)
{
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    juce::ValueTree tree;

    if (const auto cached = programCache.find (index); cached != programCache.end())
    {
        tree = cached->second;
    }
    else
    {
        const auto* document = psets::presetDocument (index);

        if (document == nullptr)
            return;

        const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (document));

        if (xml == nullptr)
            return;

        tree = juce::ValueTree::fromXml (*xml);
        programCache[index] = tree;
    }

    if (tree.isValid() && tree.hasType (ids::stateType))
        settings::apply (*this, tree);
}

void Processor::stateWasReplaced()
{
    if (auto* follower = dynamic_cast<StateFollower*> (getActiveEditor()))
        follower->rebindToState();
}

Processor::DeferredProgramChange::DeferredProgramChange (Processor& p) : owner (p)
{
    for (auto* parameter : owner.getParameters())
        parameter->addListener (this);

    startTimer (30);
}

Processor::DeferredProgramChange::~DeferredProgramChange()
{
    stopTimer();

    for (auto* parameter : owner.getParameters())
        parameter->removeListener (this);
}

void Processor::DeferredProgramChange::request (int index) noexcept
{
    laterChanges.store (0);
    pending.store (index);
}

void Processor::DeferredProgramChange::parameterValueChanged (int parameterIndex, float newValue)
{
    // Any thread. Only what comes after a request and is not the program's own counts.
    const auto thisThread = juce::Thread::getCurrentThreadId();
    const auto installing = installer.load();

    if (installing == thisThread || (pending.load() < 0 && installing == nullptr))
        return;

    if (! juce::isPositiveAndBelow (parameterIndex, maxParameters))
        return;

    laterValues[(size_t) parameterIndex].store (newValue);
    laterChanges.fetch_or (std::uint64_t { 1 } << parameterIndex);
}

void Processor::DeferredProgramChange::timerCallback()
{
    installPending();
}

void Processor::DeferredProgramChange::installPending()
{
    // Taking the request and installing it are one step for a state being saved on
    // another thread: it sees the request still waiting or the program in place.
    const std::lock_guard<std::recursive_mutex> lock (owner.programLock);

    if (pending.load() < 0)
        return;

    installer.store (juce::Thread::getCurrentThreadId());
    const auto index = pending.exchange (-1);

    // Only the newest request counts, and only while it is still the current program.
    if (index >= 0 && index == owner.currentProgram.load())
        owner.installProgram (index);

    // Values set after the request are newer than the program: they stay.
    const auto later = laterChanges.exchange (0);
    const auto& parameters = owner.getParameters();

    for (int i = 0; i < juce::jmin (maxParameters, parameters.size()); ++i)
        if ((later & (std::uint64_t { 1 } << i)) != 0)
            parameters[i]->setValueNotifyingHost (laterValues[(size_t) i].load());

    installer.store (nullptr);
}

const juce::String Processor::getProgramName (int index) { return psets::programName (index); }

void Processor::changeProgramName (int, const juce::String&) {}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    // Hosts save right after selecting a program, and a program selected off the message
    // thread may not be installed yet: the state must hold it all the same. On the message
    // thread it is installed now; elsewhere (never the audio thread) the document is made
    // from the program's text and the current values, leaving the tree to the message thread.
    const std::lock_guard<std::recursive_mutex> lock (programLock);
    std::unique_ptr<juce::XmlElement> document;
    const auto pending = deferredProgramChange.pendingIndex();

    if (pending >= 0 && pending == currentProgram.load())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            deferredProgramChange.cancel();
            installProgram (pending);
        }
        else
        {
            if (const auto cached = programCache.find (pending); cached != programCache.end())
            {
                // A program visited before comes back with the edits made then. Its tree is
                // touched only while installed, and if it is installed the live state is it.
                if (cached->second != state.state)
                {
                    auto tree = cached->second.createCopy();
                    settings::addCurrentValues (*this, tree);
                    document = tree.createXml();
                }
            }
            else
            {
                document = settings::createProgramDocument (*this, psets::presetDocument (pending));
            }
        }
    }

    if (document == nullptr)
        document = settings::createDocument (state);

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
    auto& document = read.document;

    if (document == nullptr)
        return;

    const int program = read.program >= 0 ? juce::jlimit (0, numPrograms - 1, read.program) : currentProgram.load();

    const auto slots = CompareSlots::take (*document);
    const auto tree = juce::ValueTree::fromXml (*document);

    if (! tree.isValid())
        return;

    const auto install = [&]
    {
        // The state is newer than any program change still waiting for the message thread.
        const std::lock_guard<std::recursive_mutex> programGuard (programLock);
        deferredProgramChange.cancel();
        currentProgram.store (program);
        compare.restore (slots);
        settings::apply (*this, tree);
    };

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
    autoGain.bandsChanged (! isAudioThread());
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
    const juce::String id = juce::isPositiveAndBelow (selector, 3) ? ids::rangeDials[selector] : "";
    return state.getParameterAsValue (id);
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
