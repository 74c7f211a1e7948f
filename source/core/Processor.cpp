#include "Processor.h"

#include "FrequencyRanges.h"
#include "ParameterIDs.h"
#include "SettingsDocument.h"
#include "presets/PresetCatalogue.h"

#include <cmath>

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
// Deepest element nesting in an XML text, read cheaply before the recursive parser
// sees it; an absurd depth would exhaust the stack.
int nestingDepth (const juce::String& text) noexcept
{
    int depth = 0, deepest = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '<')
        {
            const auto next = *(p + 1);

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = std::max (deepest, ++depth);
        }
        else if (*p == '/' && *(p + 1) == '>')
        {
            --depth;
        }
    }

    return deepest;
}

constexpr int maxStateNesting = 32;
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
    enableAllBuses();
}

Processor::~Processor()
{
    for (auto& p : bandParameters)
        p.store (nullptr);

    for (auto& p : dialParameters)
        p.store (nullptr);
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

    if (auto* driveValue = state.getRawParameterValue (ids::turboDrive))
        turbo.setDriveFromParameter (driveValue->load());

    turbo.prepare (sampleRate);

    for (unsigned int i = 0; i < (unsigned int) numBands; ++i)
        updateBandLevel (i);
}

void Processor::releaseResources() {}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    processBands (buffer);
    turbo.process (buffer, turboEnabledValue != nullptr && turboEnabledValue->load() != 0.0f);
    midi.clear();
}

void Processor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }

bool Processor::hasEditor() const { return true; }

juce::AudioProcessorEditor* Processor::createEditor()
{
    auto* editor = new juce::GenericAudioProcessorEditor (*this);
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

    if (juce::MessageManager::existsAndIsCurrentThread())
        installProgram (index);
    else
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
    startTimer (30);
}

Processor::DeferredProgramChange::~DeferredProgramChange()
{
    stopTimer();
}

void Processor::DeferredProgramChange::timerCallback()
{
    const auto index = pending.exchange (-1);

    // Only the newest request counts, and only while it is still the current program.
    if (index >= 0 && index == owner.currentProgram.load())
        owner.installProgram (index);
}

const juce::String Processor::getProgramName (int index) { return "Preset " + juce::String (index + 1); }

void Processor::changeProgramName (int, const juce::String&) {}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    // Hosts save right after selecting a program, and a program selected off the message
    // thread may not be installed yet: the state must hold it all the same. On the message
    // thread it is installed now; elsewhere (never the audio thread) the document is made
    // from the program's text and the current values, leaving the tree to the message thread.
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
            const std::lock_guard<std::recursive_mutex> lock (programLock);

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

    document->setAttribute (programAttribute, getCurrentProgram());
    juce::MemoryOutputStream out (destData, false);
    document->writeTo (out);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not a whole, sound document of ours changes nothing at all.
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxStateBytes)
        return;

    const auto* bytes = static_cast<const char*> (data);

    if (! juce::CharPointer_UTF8::isValidString (bytes, sizeInBytes))
        return;

    const auto text = juce::String::fromUTF8 (bytes, sizeInBytes);

    if (nestingDepth (text) > maxStateNesting)
        return;

    auto document = juce::XmlDocument::parse (text);

    if (document == nullptr || settings::validate (*document, state).isNotEmpty())
        return;

    int program = currentProgram.load();

    if (document->hasAttribute (programAttribute))
    {
        const auto value = document->getStringAttribute (programAttribute).trim();

        if (value.isEmpty() || ! value.containsOnly ("0123456789"))
            return;

        program = juce::jlimit (0, numPrograms - 1, value.getIntValue());
        document->removeAttribute (programAttribute);
    }

    const auto tree = juce::ValueTree::fromXml (*document);

    if (! tree.isValid())
        return;

    const auto install = [&]
    {
        // The state is newer than any program change still waiting for the message thread.
        const std::lock_guard<std::recursive_mutex> programGuard (programLock);
        deferredProgramChange.cancel();
        currentProgram.store (program);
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
            return;
        }

        g = std::max (g, gainFloor);
    }

    bandGains[bandIndex].store (g);
    activeBands[bandIndex].store (true);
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

void Processor::processBands (juce::AudioBuffer<float>& buffer) noexcept
{
    bool allUnity = true;

    for (auto& g : bandGains)
        allUnity = allUnity && g.load (std::memory_order_relaxed) == 1.0f;

    if (allUnity)
        return;

    // Bands to filter this block, with their coefficients brought up to date.
    int numActive = 0;

    for (int b = 0; b < numBands; ++b)
    {
        if (! activeBands[(size_t) b].load (std::memory_order_relaxed))
            continue;

        auto& band = *bands[(size_t) b];
        const float g = band.gain.load();

        if (juce::approximatelyEqual (g, 1.0f))
            continue;

        if (g != band.lastGain)
            band.applyGain (g);

        cascadeBands[(size_t) numActive++] = b;
    }

    const int numSamples = buffer.getNumSamples();

    if (numActive == 0 || numSamples == 0)
        return;

    // Every band has the same number of filters; a host that sends more channels than
    // it prepared for gets the extra channels passed through rather than a crash.
    const int numChannels = std::min (buffer.getNumChannels(), (int) bands[0]->filters.size());
    auto* const* channels = buffer.getArrayOfWritePointers();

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
            section.c = f0.coefficients;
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
            f0.settleState();

            if (c1 != c0)
            {
                f1.s1 = section.s1[1]; f1.s2 = section.s2[1];
                f1.settleState();
                f1.lock.exit();
            }

            f0.lock.exit();
        }
    }
}
} // namespace pelmoria

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new pelmoria::Processor();
}
