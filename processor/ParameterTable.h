#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace korva
{

/** The 20 Hz to 20 kHz range shared by the cutoff, the noise band edges and the engine's band maths. */
inline const juce::NormalisableRange<float> frequencyRange { 20.0f, 20000.0f, 0.0f, 0.25f };

/** The vocabulary of modulation targets, one entry per target name. */
enum class ModTarget
{
    Cutoff, Reso, NdLevel, NdRelease, FbAmount, Tilt, Depth, Drive, Width, BpLo, BpHi, BpLink, SrHz,
    GrFb, GrMix, GrSpray, Lfo1Rate, Lfo1Depth, Lfo2Rate, Lfo2Depth, Vol, Mix, OttMix, Amount,
    EnvThresh, EnvAttack, EnvDecay
};

constexpr int numModTargets = 27;

/** The modulation sources: two LFOs, the envelope follower and three macros. */
enum class ModSource { lfo1, lfo2, env, macro1, macro2, macro3 };

constexpr int numModSources = 6;

struct ModTargetInfo
{
    ModTarget target;
    const char* name;   // the suffix after "To" in a depth id
    const char* label;  // the suffix of a depth's display name
    // 1-based place of the target within each source's block of depths in the layout, 0 where
    // the source cannot reach the target: LFO 1, LFO 2, envelope, each macro.
    std::array<int, 4> layoutPlace;
};

/** Every target, with its label and where it sits in each source's depth block. */
const std::array<ModTargetInfo, numModTargets>& modTargetTable();

/** Prefix ("lfo", "lfo2", "env", "macro1"...) and label ("LFO", "LFO2", "ENV", "M1"...) of a source. */
const char* sourcePrefix (ModSource);
const char* sourceLabel (ModSource);

/** The targets a source reaches, in the order its depths appear in the parameter layout. */
std::vector<ModTarget> layoutTargetOrder (ModSource);

/** The targets a source reaches, in the order the engine's parameter cache stores its depths.
    It equals the layout order except for the macros, whose cache keeps Amount before OttMix. */
const std::vector<ModTarget>& cacheTargetOrder (ModSource);

/** The id of the depth with which a source drives a target, e.g. "macro3ToEnvDecay". */
juce::String depthParameterId (ModSource, ModTarget);

/** One parameter of the layout, as plain data: the single description that the layout, the
    state migration, the randomizer and the tests all derive from. */
struct ParameterDefinition
{
    enum class Kind { floating, choice, toggle };

    Kind kind = Kind::floating;
    juce::String id;
    juce::String name;
    juce::NormalisableRange<float> range;  // choices: 0..items-1 step 1; toggles: 0..1 step 1
    float defaultValue = 0.0f;             // plain value: item index for choices, 0/1 for toggles
    juce::StringArray items;
    bool isDepth = false;

    std::unique_ptr<juce::RangedAudioParameter> createParameter() const;
};

/** The 208 parameters in layout order. Built once, on first use. */
const std::vector<ParameterDefinition>& parameterDefinitions();

/** The definition with the given id, or nullptr. */
const ParameterDefinition* findParameterDefinition (const juce::String& id);

constexpr int numParameters = 208;

} // namespace korva
