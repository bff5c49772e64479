#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers and flags as the page hands them to the native functions. An argument is whatever
// juce::var the framework's JSON reader made of the page's value: an int, an int64 for a whole
// number beyond int range, a double of any size (not finite when the text said so), text, or
// something else entirely. Casting such a var to int wraps an int64 silently and is undefined for
// a double outside int range, so every native function that takes a number reads it through these,
// which check the range while the value is still a double.

namespace korva::PageArguments
{

/** The number an argument stands for, as the framework's conversions read it: numbers as they are,
    bools as 0 or 1, text by its leading number ("12px" gives 12, "wide" 0), anything else 0.
    Nothing for NaN, which has no number to read.
*/
std::optional<double> numberFrom (const juce::var&);

/** The argument truncated toward zero; nothing when it is NaN, infinite or outside int range. */
std::optional<int> intFrom (const juce::var&);

/** The argument truncated toward zero and held to [lowest, highest] before it becomes an int, so
    that 1e300 gives highest; nothing only for NaN.
*/
std::optional<int> limitedIntFrom (const juce::var&, int lowest, int highest);

/** A flag: a bool as it is; a number when it is not zero (NaN is no number); text when it reads
    "true" or "yes" in any case, or holds a number of at least 1 in size, as the framework's
    text-to-bool reading does, without its int overflow.
*/
bool flagFrom (const juce::var&);

} // namespace korva::PageArguments
