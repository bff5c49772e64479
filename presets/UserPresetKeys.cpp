#include "presets/UserPresetKeys.h"

#include <algorithm>
#include <numeric>

namespace korva
{
namespace
{
int depthOf (const juce::String& relativePath)
{
    return relativePath.retainCharacters ("\\").length();
}

juce::String withoutExtension (const juce::String& relativePath)
{
    const auto dot = relativePath.lastIndexOfChar ('.');
    return dot > relativePath.lastIndexOfChar ('\\') ? relativePath.substring (0, dot) : relativePath;
}

bool ownsBefore (const FoundUserPreset& a, const FoundUserPreset& b)
{
    if (const auto da = depthOf (a.relativePath), db = depthOf (b.relativePath); da != db)
        return da < db;

    if (const auto byStem = withoutExtension (a.relativePath).compare (withoutExtension (b.relativePath)); byStem != 0)
        return byStem < 0;

    return a.relativePath.compare (b.relativePath) < 0;
}

/** The key a user preset file gets from its path below the Presets folder. */
juce::String pathKeyOf (const juce::String& relativePath)
{
    return "user:" + relativePath;
}
} // namespace

// A path key can only be in use already when some file's uuid was written to be that very text
// (a renamed file keeps its former path key as uuid); a counter then tells them apart.
juce::String unusedPathKey (const juce::String& relativePath, const std::set<juce::String>& keysInUse)
{
    const auto pathKey = pathKeyOf (relativePath);
    auto key = pathKey;
    for (int n = 2; keysInUse.count (key) > 0; ++n)
        key = pathKey + "#" + juce::String (n);
    return key;
}

std::vector<juce::String> makeUserPresetKeys (const std::vector<FoundUserPreset>& found,
                                              std::set<juce::String> keysInUse)
{
    std::vector<size_t> order (found.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::sort (order.begin(), order.end(), [&found] (size_t a, size_t b) { return ownsBefore (found[a], found[b]); });

    std::vector<juce::String> keys (found.size());

    for (const auto i : order)
        if (found[i].uuid.isNotEmpty() && keysInUse.insert (found[i].uuid).second)
            keys[i] = found[i].uuid;

    for (const auto i : order)
    {
        if (keys[i].isEmpty())
        {
            keys[i] = unusedPathKey (found[i].relativePath, keysInUse);
            keysInUse.insert (keys[i]);
        }
    }

    return keys;
}

} // namespace korva
