// The page's numbers as the native functions read them: every kind of var the framework's JSON
// reader can make, read without undefined conversions (this suite also runs under the
// undefined-behaviour sanitizer, with float-cast-overflow).
#include "editor/PageArguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace korva::PageArguments;

constexpr auto inf = std::numeric_limits<double>::infinity();
constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
constexpr int none = std::numeric_limits<int>::min() + 1;   // stands for "no value" in the table

int orNone (std::optional<int> v) { return v.value_or (none); }

TEST (PageArguments, NumbersAreRangeCheckedWhileStillDoubles)
{
    struct Case
    {
        const char* label;
        juce::var value;
        int asInt;        // intFrom
        int asIndex;      // limitedIntFrom 0..2
        bool asFlag;      // flagFrom
    };
    const Case cases[] {
        { "int", 5, 5, 2, true },
        { "negative double truncates toward zero", -2.9, -2, 0, true },
        { "int64 beyond int", juce::var ((juce::int64) 4294967297LL), none, 2, true },
        { "huge double", 1e300, none, 2, true },
        { "huge negative double", -1e300, none, 0, true },
        { "3e9", 3e9, none, 2, true },
        { "int max as double", 2147483647.0, 2147483647, 2, true },
        { "int min, fraction truncated", -2147483648.9, std::numeric_limits<int>::min(), 0, true },
        { "just beyond int max", 2147483648.0, none, 2, true },
        { "infinity", inf, none, 2, true },
        { "minus infinity", -inf, none, 0, true },
        { "NaN", nan, none, none, false },
        { "zero", 0.0, 0, 0, false },
        { "text number", "600", 600, 2, true },
        { "text exponent", "1e3", 1000, 2, true },
        { "text beyond int", "99999999999", none, 2, true },
        { "text int min", "-2147483648", std::numeric_limits<int>::min(), 0, true },
        { "text fraction below one", "0.5", 0, 0, false },
        { "text word", "wide", 0, 0, false },
        { "text true", " TRUE ", 0, 0, true },
        { "bool", true, 1, 1, true },
        { "void", juce::var(), 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (orNone (intFrom (c.value)), c.asInt);
        EXPECT_EQ (orNone (limitedIntFrom (c.value, 0, 2)), c.asIndex);
        EXPECT_EQ (flagFrom (c.value), c.asFlag);
    }
}

} // namespace
