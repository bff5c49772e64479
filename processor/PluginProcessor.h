#pragma once

#include "processor/ParameterCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

namespace korva { class PresetManager; }
class PatchRandomizer;

class KorvaLabAudioProcessor : public juce::AudioProcessor
{
public:
    KorvaLabAudioProcessor();
    ~KorvaLabAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Upgrades a state tree of any earlier schema to the current one, in place. */
    void migrateState (juce::ValueTree& state) const;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void trackOpenEditor (bool opened) noexcept;

    /** Display names of the three macros, kept in the state tree's "uiMeta" child. */
    juce::String getMacroName (int index) const;
    void setMacroName (int index, const juce::String& name);

    /** The oversampling choice lives only in the per-user UI settings file. */
    int loadOversamplingFromUiSettings() const;
    void setOversamplingIndex (int index);

    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<korva::PresetManager> presetManager;
    std::unique_ptr<PatchRandomizer> patchRandomizer;

    korva::ParameterCache parameterCache;

    double preparedSampleRate = 44100.0;
    float hostBpm = 120.0f;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int oversamplingIndex = 1;
    int oversamplingFactor = 2;
    double oversampledSampleRate = 44100.0;
    int preparedBlockSize = 512;
    juce::CriticalSection dspLock;

    std::atomic<int> openEditorCount { 0 };

private:
    void cacheParameterPointers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaLabAudioProcessor)
};
