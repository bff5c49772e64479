#include "presets/UserPresetKeys.h"

#include <algorithm>
#include <map>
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

/** The first of pathKey, pathKey#2, pathKey#3... from the one numbered counter on that is not in use;
    counter ends at its number (1 for pathKey itself). */
juce::String firstUnusedFrom (const juce::String& pathKey, const std::set<juce::String>& keysInUse, int& counter)
{
    const auto numbered = [&pathKey] (int n) { return n == 1 ? pathKey : pathKey + "#" + juce::String (n); };

    auto key = numbered (counter);
    while (keysInUse.count (key) > 0)
        key = numbered (++counter);
    return key;
}
} // namespace

// A path key can only be in use already when some file's uuid was written to be that very text
// (a renamed file keeps its former path key as uuid), or when two paths read the same once joined
// by backslashes; a counter then tells them apart.
juce::String unusedPathKey (const juce::String& relativePath, const std::set<juce::String>& keysInUse)
{
    int counter = 1;
    return firstUnusedFrom (pathKeyOf (relativePath), keysInUse, counter);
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

    // Keys in use only ever grow from here, so the numbers below the last one a path key was given
    // are all taken still: each file sharing that path key goes on from there rather than trying
    // them all again.
    std::map<juce::String, int> nextCounter;
    for (const auto i : order)
    {
        if (keys[i].isEmpty())
        {
            const auto pathKey = pathKeyOf (found[i].relativePath);
            auto& counter = nextCounter.try_emplace (pathKey, 1).first->second;
            keys[i] = firstUnusedFrom (pathKey, keysInUse, counter);
            keysInUse.insert (keys[i]);
            ++counter;
        }
    }

    return keys;
}

} // namespace korva
