#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace korva
{

/** The descriptive attributes of a preset document. */
struct PresetMetadata
{
    juce::String uuid;
    juce::String name;
    juce::String category;
    juce::StringArray tags;
    juce::String author;
    juce::String description;
    juce::String plugin;
    juce::String pluginName;
    juce::String pluginVersion;
    juce::String created;
};

/** What reading a preset document gives. */
struct LoadedPreset
{
    juce::ValueTree state;
    PresetMetadata metadata;
    bool isLegacy = false;   // the document was a bare parameter-state element, without metadata
};

/** Reading and writing ".preset" documents.

    The current form is a "KorvaPreset" root carrying the metadata as attributes and the
    parameter state as its child; older files are the bare state element, which is still read.
*/
struct PresetFile
{
    static constexpr const char* extension = "preset";

    /** The root element of a document, its metadata bounded by boundedMetadata; takes over the
        state element (which may be null). */
    static std::unique_ptr<juce::XmlElement> createPresetXml (const PresetMetadata&,
                                                              std::unique_ptr<juce::XmlElement> state);

    /** Reads a file; a file without a name attribute is named after the file. */
    static std::optional<LoadedPreset> readPresetFile (const juce::File&, const juce::String& stateType);

    /** Reads a parsed document, wrapped or bare; the state element is matched ignoring case. */
    static std::optional<LoadedPreset> parsePresetXml (const juce::XmlElement& root, const juce::String& stateType);

    /** The metadata of a document, each text bounded by boundedMetadata. */
    static PresetMetadata readPresetMetadata (const juce::XmlElement& root);

    /** The tree of a state element, typed exactly stateType however the element's name is spelt:
        the parameter tree only takes a state of its own type. The one reader of a state, for a
        host's project, a user preset and a factory preset alike: it keeps what KeptState keeps.
        (Of an attribute an element repeats, the parser keeps only the first, the value reads give,
        so saving writes that value back.)
    */
    static juce::ValueTree stateTreeFrom (const juce::XmlElement& element, const juce::String& stateType);

    /** Writes a document whole through a temporary file; false when anything failed. */
    static bool writePresetXml (const juce::XmlElement& document, const juce::File&);

    static juce::String joinTags (const juce::StringArray&);
    static juce::StringArray parseTagList (const juce::String&);

    /** A random uuid, dashed, lower case. */
    static juce::String createUuidString();

    /** Now, as local ISO 8601 text with separators. */
    static juce::String currentTimeString();

    /** The file name (without extension) a user-typed preset name becomes; empty when
        nothing usable is left. Never contains a path separator. Only the first
        longestTypedName characters of the name are read.
    */
    static juce::String legalPresetName (const juce::String& name);

    /** The most characters a file name may have on the common file systems (255 UTF-16 units
        on Windows, 255 bytes on Linux).
    */
    static constexpr int longestTypedName = 255;

    /** The most characters each metadata text keeps, wherever a document is read or written: above
        what the page's own fields take (a name of 128, a category of 64, tags of 256, a description
        of 512), so nothing the page saves is ever cut. */
    static constexpr int longestName = longestTypedName;   // also the category and the author
    static constexpr int longestDescription = 1024;
    static constexpr int longestTagsText = 1024;           // the tags joined by commas
    static constexpr int longestPluginText = 64;           // plugin, pluginName, pluginVersion, created

    /** A uuid is 36 characters; but a preset keyed by its path (a file without a uuid, once renamed
        or saved over) carries "user:", its path below the Presets folder and a number as its uuid,
        and Linux, the most generous of the usual limits, takes paths of up to 4096 bytes. */
    static constexpr int longestUuid = 4096 + 64;

    /** The metadata with each text cut to its bound above, counted in characters; the tags as the
        tag list of their joined text, cut to longestTagsText. */
    static PresetMetadata boundedMetadata (PresetMetadata);

    /** The ".preset" file of a legal name directly inside a folder. Built by joining paths, since
        the framework would take a name starting with "~" for a path in the home folder.
    */
    static juce::File fileInFolder (const juce::File& folder, const juce::String& legalName);

    /** Every ".preset" file below a folder, at any depth, hidden ones included, through links too;
        each folder is searched once however many links lead to it. */
    static juce::Array<juce::File> findPresetFiles (const juce::File& folder);

    /** The category a file without one takes: its folder's name, or empty directly in the root. */
    static juce::String folderCategory (const juce::File& file, const juce::File& presetsFolder);

    /** A file's path below the presets folder, components joined by backslashes, so that
        keys and favourites read the same on every system.
    */
    static juce::String relativeKeyPath (const juce::File& file, const juce::File& presetsFolder);
};

} // namespace korva
