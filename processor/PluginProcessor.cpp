#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"
#include "presets/PatchRandomizer.h"
#include "presets/PresetManager.h"
#include "presets/TextDecoding.h"

#include <cstring>

KorvaLabAudioProcessor::KorvaLabAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    presetManager = std::make_unique<korva::PresetManager> (parameters, "KORVA", "Tarnovela", "Ktvl", "1.1.0",
                                                            []
                                                            {
                                                                // Embedded and never changing: decoded once per process, not once per instance.
                                                                static const auto list = korva::buildFactoryPresetList();
                                                                return list;
                                                            });
    patchRandomizer = std::make_unique<PatchRandomizer> (parameters);

    // Every preset passes through the migration, whichever layout it was saved with.
    presetManager->onBeforeStateLoad = [this] (juce::ValueTree& tree) { migrateState (tree); };

    // A new instance starts on the start preset; without it, it keeps the layout's defaults.
    presetManager->loadFactoryPresetSync ("factory-start-0001");

    // Set after the start preset, so that the property is there even when that could not be applied.
    if (parameters.state.isValid())
        parameters.state.setProperty ("schemaVersion", 2, nullptr);

    oversamplingIndex = loadOversamplingFromUiSettings();
    cacheParameterPointers();
    resolveEnvelopeRanges();
}

KorvaLabAudioProcessor::~KorvaLabAudioProcessor()
{
    // The randomizer and the preset manager refer to the parameter tree: they must go first.
    patchRandomizer.reset();
    presetManager.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout KorvaLabAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& definition : korva::parameterDefinitions())
        layout.add (definition.createParameter());
    return layout;
}

void KorvaLabAudioProcessor::cacheParameterPointers()
{
    parameterCache.bind (parameters);
}

const juce::String KorvaLabAudioProcessor::getName() const { return "Tarnovela"; }
double KorvaLabAudioProcessor::getTailLengthSeconds() const { return 60.0; }
bool KorvaLabAudioProcessor::acceptsMidi() const { return false; }
bool KorvaLabAudioProcessor::producesMidi() const { return false; }
bool KorvaLabAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KorvaLabAudioProcessor::createEditor() { return new KorvaLabAudioProcessorEditor (*this); }
bool KorvaLabAudioProcessor::hasEditor() const { return true; }

int KorvaLabAudioProcessor::getNumPrograms() { return 1; }
int KorvaLabAudioProcessor::getCurrentProgram() { return 0; }
void KorvaLabAudioProcessor::setCurrentProgram (int) {}
// The one program carries the plug-in's name: hosts list it, and a blank entry reads as a fault.
const juce::String KorvaLabAudioProcessor::getProgramName (int index) { return index == 0 ? getName() : juce::String(); }
void KorvaLabAudioProcessor::changeProgramName (int, const juce::String&) {}

void KorvaLabAudioProcessor::releaseResources() {}

bool KorvaLabAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void KorvaLabAudioProcessor::trackOpenEditor (bool opened) noexcept
{
    openEditorCount.fetch_add (opened ? 1 : -1);
}

//==============================================================================
void KorvaLabAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock sl (stateLock);
        state = parameters.copyState();
    }

    // The tree holds only what a restore or a preset kept of what came in (PresetFile::stateTreeFrom),
    // so the chunk stays some ten kilobytes, a few hundred at the most: well inside what a restore reads.
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// The framework's reader of the XML chunk (same header rules), except that text which is not valid
// UTF-8 is refused before it reaches the string and XML code, which would read past its end.
static std::unique_ptr<juce::XmlElement> xmlFromChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    // The text ends at its terminator, as it does for the framework's reader: a length field
    // larger than the text takes in the terminator and whatever the host put behind it.
    const auto* textStart = static_cast<const char*> (juce::addBytesToPointer (data, 8));
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, length);
    const auto* terminator = static_cast<const char*> (std::memchr (textStart, 0, available));
    const auto text = korva::decodeText (textStart, terminator != nullptr ? (size_t) (terminator - textStart) : available);
    if (! text.has_value())
        return {};

    return korva::parseOutsideXml (*text);
}

void KorvaLabAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromChunk (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // A root spelt in another case is accepted, but the live tree keeps its own type name; of the
    // rest, only what the plug-in knows is kept.
    auto tree = korva::PresetFile::stateTreeFrom (*xml, parameters.state.getType().toString());

    migrateState (tree);
    {
        const juce::ScopedLock sl (stateLock);
        parameters.replaceState (tree);
    }

    // The restored state is the host's, not a preset's: the manager forgets its current preset
    // (on the message thread, whichever thread the host restores on).
    if (presetManager != nullptr)
        presetManager->clearCurrentPresetAsync();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvaLabAudioProcessor();
}
