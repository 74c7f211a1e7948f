#include "Processor.h"

#include "FrequencyRanges.h"
#include "ParameterIDs.h"
#include "SettingsDocument.h"
#include "editor/Editor.h"
#include "presets/PresetCatalogue.h"

#include <cmath>
#include <thread>

namespace pelmoria
{
namespace
{
BandShape shapeOfBand (int index) noexcept
{
    return index == 0 ? BandShape::LowShelf
         : index == Processor::numBands - 1 ? BandShape::HighShelf
                                            : BandShape::Peak;
}
constexpr const char* programAttribute = "program";
} // namespace

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Main", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Main", juce::AudioChannelSet::stereo(), true)),
      bands ([]
      {
          std::array<std::unique_ptr<EqBand>, numBands> b;
          for (int i = 0; i < numBands; ++i)
              b[(size_t) i] = std::make_unique<EqBand> (shapeOfBand (i), ts::dsp::frequencyBands[(size_t) i]);
          return b;
      }()),
      state (*this, &undoManager, ids::stateType, createParameterLayout())
{
    for (auto& g : bandGains)
        g.store (1.0f);

    for (auto& a : activeBands)
        a.store (false);

    turboEnabledValue = state.getRawParameterValue (ids::turboEnabled);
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

    for (unsigned int j = 0; j < 3; ++j)
    {
        auto dial = std::make_unique<TheDialParameter> (*this, j);
        dialParameters[j].store (dial.get());
        layout.add (std::move (dial));
    }

    layout.add (std::make_unique<TurboEnabledParameter>(),
                std::make_unique<TurboDriveParameter> (turbo),
                std::make_unique<TheDialSelectorParameter>());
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

void Processor::prepareToPlay (double sampleRate, int)
{
    prepareBands (sampleRate, getTotalNumInputChannels());
    glideLength.store (std::max (1, (int) std::lround (glideTime * sampleRate)));
    ringOutLength = (int) std::lround (ringOutSeconds * sampleRate);

    if (auto* driveValue = state.getRawParameterValue (ids::turboDrive))
        turbo.setDriveFromParameter (driveValue->load());

    turbo.prepare (sampleRate);

    for (unsigned int i = 0; i < (unsigned int) numBands; ++i)
        updateBandLevel (i);

    // Playback at a new rate starts on the responses the gains prescribe.
    landGlides();
    landOnFirstBlock = true;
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

    processBands (buffer);
    turbo.process (buffer, turboEnabledValue != nullptr && turboEnabledValue->load() != 0.0f);

    if (buffer.getNumChannels() > 0)
        vizData->pushSamples (buffer.getReadPointer (0), buffer.getNumSamples());

    midi.clear();
}

void Processor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }

bool Processor::hasEditor() const { return true; }

juce::AudioProcessorEditor* Processor::createEditor()
{
    auto* editor = new Editor (*this);
    refreshParameterBindings();
    return editor;
}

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
    laterChanges.fetch_or (std::uint32_t { 1 } << parameterIndex);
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
        if ((later & (std::uint32_t { 1 } << i)) != 0)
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

    juce::String slotError;
    const auto slots = CompareSlots::take (*document, [this] (const juce::String& id) { return state.getParameter (id) != nullptr; },
                                           slotError);

    if (slotError.isNotEmpty())
        return;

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

    for (int j = 0; j < 3; ++j)
        dialParameters[(size_t) j].store (dynamic_cast<TheDialParameter*> (state.getParameter (ids::rangeDials[j])));

    for (unsigned int i = 0; i < (unsigned int) numBands; ++i)
        updateBandLevel (i);
}

void Processor::updateBandLevel (unsigned int bandIndex)
{
    if (bandIndex >= (unsigned int) numBands)
        return;

    auto* band = bandParameters[bandIndex].load();
    auto* dial = band != nullptr ? dialParameters[(size_t) rangeOfBand ((int) bandIndex)].load() : nullptr;

    if (band == nullptr || dial == nullptr)
        return;

    const float level = band->get() + dial->get();
    float g = gainFloor;

    if (level > -100.0f)
    {
        g = std::pow (10.0f, level * 0.05f);

        if (std::abs (g - 1.0f) < unityTolerance)
        {
            bandGains[bandIndex].store (1.0f);
            activeBands[bandIndex].store (false);
            bands[bandIndex]->gain.exchange (1.0f);
            return;
        }

        g = std::max (g, gainFloor);
    }

    bandGains[bandIndex].store (g);
    activeBands[bandIndex].store (bands[bandIndex]->isRepresentable());
    bands[bandIndex]->gain.exchange (g);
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
    for (auto& band : bands)
        band->prepare (sampleRate, numInputChannels);
}

void Processor::setGlideTime (double seconds)
{
    glideTime = std::max (0.0, seconds);
    glideLength.store (std::max (1, (int) std::lround (glideTime * bands[0]->sampleRate)));
    landGlides();
}

void Processor::landGlides() noexcept
{
    for (auto& band : bands)
        band->landOnTarget();
}

namespace
{
// Whether a filter's state is small enough to drop unheard.
bool hasRungOut (const Biquad& f) noexcept
{
    return std::abs (f.s1) <= Processor::ringOutLevel && std::abs (f.s2) <= Processor::ringOutLevel;
}

BiquadCoefficients stepBetween (const BiquadCoefficients& from, const BiquadCoefficients& to, int numSamples) noexcept
{
    const auto n = (float) numSamples;
    return { (to.b0 - from.b0) / n, (to.b1 - from.b1) / n, (to.b2 - from.b2) / n,
             (to.a1 - from.a1) / n, (to.a2 - from.a2) / n };
}
} // namespace

void Processor::processBands (juce::AudioBuffer<float>& buffer) noexcept
{
    // Take up new target gains, and list the bands to filter, in band order: those off
    // unity, those gliding, and those still ringing out after landing on unity. With
    // every band at rest on unity, the audio passes untouched.
    const int length = glideLength.load (std::memory_order_relaxed);
    const int numSamples = buffer.getNumSamples();
    int numActive = 0;
    bool gliding = false;
    EqBand* preciseBand = nullptr;

    if (landOnFirstBlock && numSamples > 0)
    {
        landOnFirstBlock = false;
        landGlides();
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = *bands[(size_t) b];

        // Above half the sample rate a band has nothing to act on.
        if (! band.isRepresentable())
            continue;

        const float g = band.gain.load (std::memory_order_relaxed);

        if (g != band.target)
        {
            band.startGlide (g, length);
            band.ringOutRemaining = length + ringOutLength;
        }

        if (band.filtering)
        {
            if (band.isPrecise())
            {
                preciseBand = &band;
            }
            else
            {
                cascadeBands[(size_t) numActive++] = b;
                gliding = gliding || band.isGliding();
            }

            band.ringOutRemaining = std::max (0, band.ringOutRemaining - numSamples);
        }
    }

    // A band in double precision is the lowest one, the first in the series: it filters
    // the whole block before the rest of the cascade does.
    if (preciseBand != nullptr && numSamples > 0)
        processPreciseBand (*preciseBand, buffer);

    if (numActive == 0 || numSamples == 0)
        return;

    if (gliding)
    {
        processGlides (buffer, numActive);
        return;
    }

    // Every band has the same number of filters; a host that sends more channels than
    // it prepared for gets the extra channels passed through rather than a crash.
    const int numChannels = std::min (buffer.getNumChannels(), (int) bands[0]->filters.size());
    auto* const* channels = buffer.getArrayOfWritePointers();
    std::array<bool, numBands> rungOut {};
    rungOut.fill (true);
    bool statesFinite = true;

    for (int c0 = 0; c0 < numChannels; c0 += 2)
    {
        const int c1 = std::min (c0 + 1, numChannels - 1);

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = *bands[(size_t) cascadeBands[(size_t) j]];
            auto& f0 = *band.filters[(size_t) c0];
            auto& f1 = *band.filters[(size_t) c1];
            f0.lock.enter();
            if (c1 != c0) f1.lock.enter();

            auto& section = cascade[(size_t) j];
            section.c = band.coefficients;
            section.s1[0] = f0.s1; section.s2[0] = f0.s2;
            section.s1[1] = f1.s1; section.s2[1] = f1.s2;
        }

        processCascade (cascade.data(), numActive, channels[c0], channels[c1],
                        channels[c0], channels[c1], numSamples);

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = *bands[(size_t) cascadeBands[(size_t) j]];
            auto& f0 = *band.filters[(size_t) c0];
            auto& f1 = *band.filters[(size_t) c1];
            const auto& section = cascade[(size_t) j];

            f0.s1 = section.s1[0]; f0.s2 = section.s2[0];
            statesFinite = f0.settleState() && statesFinite;
            rungOut[(size_t) j] = rungOut[(size_t) j] && hasRungOut (f0);

            if (c1 != c0)
            {
                f1.s1 = section.s1[1]; f1.s2 = section.s2[1];
                statesFinite = f1.settleState() && statesFinite;
                rungOut[(size_t) j] = rungOut[(size_t) j] && hasRungOut (f1);
                f1.lock.exit();
            }

            f0.lock.exit();
        }
    }

    for (int j = 0; j < numActive; ++j)
        leaveCascadeIfRungOut (*bands[(size_t) cascadeBands[(size_t) j]], rungOut[(size_t) j]);

    if (! statesFinite)
        silenceNonFinite (buffer, numChannels);
}

void Processor::processPreciseBand (EqBand& band, juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), (int) band.filters.size());

    for (int c = 0; c < numChannels; ++c)
        band.filters[(size_t) c]->lock.enter();

    const bool finite = band.processPrecisely (buffer.getArrayOfWritePointers(), numChannels,
                                               buffer.getNumSamples(), glideSegment);

    for (int c = 0; c < numChannels; ++c)
        band.filters[(size_t) c]->lock.exit();

    leaveCascadeIfRungOut (band, band.preciseStatesBelow (ringOutLevel));

    if (! finite)
        silenceNonFinite (buffer, numChannels);
}

void Processor::silenceNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // A filter whose state stopped being finite has been cleared and starts afresh with
    // the next block; what it has already put out in this one never reaches the host.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

void Processor::leaveCascadeIfRungOut (EqBand& band, bool statesRungOut) noexcept
{
    // A band resting on unity whose filters have rung out costs nothing from now on.
    if (band.target == 1.0f && ! band.isGliding() && (statesRungOut || band.ringOutRemaining == 0))
    {
        band.resetFilters();
        band.filtering = false;
    }
}

void Processor::processGlides (juce::AudioBuffer<float>& buffer, int numActive) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), (int) bands[0]->filters.size());
    auto* const* channels = buffer.getArrayOfWritePointers();

    const auto bandAt = [this] (int j) -> EqBand& { return *bands[(size_t) cascadeBands[(size_t) j]]; };

    // The filters of the cascade are held for the whole block.
    for (int j = 0; j < numActive; ++j)
        for (int c = 0; c < numChannels; ++c)
            bandAt (j).filters[(size_t) c]->lock.enter();

    const auto loadSections = [&] (int c0, int c1)
    {
        for (int j = 0; j < numActive; ++j)
        {
            auto& band = bandAt (j);
            const auto& f0 = *band.filters[(size_t) c0];
            const auto& f1 = *band.filters[(size_t) c1];
            auto& section = cascade[(size_t) j];
            section.c = band.coefficients;
            section.s1[0] = f0.s1; section.s2[0] = f0.s2;
            section.s1[1] = f1.s1; section.s2[1] = f1.s2;
        }
    };

    const auto storeSections = [&] (int c0, int c1)
    {
        for (int j = 0; j < numActive; ++j)
        {
            auto& band = bandAt (j);
            auto& f0 = *band.filters[(size_t) c0];
            auto& f1 = *band.filters[(size_t) c1];
            const auto& section = cascade[(size_t) j];
            f0.s1 = section.s1[0]; f0.s2 = section.s2[0];
            f1.s1 = section.s1[1]; f1.s2 = section.s2[1];
        }
    };

    // Segments end every glideSegment samples and wherever a glide lands; across each,
    // a gliding band's coefficients move in a straight line to those of the point its
    // glide reaches at the segment's end.
    for (int pos = 0; pos < numSamples;)
    {
        int length = std::min (glideSegment, numSamples - pos);
        bool anyGliding = false;

        for (int j = 0; j < numActive; ++j)
        {
            const auto& band = bandAt (j);

            if (band.isGliding())
            {
                length = std::min (length, band.glideRemaining);
                anyGliding = true;
            }
        }

        if (! anyGliding)
        {
            // Every glide has landed: the rest of the block on fixed coefficients.
            for (int c0 = 0; c0 < numChannels; c0 += 2)
            {
                const int c1 = std::min (c0 + 1, numChannels - 1);
                loadSections (c0, c1);
                processCascade (cascade.data(), numActive, channels[c0] + pos, channels[c1] + pos,
                                channels[c0] + pos, channels[c1] + pos, numSamples - pos);
                storeSections (c0, c1);
            }

            break;
        }

        for (int j = 0; j < numActive; ++j)
        {
            auto& band = bandAt (j);

            if (band.isGliding())
            {
                cascadeEnds[(size_t) j] = band.advanceGlide (length);
                cascadeSteps[(size_t) j] = stepBetween (band.coefficients, cascadeEnds[(size_t) j], length);
            }
            else
            {
                cascadeEnds[(size_t) j] = band.coefficients;
                cascadeSteps[(size_t) j] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            }
        }

        for (int c0 = 0; c0 < numChannels; c0 += 2)
        {
            const int c1 = std::min (c0 + 1, numChannels - 1);
            loadSections (c0, c1);
            processCascadeRamp (cascade.data(), cascadeSteps.data(), numActive,
                                channels[c0] + pos, channels[c1] + pos,
                                channels[c0] + pos, channels[c1] + pos, length);
            storeSections (c0, c1);
        }

        // The straight line ends exactly on the coefficients of the point reached.
        for (int j = 0; j < numActive; ++j)
            bandAt (j).coefficients = cascadeEnds[(size_t) j];

        pos += length;
    }

    bool statesFinite = true;

    for (int j = 0; j < numActive; ++j)
    {
        auto& band = bandAt (j);
        bool rungOut = true;

        for (int c = 0; c < numChannels; ++c)
        {
            auto& f = *band.filters[(size_t) c];
            f.coefficients = band.coefficients;
            statesFinite = f.settleState() && statesFinite;
            rungOut = rungOut && hasRungOut (f);
            f.lock.exit();
        }

        leaveCascadeIfRungOut (band, rungOut);
    }

    if (! statesFinite)
        silenceNonFinite (buffer, numChannels);
}
} // namespace pelmoria

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new pelmoria::Processor();
}
