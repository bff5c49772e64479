/*
 * Turns a named resource set into factory-preset records. The optional "manifest.json" is read
 * first into defaults keyed by each entry's "name". Then each ".preset" resource, in the set's
 * order, is parsed with PresetManager::parsePresetXml, laid over the manifest entry whose name
 * equals its file's base name, and given its state as XML text. A resource that fails at any step
 * is dropped without a record. The only state kept is the embedded set, built once.
 */
#include "presets/FactoryPresets.h"

#include "presets/PresetManager.h"

#include <FactoryPresetData.h>

#include <map>

namespace korva
{
namespace
{
juce::String textOf (const char* data, int numBytes)
{
    return juce::String::fromUTF8 (data, numBytes);
}

// A missing property becomes an empty string, and tags are read only when "tags" is an array.
FactoryPreset manifestEntry (const juce::var& element)
{
    FactoryPreset p;
    p.name = element.getProperty ("name", {}).toString();
    p.category = element.getProperty ("category", {}).toString();
    p.uuid = element.getProperty ("uuid", {}).toString();
    p.author = element.getProperty ("author", {}).toString();
    p.description = element.getProperty ("description", {}).toString();

    // Tags are taken as written: the manifest is ours, so an odd entry is meant that way.
    if (const auto* tags = element.getProperty ("tags", {}).getArray())
        for (const auto& tag : *tags)
            p.tags.add (tag.toString());

    return p;
}

// Defaults for presets whose file leaves metadata out, keyed by the preset file's base name.
// Later entries with the same name replace earlier ones.
std::map<juce::String, FactoryPreset> readManifest (const NamedResourceSet& set)
{
    std::map<juce::String, FactoryPreset> entries;

    int numBytes = 0;
    const auto* data = findPresetResourceByFileName (set, "manifest.json", numBytes);
    if (data == nullptr)
        return entries;

    const auto parsed = juce::JSON::parse (textOf (data, numBytes));
    if (const auto* elements = parsed.getArray())
        for (const auto& element : *elements)
        {
            // The name is copied out before the entry is moved into the map, so the key never
            // comes from a moved-from entry.
            auto entry = manifestEntry (element);
            auto name = entry.name;
            entries.insert_or_assign (std::move (name), std::move (entry));
        }

    return entries;
}

void overlayFileMetadata (FactoryPreset& record, const PresetMetadata& file)
{
    // Only non-empty file values replace the manifest's. For example, a manifest category "Bass"
    // stays when the file's category is empty. The name is settled by the caller.
    for (auto [target, value] : { std::pair { &record.uuid, &file.uuid },
                                  std::pair { &record.category, &file.category },
                                  std::pair { &record.author, &file.author },
                                  std::pair { &record.description, &file.description } })
        if (value->isNotEmpty())
            *target = *value;

    if (! file.tags.isEmpty())
        record.tags = file.tags;
}

std::optional<FactoryPreset> presetFromResource (const NamedResourceSet& set, int index,
                                                 const std::map<juce::String, FactoryPreset>& manifest)
{
    const auto fileName = juce::String::fromUTF8 (set.originalFileNames[index]);
    // This skips "manifest.json" and any other non-preset resource. The suffix test ignores case.
    if (! fileName.endsWithIgnoreCase (".preset"))
        return std::nullopt;

    int numBytes = 0;
    const auto* data = set.getNamedResource (set.resourceNames[index], numBytes);
    if (data == nullptr)
        return std::nullopt;

    // "Warm Pad.preset" gives "Warm Pad", which is both the manifest key looked up below and the
    // name fallback.
    const auto baseName = fileName.upToLastOccurrenceOf (".", false, false);

    const auto document = juce::parseXML (textOf (data, numBytes));
    if (document == nullptr)
        return std::nullopt;

    const auto loaded = PresetManager::parsePresetXml (*document, "PARAMS");
    if (! loaded.has_value())
        return std::nullopt;

    const auto entry = manifest.find (baseName);
    auto record = entry != manifest.end() ? entry->second : FactoryPreset {};

    // A legacy file carries no metadata of its own, so the manifest's fields stand and only the
    // name comes from the file name.
    if (loaded->isLegacy)
    {
        record.name = baseName;
    }
    else
    {
        overlayFileMetadata (record, loaded->metadata);
        record.name = loaded->metadata.name.isNotEmpty() ? loaded->metadata.name : baseName;
    }

    // With no uuid from either source, a preset named "Warm Pad" gets the key "factory:Warm Pad",
    // so the key depends on the name staying unique.
    if (record.uuid.isEmpty())
        record.uuid = "factory:" + record.name;

    // Kept as the file stores it: the state migration runs at each load, against the
    // parameter set of the plug-in that loads it.
    const auto stateXml = loaded->state.createXml();
    if (stateXml == nullptr)
        return std::nullopt;

    record.xml = stateXml->toString();
    return record;
}
} // namespace

const NamedResourceSet& embeddedFactoryResources()
{
    static const NamedResourceSet set { FactoryPresetData::namedResourceList,
                                        FactoryPresetData::originalFilenames,
                                        FactoryPresetData::namedResourceListSize,
                                        FactoryPresetData::getNamedResource };
    return set;
}

const char* findPresetResourceByFileName (const NamedResourceSet& set, const juce::String& fileName, int& numBytes)
{
    // This is an exact, case-sensitive comparison with the original file name, and the first match
    // wins.
    for (int i = 0; i < set.numResources; ++i)
        if (juce::String::fromUTF8 (set.originalFileNames[i]) == fileName)
            return set.getNamedResource (set.resourceNames[i], numBytes);

    // numBytes is reset so that a caller never reads a stale count alongside the null result.
    numBytes = 0;
    return nullptr;
}

const char* findPresetResourceByFileName (const juce::String& fileName, int& numBytes)
{
    return findPresetResourceByFileName (embeddedFactoryResources(), fileName, numBytes);
}

std::vector<FactoryPreset> buildFactoryPresetList (const NamedResourceSet& set)
{
    const auto manifest = readManifest (set);

    std::vector<FactoryPreset> presets;
    // Records keep the set's order, and a resource that fails to parse leaves no gap or
    // placeholder.
    for (int i = 0; i < set.numResources; ++i)
        if (auto preset = presetFromResource (set, i, manifest))
            presets.push_back (std::move (*preset));

    return presets;
}

std::vector<FactoryPreset> buildFactoryPresetList()
{
    return buildFactoryPresetList (embeddedFactoryResources());
}

} // namespace korva
