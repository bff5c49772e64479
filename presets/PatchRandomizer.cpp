#include "presets/PatchRandomizer.h"

#include <algorithm>

namespace
{
struct Rule
{
    const char* id;
    float lower, upper;   // plain values
};

// The bounds keep rolled patches musical and away from the harsh corners of each range: mild
// drive, low resonance, light feedback, grain feedback well below self-oscillation.
// Rolled and varied whatever the patch, in this order.
const Rule coreRules[] {
    { "filterDrive", 0.1f, 0.35f }, { "cutoff", 40.0f, 2000.0f }, { "resonance", 0.1f, 2.0f },
    { "amount", 0.1f, 0.8f },       { "lfoRateHz", 0.05f, 8.0f }, { "lfoDepth", 0.1f, 0.4f },
    { "macro1", 0.0f, 1.0f },       { "macro2", 0.0f, 1.0f },     { "macro3", 0.0f, 1.0f },
};

const Rule densityRule { "noiseDensity", 0.3f, 0.7f };
const Rule feedbackRule { "fbAmount", 0.05f, 0.25f };
const Rule bandLowRule { "noiseLoHz", 20.0f, 500.0f };
const Rule bandHighRule { "noiseHiHz", 1500.0f, 20000.0f };
const Rule sampleRateRule { "noiseSrHz", 6000.0f, 30000.0f };

// A section with a switch of its own is shaped only while it is on; the switch is the user's and
// is never changed, so a roll never brings in a stage that was off.
struct SwitchedSection
{
    const char* switchId;
    std::vector<Rule> rules;
};

const SwitchedSection switchedSections[] {
    { "otEnable", { { "otMix", 0.1f, 0.4f }, { "otDepth", 0.5f, 1.0f }, { "shTilt", -0.15f, 0.35f } } },
    { "ndEnable", { { "ndLevel", 0.0f, 0.3f }, { "ndRelease", 40.0f, 350.0f } } },
    { "grEnable", { { "grFeedback", 0.2f, 0.6f }, { "grMix", 0.15f, 0.5f }, { "grSpray", 10.0f, 120.0f } } },
};

struct WeightedChoice
{
    const char* id;
    std::vector<float> weights;   // by choice index
};

// Weighted towards the choices that suit textures: bandpass, the coloured filter models, darker
// noise and the two random LFO shapes.
const WeightedChoice filterTypeChoice { "filterType", { 33.0f, 34.0f, 33.0f } };
const WeightedChoice filterCharChoice { "filterChar", { 20.0f, 40.0f, 40.0f } };
const WeightedChoice noiseTypeChoice { "noiseType", { 20.0f, 30.0f, 50.0f } };
const WeightedChoice noiseModelChoice { "noiseModel", { 75.0f, 25.0f } };
const WeightedChoice crackleTypeChoice { "noiseCrackleType", { 25.0f, 25.0f, 25.0f, 25.0f } };
const WeightedChoice injectChoice { "noiseInject", { 10.0f, 30.0f, 40.0f, 20.0f } };
const WeightedChoice lfoWaveChoice { "lfoWave",
                                     { 7.5f, 7.5f, 7.5f, 7.5f, 20.0f, 20.0f, 7.5f, 7.5f, 7.5f, 7.5f } };

constexpr int crackleModel = 1;
constexpr int numGrainDelays = 6;

// The noise band's upper edge stays at least this far above its lower edge on the normalised
// scale, so the modulating noise never collapses into a sliver.
constexpr float minimumBandWidth = 0.25f;

// The largest step a variation takes on a parameter's normalised scale.
constexpr float maximumNudge = 0.12f;

// Most rolls leave the noise at full rate; only some get the lo-fi treatment.
constexpr float sampleRateReductionChance = 0.3f;
} // namespace

PatchRandomizer::PatchRandomizer (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state)
{
    // Every instance draws its own sequence.
    random.setSeedRandomly();
}

//==============================================================================
bool PatchRandomizer::roll()
{
    auto state = valueTreeState.copyState();
    if (! state.isValid())
        return false;

    // The order of the draws below is part of the behaviour: keep it.
    const auto choose = [this, &state] (const WeightedChoice& choice)
    {
        const auto index = weightedChoice (choice.weights);
        setParamValue (state, choice.id, (float) index);
        return index;
    };

    choose (filterTypeChoice);
    choose (filterCharChoice);
    choose (noiseTypeChoice);

    const bool crackle = weightedChoice (noiseModelChoice.weights) == crackleModel;
    setParamValue (state, noiseModelChoice.id, crackle ? 1.0f : 0.0f);
    if (crackle)
        choose (crackleTypeChoice);

    choose (injectChoice);
    choose (lfoWaveChoice);

    const auto rollRule = [this, &state] (const Rule& rule)
    {
        writeNormalised (state, rule.id, draw (Draw::roll, state, rule.id, rule.lower, rule.upper));
    };

    for (const auto& rule : coreRules)
        rollRule (rule);

    if (crackle)
        rollRule (densityRule);

    // Half the rolls get some feedback; the rest none at all.
    if (random.nextBool())
        rollRule (feedbackRule);
    else
        setParamValue (state, feedbackRule.id, 0.0f);

    applyNoiseBand (Draw::roll, state);

    if (random.nextFloat() < sampleRateReductionChance)
    {
        rollRule (sampleRateRule);
        setParamValue (state, "noiseSrPos", random.nextBool() ? 1.0f : 0.0f);
    }

    applySwitchedSections (Draw::roll, state);

    commitState (state);
    return true;
}

bool PatchRandomizer::vary()
{
    auto state = valueTreeState.copyState();
    if (! state.isValid())
        return false;

    // A variation keeps the patch's character: no choice, the noise rate and the grain delay
    // stay as they are.
    const auto varyRule = [this, &state] (const Rule& rule)
    {
        writeNormalised (state, rule.id, draw (Draw::vary, state, rule.id, rule.lower, rule.upper));
    };

    for (const auto& rule : coreRules)
        varyRule (rule);

    if (juce::roundToInt (getParamValue (state, noiseModelChoice.id)) == crackleModel)
        varyRule (densityRule);

    // A patch without feedback keeps none.
    if (getParamValue (state, feedbackRule.id) > 0.0f)
        varyRule (feedbackRule);

    applyNoiseBand (Draw::vary, state);
    applySwitchedSections (Draw::vary, state);

    commitState (state);
    return true;
}

bool PatchRandomizer::undo()
{
    if (! undoState.isValid())
        return false;

    auto current = valueTreeState.copyState();
    valueTreeState.replaceState (undoState);
    undoState = current;
    return true;
}

//==============================================================================
void PatchRandomizer::commitState (juce::ValueTree editedState)
{
    undoState = valueTreeState.copyState();
    valueTreeState.replaceState (editedState);
}

void PatchRandomizer::applyNoiseBand (Draw mode, juce::ValueTree& state)
{
    const auto low = draw (mode, state, bandLowRule.id, bandLowRule.lower, bandLowRule.upper);
    auto high = draw (mode, state, bandHighRule.id, bandHighRule.lower, bandHighRule.upper);
    high = juce::jlimit (0.0f, 1.0f, std::max (high, low + minimumBandWidth));

    writeNormalised (state, bandLowRule.id, low);
    writeNormalised (state, bandHighRule.id, high);
}

void PatchRandomizer::applySwitchedSections (Draw mode, juce::ValueTree& state)
{
    for (const auto& section : switchedSections)
    {
        if (getParamValue (state, section.switchId) <= 0.5f)
            continue;

        for (const auto& rule : section.rules)
            writeNormalised (state, rule.id, draw (mode, state, rule.id, rule.lower, rule.upper));
    }

    // The grain delay is a rhythmic choice: rolled with the grain section, never varied.
    if (mode == Draw::roll && getParamValue (state, "grEnable") > 0.5f)
        setParamValue (state, "grDelay", (float) random.nextInt (numGrainDelays));
}

float PatchRandomizer::draw (Draw mode, juce::ValueTree& state, const char* parameterId, float lower, float upper)
{
    return mode == Draw::roll ? randomInRange (parameterId, lower, upper)
                              : nudge (state, parameterId, lower, upper);
}

void PatchRandomizer::writeNormalised (juce::ValueTree& state, const char* parameterId, float normalised)
{
    auto* parameter = valueTreeState.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    setParamValue (state, parameterId, plain);
}

//==============================================================================
juce::ValueTree PatchRandomizer::getOrCreateParamChild (juce::ValueTree& state, const char* parameterId)
{
    auto child = state.getChildWithProperty ("id", juce::String (parameterId));
    if (! child.isValid())
    {
        child = juce::ValueTree ("PARAM");
        child.setProperty ("id", juce::String (parameterId), nullptr);
        state.appendChild (child, nullptr);
    }
    return child;
}

float PatchRandomizer::getParamValue (juce::ValueTree& state, const char* parameterId)
{
    const auto child = getOrCreateParamChild (state, parameterId);
    if (child.hasProperty ("value"))
        return (float) child.getProperty ("value");

    if (auto* parameter = valueTreeState.getParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());

    return 0.0f;
}

void PatchRandomizer::setParamValue (juce::ValueTree& state, const char* parameterId, float plainValue)
{
    getOrCreateParamChild (state, parameterId).setProperty ("value", plainValue, nullptr);
}

//==============================================================================
float PatchRandomizer::randomInRange (const char* parameterId, float lower, float upper)
{
    auto* parameter = valueTreeState.getParameter (parameterId);
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    const auto a = range.convertTo0to1 (range.snapToLegalValue (lower));
    const auto b = range.convertTo0to1 (range.snapToLegalValue (upper));
    const auto u = random.nextFloat();
    return std::abs (b - a) * u + std::min (a, b);
}

float PatchRandomizer::nudge (juce::ValueTree& state, const char* parameterId, float lower, float upper)
{
    auto* parameter = valueTreeState.getParameter (parameterId);
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    const auto c = range.convertTo0to1 (range.snapToLegalValue (getParamValue (state, parameterId)));
    const auto a = range.convertTo0to1 (range.snapToLegalValue (lower));
    const auto b = range.convertTo0to1 (range.snapToLegalValue (upper));
    const auto u = random.nextFloat();
    const auto v = c + (2.0f * u - 1.0f) * maximumNudge;
    return juce::jlimit (std::min ({ c, a, b }), std::max ({ c, a, b }), v);
}

int PatchRandomizer::weightedChoice (const std::vector<float>& weights)
{
    float total = 0.0f;
    for (auto w : weights)
        total += w;

    auto u = random.nextFloat() * total;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        if (weights[i] > u)
            return (int) i;
        u -= weights[i];
    }
    return std::max (0, (int) weights.size() - 1);
}
