#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Rolls new patches or varies the current one, with one level of undo.

    Every change is made on a copy of the parameter state and installed with one state
    replacement, so all parameters move together and the state before the change can be
    swapped back in. Undo toggles: undoing twice brings the rolled patch back.

    Only a fixed set of tone-shaping parameters is touched; modulation depths, the mix,
    volume, width and every section switch keep their values, so a roll never turns a
    section on or off behind the user's back. Message thread only.
*/
class PatchRandomizer
{
public:
    explicit PatchRandomizer (juce::AudioProcessorValueTreeState& valueTreeState);

    /** Picks a new random patch. False, changing nothing, when the tree has no state. */
    bool roll();

    /** Moves the current patch a little. False, changing nothing, when the tree has no state. */
    bool vary();

    /** Swaps the state before the last roll or variation back in; false before the first one. */
    bool undo();

private:
    void commitState (juce::ValueTree editedState);

    juce::ValueTree getOrCreateParamChild (juce::ValueTree& state, const char* parameterId);
    float getParamValue (juce::ValueTree& state, const char* parameterId);
    void setParamValue (juce::ValueTree& state, const char* parameterId, float plainValue);

    /** A uniform draw on the parameter's normalised scale between two plain bounds. */
    float randomInRange (const char* parameterId, float lower, float upper);

    /** A normalised step of at most 0.12 from the current value, kept within the bounds
        widened to include the current value, so an out-of-range value is never pushed further out. */
    float nudge (juce::ValueTree& state, const char* parameterId, float lower, float upper);

    int weightedChoice (const std::vector<float>& weights);

    //==============================================================================
    enum class Draw { roll, vary };

    /** A normalised value for one bounded parameter: a fresh draw when rolling, a nudge when varying. */
    float draw (Draw, juce::ValueTree& state, const char* parameterId, float lower, float upper);
    void writeNormalised (juce::ValueTree& state, const char* parameterId, float normalised);
    void applyNoiseBand (Draw, juce::ValueTree& state);
    void applySwitchedSections (Draw, juce::ValueTree& state);

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::ValueTree undoState;
    juce::Random random { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchRandomizer)
};
