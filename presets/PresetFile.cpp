#include "presets/PresetFile.h"

#include "presets/AtomicFile.h"
#include "presets/FolderWalk.h"
#include "presets/KeptState.h"
#include "presets/TextDecoding.h"

namespace korva
{
namespace
{
const juce::Identifier rootTag { "KorvaPreset" };

juce::XmlElement* firstChildNamedIgnoringCase (const juce::XmlElement& root, const juce::String& name)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;
    return nullptr;
}

} // namespace

std::unique_ptr<juce::XmlElement> PresetFile::createPresetXml (const PresetMetadata& metadata,
                                                               std::unique_ptr<juce::XmlElement> state)
{
    const auto m = boundedMetadata (metadata);
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("format", "1");
    root->setAttribute ("uuid", m.uuid);
    root->setAttribute ("name", m.name);
    root->setAttribute ("category", m.category);
    root->setAttribute ("tags", joinTags (m.tags));
    root->setAttribute ("author", m.author);

    if (m.description.isNotEmpty())
        root->setAttribute ("description", m.description);

    root->setAttribute ("plugin", m.plugin);
    root->setAttribute ("pluginName", m.pluginName);
    root->setAttribute ("pluginVersion", m.pluginVersion);
    root->setAttribute ("created", m.created);

    if (state != nullptr)
        root->addChildElement (state.release());

    return root;
}

std::optional<LoadedPreset> PresetFile::readPresetFile (const juce::File& file, const juce::String& stateType)
{
    const auto text = readTextFile (file);
    if (! text.has_value())
        return std::nullopt;

    const auto root = parseOutsideXml (*text);
    if (root == nullptr)
        return std::nullopt;

    auto preset = parsePresetXml (*root, stateType);
    if (preset.has_value() && preset->metadata.name.isEmpty())
        preset->metadata.name = file.getFileNameWithoutExtension();

    return preset;
}

std::optional<LoadedPreset> PresetFile::parsePresetXml (const juce::XmlElement& root, const juce::String& stateType)
{
    LoadedPreset preset;

    if (root.getTagName().equalsIgnoreCase (stateType))
    {
        preset.state = stateTreeFrom (root, stateType);
        preset.isLegacy = true;
    }
    else if (auto* stateElement = firstChildNamedIgnoringCase (root, stateType))
    {
        preset.state = stateTreeFrom (*stateElement, stateType);
        preset.metadata = readPresetMetadata (root);
    }

    if (! preset.state.isValid())
        return std::nullopt;

    return preset;
}

juce::ValueTree PresetFile::stateTreeFrom (const juce::XmlElement& element, const juce::String& stateType)
{
    return KeptState::fromXml (element, stateType);
}

PresetMetadata PresetFile::readPresetMetadata (const juce::XmlElement& root)
{
    PresetMetadata m;
    m.uuid = root.getStringAttribute ("uuid");
    m.name = root.getStringAttribute ("name");
    m.category = root.getStringAttribute ("category");
    // Only as much of the text as is kept is split: a file may hold tens of thousands of tags.
    m.tags = parseTagList (root.getStringAttribute ("tags").substring (0, longestTagsText));
    m.author = root.getStringAttribute ("author");
    m.description = root.getStringAttribute ("description");
    m.plugin = root.getStringAttribute ("plugin");
    m.pluginName = root.getStringAttribute ("pluginName");
    m.pluginVersion = root.getStringAttribute ("pluginVersion");
    m.created = root.getStringAttribute ("created");
    return boundedMetadata (std::move (m));
}

// Whatever a document brought in, the list, the page and every file written from it get no more.
PresetMetadata PresetFile::boundedMetadata (PresetMetadata m)
{
    const std::pair<juce::String*, int> texts[] {
        { &m.uuid, longestUuid },          { &m.name, longestName },          { &m.category, longestName },
        { &m.author, longestName },        { &m.description, longestDescription },
        { &m.plugin, longestPluginText },  { &m.pluginName, longestPluginText },
        { &m.pluginVersion, longestPluginText }, { &m.created, longestPluginText },
    };
    for (const auto& [text, longest] : texts)
        *text = text->substring (0, longest);

    m.tags = parseTagList (joinTags (m.tags).substring (0, longestTagsText));
    return m;
}

bool PresetFile::writePresetXml (const juce::XmlElement& document, const juce::File& file)
{
    // The framework's layout indents every element by its depth and every wrapped attribute line by
    // its element's name. A document holds the preset format's own names, nested two levels, and a
    // kept state (KeptState) with bounded metadata, so that layout adds a few blanks per line and
    // the file stays a small multiple of what it holds: some ten kilobytes, at most a few hundred.
    return replaceFileAtomically (file, document);
}

juce::String PresetFile::joinTags (const juce::StringArray& tags)
{
    juce::StringArray kept;
    for (const auto& tag : tags)
        if (tag.trim().isNotEmpty())
            kept.add (tag.trim());
    return kept.joinIntoString (",");
}

juce::StringArray PresetFile::parseTagList (const juce::String& text)
{
    // One pass, keeping only what is left after trimming: dropping empty items from a full list
    // afterwards moves the rest of the list for each one, and a file may hold any number of them.
    juce::StringArray tags;
    for (auto item = text.getCharPointer();; ++item)
    {
        auto end = item;
        while (! end.isEmpty() && *end != ',')
            ++end;

        if (const auto tag = juce::String (item, end).trim(); tag.isNotEmpty())
            tags.add (tag);

        if (end.isEmpty())
            return tags;

        item = end;
    }
}

juce::String PresetFile::createUuidString()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

juce::String PresetFile::currentTimeString()
{
    return juce::Time::getCurrentTime().toISO8601 (true);
}

juce::String PresetFile::legalPresetName (const juce::String& name)
{
    // A name pasted into the page can be megabytes long. No file system takes a file name of more
    // than 255 characters, so nothing past them can end up in the file's name: the rest is never
    // looked at, and what is kept is cleaned in passes over at most that many.
    const auto bounded = name.substring (0, longestTypedName);

    // Control characters are as illegal in Windows file names as the ones the framework removes;
    // dropping them here keeps a file saved on one system loadable on the other.
    std::u32string printable;
    printable.reserve ((size_t) longestTypedName);
    for (auto c : bounded)
        if (c >= 0x20 && c != 0x7f)
            printable.push_back ((char32_t) c);

    const juce::String cleaned (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (printable.c_str())));
    return juce::File::createLegalFileName (cleaned).trim();
}

juce::File PresetFile::fileInFolder (const juce::File& folder, const juce::String& legalName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + legalName + "." + extension);
}

juce::Array<juce::File> PresetFile::findPresetFiles (const juce::File& folder)
{
    // Users link folders of presets in, so links are followed; the framework's own guard against
    // link cycles compares the paths it came by, which never repeat on a cycle, and enters a folder
    // again for every path that leads to it.
    return findFilesEnteringEachFolderOnce (folder, juce::String ("*.") + extension);
}

juce::String PresetFile::folderCategory (const juce::File& file, const juce::File& presetsFolder)
{
    const auto parent = file.getParentDirectory();
    if (parent.getFullPathName().equalsIgnoreCase (presetsFolder.getFullPathName()))
        return {};
    return parent.getFileName();
}

juce::String PresetFile::relativeKeyPath (const juce::File& file, const juce::File& presetsFolder)
{
    return file.getRelativePathFrom (presetsFolder).replaceCharacter (juce::File::getSeparatorChar(), '\\');
}

} // namespace korva
