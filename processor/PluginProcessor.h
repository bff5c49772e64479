#pragma once

#include "dsp/EnvelopeFollower.h"
#include "dsp/GranularEngine.h"
#include "dsp/ModulationSources.h"
#include "dsp/MultibandDynamics.h"
#include "dsp/SampleDelay.h"
#include "dsp/StereoOversampler.h"
#include "dsp/TiltTone.h"
#include "processor/EngineState.h"
#include "processor/ParameterCache.h"
#include "processor/PublishedMacroNames.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

namespace korva { class PresetManager; }
class PatchRandomizer;
struct ControlChunk;

class KorvaLabAudioProcessor : public juce::AudioProcessor
{
public:
    KorvaLabAudioProcessor();
    ~KorvaLabAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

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

    /** Sets "volume" so that the wet level meets the input level, within the volume's range.
        False, changing nothing, while the input is silent or a level is not finite. */
    bool applyAutoGain();

    /** The parameter's plain value moved by a normalised offset, clamped to its range. */
    float getModulatedParameterValue (const juce::String& parameterId, float value, float offset) const;

    /** The current plain value of a parameter, or the fallback when there is no such parameter. */
    float getRawParameterValueOr (const juce::String& parameterId, float defaultValue) const;

    /** Copies the published display values for the editor. */
    FilterDisplaySnapshot getFilterDisplaySnapshot() const noexcept;

    /** Display names of the three macros, kept in the state tree's "uiMeta" child. getMacroName
        may be called from any thread but the audio thread; it reads a published copy. */
    juce::String getMacroName (int index) const;
    void setMacroName (int index, const juce::String& name);

    /** The oversampling choice lives only in the per-user UI settings file. */
    int loadOversamplingFromUiSettings() const;
    void setOversamplingIndex (int index);

    juce::AudioProcessorValueTreeState parameters;
    PublishedMacroNames macroNames { parameters.state };
    std::unique_ptr<korva::PresetManager> presetManager;
    std::unique_ptr<PatchRandomizer> patchRandomizer;

    korva::ParameterCache parameterCache;

    double preparedSampleRate = 44100.0;
    float hostBpm = 120.0f;
    std::unique_ptr<StereoOversampler> oversampler;
    int oversamplingIndex = 1;
    int oversamplingFactor = 2;
    double oversampledSampleRate = 44100.0;
    int preparedBlockSize = 512;
    juce::CriticalSection dspLock;

    /** Keeps the host's state copy and restore apart from edits of the tree's own children
        (the macro names) made on the message thread. Never taken on the audio thread. */
    juce::CriticalSection stateLock;

    /** Runs the engine's scalar forms with the library's functions in place of its vector paths:
        the engine as it was before them, kept so that tests can hold the vector paths to it. Off
        in use; set before processing. */
    bool useScalarReference = false;

    LevelMeters levels;
    std::atomic<int> openEditorCount { 0 };
    VizSnapshot vizSnapshot;

private:
    //==============================================================================
    // Modulation: two LFOs, the envelope follower and three macros.
    struct BlockModulation
    {
        std::array<float, korva::numModTargets> blockSums {};
        std::array<float, 2> lfoRateHz {}, lfoDepthMultiplier {};
        bool lfoIdle[2] {}, envIdle = true, macroIdle[3] {};
        std::array<float, 3> macroValues {};
    };

    struct EnvelopeSettingsCache
    {
        bool valid = false;
        int mode = 0;
        float thresholdDb = 0.0f, attackMs = 0.0f, holdMs = 0.0f, releaseMs = 0.0f, tempoBpm = 0.0f;
    };

    /** Per-block values that the stages share. */
    struct BlockContext
    {
        const juce::AudioBuffer<float>* input = nullptr;
        int numSamples = 0, numChannels = 0;
        bool playing = false, hasPosition = false;
        double ppqPosition = 0.0;
        bool editorOpen = false;
        float maxCutoff = 20000.0f;
        bool crackle = false, holdPost = false;
        int noiseType = 0;
        bool slopeSelects24 = false;
        bool decayOn = false, decayTrigger = false;
        bool granularOn = false, finishOn = false;
        float maxAmount = 0.0f, modLow = 20000.0f, modHigh = 20.0f;
        float transient = 0.0f;
    };

    /** The control values of each host sample that the audio passes read (channels of controlFrames). */
    struct ControlLane
    {
        enum : int { cutoffLeft, cutoffRight, combLeft, combRight, resonance, feedback, drive, burstLeft, burstRight, count };
    };

    void cacheParameterPointers();
    void resolveEnvelopeRanges();

    // Block frame
    void clearOutputsWithoutInput (juce::AudioBuffer<float>&) const noexcept;
    void processPiece (juce::AudioBuffer<float>& piece, BlockContext&);
    void readPlayHead (BlockContext&);
    void runSamples (juce::dsp::AudioBlock<float>& upsampled, BlockContext&);
    /** The block's per-sample control values (controlFrames), and the modulation of volume and mix. */
    void runControl (BlockContext&);
    // The control pass's steps over one stretch of host samples (ControlChunk)
    void fillSmoothedSettings (ControlChunk&);
    void writeDirectLanes (ControlChunk&, BlockContext&);
    void makeNoisePair (ControlChunk&, const BlockContext&);
    void setNoiseWidth (float width) noexcept;
    void decideHoldTicks (ControlChunk&, const BlockContext&);
    float holdGainOfRate (ControlChunk&, float holdRate) const noexcept;
    void holdAndFilterNoise (ControlChunk&, const BlockContext&);
    void glideCombBase (ControlChunk&, const BlockContext&);
    void writeCutoffs (ControlChunk&, BlockContext&);
    void writeExponents (ControlChunk&, int channel);

    // Modulation routing
    void setUpModulation (BlockContext&);
    void decideIdleSources();
    /** The chunk's modulation sums of every per-sample target. */
    void addChunkModulation (ControlChunk&);

    // Noise-modulated cutoff
    void setUpNoiseSources (BlockContext&);
    void updateNoiseBand (BlockContext&);
    void setNoiseTargets();

    // Filter section
    void setUpFilterSwitches (BlockContext&);
    void setUpSlope (BlockContext&);
    float processFilterModel (int model, int channel, float x, bool slopeFadeRuns, float slopeFadePosition) noexcept;
    /** The decay burst and the drive stage on the oversampled block, in place. */
    void runDriveStage (float* const* channels, int numChannels, int numSamples) noexcept;
    /** The filter section on the oversampled block, in place, following controlFrames. */
    void runFilterSection (float* const* channels, int numChannels, int numSamples, bool slopeSelects24) noexcept;
    /** True when no model, slope or mode fade runs and both channels are there: the section may
        then run both channels at once (runSteadyFilterSection) for the rest of the block. */
    bool filterSectionIsSteady (int numChannels) const noexcept;
    void runSteadyFilterSection (float* const* channels, int begin, int end, bool slopeSelects24) noexcept;
    /** One host sample's sub-samples through the filter section (feedback, the current and any
        pending model, loudness compensation and soft clip), in place, from index `first`. */
    void runFilterFrames (float* const* channels, int numChannels, int first, float feedback, float softClip,
                          const float* modelGain) noexcept;
    /** processFilterModel for one sub-sample of every processed channel; the Bite model runs both
        channels at once. */
    void processFilterModelFrame (int model, const float* x, float* y, int numChannels, bool slopeFadeRuns,
                                  float slopeFadePosition) noexcept;
    void setFilterModelParameters (int model, int channel, float cutoffHz, float q, bool slopeSelects24) noexcept;

    // Decay noise
    void setUpDecayNoise (BlockContext&);
    /** The decay energies of the chunk's samples (envelope times level, squared; 0 for none). */
    void runDecayDetector (ControlChunk&, const BlockContext&) noexcept;
    /** The burst lanes of the chunk's samples from its decay energies. */
    void writeDecayBursts (const ControlChunk&, const BlockContext&) noexcept;

    // Output stages
    void handleGranularSwitch (BlockContext&);
    void setGranularSettings();
    void handleFinishSwitch (BlockContext&);
    void measureLevel (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                       double& meanSquare, std::atomic<float>& level) const noexcept;
    void runOutputStages (juce::AudioBuffer<float>& buffer, BlockContext&);
    void runGranular (juce::AudioBuffer<float>&, const BlockContext&);
    void runFinish (juce::AudioBuffer<float>&, const BlockContext&);
    void analyseBands (const juce::AudioBuffer<float>&, BlockContext&);
    void mixDryWet (juce::AudioBuffer<float>&, const BlockContext&);
    void applyVolume (juce::AudioBuffer<float>&, const BlockContext&);
    void publishDisplayValues (const BlockContext&);
    bool outputIsFinite (const juce::AudioBuffer<float>&, const BlockContext&) const noexcept;
    void resetDsp();

    //==============================================================================
    // Sound engine
    juce::NormalisableRange<float> envThreshRange, envAttackRange, envDecayRange;

    NoiseCutoffState noise;
    FilterSectionState filters;
    DecayDetector decay;
    EnvelopeFollower envelopeFollower;
    ModulationTargets envelopeTargets;
    std::array<LfoModulator, 2> lfos;
    std::array<MacroModulator, 3> macros;
    EnvelopeSettingsCache envelopeSettingsCache;
    BlockModulation modulation;

    juce::AudioBuffer<float> dryBuffer, modulationBuffer, controlFrames, envelopeInput, preGranularBuffer, preFinishBuffer;
    SampleDelay dryDelay, bypassDelay;
    bool delaysPrepared = false;

    EngineSmoother cutoffSmoother, resonanceSmoother, amountSmoother, widthSmoother, driveSmoother;
    EngineSmoother mixSmoother, volumeSmoother, feedbackSmoother, decayLevelSmoother;
    EngineSmoother injectScaleSmoother, injectOffsetSmoother, injectSaturationSmoother, noiseRateSmoother;

    TiltTone tiltTone;
    MultibandDynamics dynamics;
    GranularEngine granular;
    GranularControl granularControl;
    FinishControl finish;
    BandAnalysis bandAnalysis;
    LevelMeanSquares meanSquares;

    std::array<float, 2> bassDryLowpass {}, bassWetLowpass {};
    float bassRestoreCoefficient = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaLabAudioProcessor)
};
