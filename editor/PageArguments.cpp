/*
 * Reads numbers and flags from page arguments. numberFrom turns any var into a double and drops
 * NaN. The int and flag readers build on it and check the range while the value is still a double.
 */
#include "editor/PageArguments.h"

#include <cmath>
#include <limits>

namespace korva::PageArguments
{

std::optional<double> numberFrom (const juce::var& v)
{
    // Text goes through the double reader: the framework's int reader wraps on long digit runs.
    const auto number = v.isString() ? v.toString().getDoubleValue() : (double) v;
    if (std::isnan (number))
        return std::nullopt;
    return number;
}

std::optional<int> intFrom (const juce::var& v)
{
    const auto number = numberFrom (v);
    if (! number.has_value())
        return std::nullopt;

    const auto whole = std::trunc (*number);
    // Truncation comes first, so 2147483647.9 becomes 2147483647 and passes, while -2147483649.5
    // becomes -2147483649 and is refused.
    if (whole < (double) std::numeric_limits<int>::min() || whole > (double) std::numeric_limits<int>::max())
        return std::nullopt;   // also the infinities

    return (int) whole;
}

std::optional<int> limitedIntFrom (const juce::var& v, int lowest, int highest)
{
    const auto number = numberFrom (v);
    if (! number.has_value())
        return std::nullopt;

    return (int) juce::jlimit ((double) lowest, (double) highest, std::trunc (*number));
}

bool flagFrom (const juce::var& v)
{
    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return true;
        // Text such as "0.5" truncates to 0 and gives false; "-3" has size 3 and gives true.
        return std::abs (std::trunc (numberFrom (v).value_or (0.0))) >= 1.0;
    }

    if (v.isInt() || v.isInt64() || v.isDouble())
        return ! juce::exactlyEqual (numberFrom (v).value_or (0.0), 0.0);

    return (bool) v;
}

} // namespace korva::PageArguments
