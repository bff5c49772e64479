// The factory preset provider: the embedded set as delivered, the resource lookup, and the rules
// that combine the manifest with the files, on small resource sets made for each case.
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using korva::FactoryPreset;
using korva::NamedResourceSet;

// One expected preset from the shipped set, compared field by field with buildFactoryPresetList's
// output in the first test. The fields are C strings so EXPECT_EQ compares them directly against
// juce::String.
struct Row
{
    // The expected uuid. It is compared against FactoryPreset::uuid, and none of these take the
    // "factory:" fallback form.
    const char* key;
    const char* name;
    const char* category;
    // The expected tags joined with commas, or "" when the preset has none.
    const char* tags;
    // The three macro slots joined with "/", in the same form that macroNamesOf builds.
    const char* macroNames;   // "" without "uiMeta"; "-" where a name is not stored
};

// The shipped set, in its order.
const Row shipped[] {
    { "factory-init-0001", "Init", "Essentials", "", "" },
    { "factory-start-0001", "Start", "Essentials", "", "Noise/CUTOFF/RESO" },
    { "41ffd8c0-1007-4420-8af5-9f984f43973c", "Bassdrone will shine", "Bass", "", "" },
    { "2f3b9aa4-f72e-40e6-8aad-ec6b396dc672", "Kick Texture", "", "", "" },
    { "980c8939-fafe-4cc4-b237-a7b862ce6ae3", "My Favorite HiHat Preset", "Drums", "", "-/Grain/Stereo" },
    { "95b48dca-1c4d-4da9-831c-032c0eb96a7f", "Noise Accent", "Texture", "", "-/FQ/RESO" },
    { "12b6de16-da5c-47e3-bb21-d3059d43004a", "Your Percs Need Grit", "Drums", "", "-/OTT/Stereo" },
    { "b499edd9-cc55-4007-b1ca-6bf2159d0863", "AM Radio", "Character", "dirty,gritty,mono,noisy", "Tune/Static/Band" },
    { "6500e439-3a9a-4e5d-b6d4-1dd69220389b", "Bus Polish", "Essentials", "master,bus,bright,clean", "Polish/Air/Stereo" },
    { "0188641c-b9a3-4caa-96d5-1ee321860b3c", "Comb Choir", "Texture", "keys,resonant,lush,modulated", "Shimmer/Detune/Pitch" },
    { "f847b1ce-52a9-49e8-b857-5af827e0bb49", "Duck Pump", "Rhythmic", "bus,gated,modulated", "Pump/Texture/Glue" },
    { "420f55db-7c42-4232-8ac0-8f6ae2ad2ebf", "Dust & Air", "Subtle", "bus,clean,bright", "Dust/Drift/Stereo" },
    { "92eaecf2-40a7-47de-8047-a92f891983d3", "Feedback Screamer", "Extreme", "distorted,resonant,dirty", "Scream/Answer/FQ" },
    { "7962e08b-f767-45c5-b38e-3e56066198db", "Fireside", "Subtle", "bus,warm,dirty", "Ember/Flicker/Stereo" },
    { "45032230-273b-47ef-825a-41098252835e", "First Bite", "Essentials", "synth,gritty,filtered", "Bite/Motion/FQ" },
    { "401c1839-3553-40a7-a002-e7a6a692d880", "Gate Sixteen", "Rhythmic", "synth,gated,modulated", "Chop/Sweep/FQ" },
    { "51b96c36-a91d-43d0-a889-eb3ecedf0759", "Ghost Shaker", "Subtle", "drums,clean,warm", "Shake/Human/Stereo" },
    { "3badf821-bd33-46b6-a305-df32ba1fa4bb", "Grain Avalanche", "Extreme", "noisy,wide,modulated,distorted", "Avalanche/Scatter/Engulf" },
    { "e9444a0c-1545-4e26-a808-f256c40355c8", "Grain Halo", "Texture", "lush,wide,modulated,keys", "Halo/Smear/Stereo" },
    { "76531a85-eac4-4d24-b163-509949720bd4", "Half Pump", "Rhythmic", "bus,gated,dark", "Pump/Texture/Glue" },
    { "bb608a28-34ce-4f8d-baa5-628773c80f3a", "Hollow Talker", "Texture", "synth,resonant,modulated,dark", "Hollow/Talk/Pitch" },
    { "58a19f53-dc84-4734-ac8f-9e46ad462881", "Kick Dub Tail", "Character", "kick,dark,warm,modulated", "Dub/Drift/FQ" },
    { "e3c42838-afa6-4668-8210-3f5b0f885fa4", "Loop Duster", "Character", "drums,dirty,warm", "Dust/Breathe/Stereo" },
    { "c11eab70-7fb7-44ac-937d-823e4b8ffd05", "Metal Hat", "Character", "drums,bright,resonant,gritty", "Metal/Jitter/Stereo" },
    { "ee4ecafa-c5f0-4d78-8d24-ebcd11a568dd", "Mosquito Swarm", "Extreme", "noisy,resonant,modulated,distorted", "Swarm/Erratic/Spread" },
    { "67c2356c-27bf-4f20-908b-23985d06dacf", "Open Hat Grit", "Character", "drums,bright,gritty,noisy", "Grit/OTT/Stereo" },
    { "907df794-fc05-4328-979c-b577ab86ed36", "Pad Undertow", "Texture", "keys,lush,dark,modulated", "Undertow/Tide/Stereo" },
    { "866c4376-3db2-47f4-b80b-5bf495d844cf", "Rumble Decks", "Character", "kick,bass,dark,warm", "Rumble/Tide/FQ" },
    { "ed4a0bd5-a6ea-4b79-ba55-d24d31b9e2f5", "Siren Howl", "Extreme", "distorted,resonant,noisy,modulated", "Howl/Sweep/Stereo" },
    { "344d3ee1-34e5-4274-b73f-29ee4e50ed5a", "Storm Warning", "Experimental", "noisy,dark,modulated,wide", "Storm/Gust/Engulf" },
    { "76c4f72b-40a7-4415-b04d-bab0b42096a3", "Sub Growl", "Character", "bass,dark,gritty", "Growl/Hang/FQ" },
    { "4abeb977-dab2-48d4-a2d7-b3b179286ba1", "Tape Breath", "Subtle", "keys,warm,lush", "Breath/Wow/Stereo" },
    { "6f9582d7-4a59-4638-9f87-aeb73a43a9b5", "Transient Ducker", "Subtle", "bus,gated,clean", "Tail/Sense/Dark" },
    { "650e7541-345f-4d48-a9d8-343b059f6619", "Triplet Chop", "Rhythmic", "synth,gated,modulated", "Chop/Jump/FQ" },
    { "3d01f9f2-1756-4800-b8b7-e51f2d3b0273", "Vocal Air", "Subtle", "vocal,bright,clean", "Air/Sense/Stereo" },
    { "f9e7180f-1d25-47ef-b39e-a809ce4f2112", "Wax Pops", "Character", "drums,dirty,gritty", "Pops/Wander/FQ" },
    { "3551947e-55fa-4107-9491-bd481eb81aaf", "Bit Rot", "Character", "dirty,distorted,gritty", "Rot/Flicker/FQ" },
    { "1164111e-612d-44c7-b690-1468836b8593", "Boom Tail", "Character", "drums,kick,dark", "Boom/Fall/FQ" },
    { "148391af-df0d-4540-a332-85092310a6fd", "Cave In", "Extreme", "dark,resonant,distorted", "Collapse/Rubble/FQ" },
    { "816c46c7-ced6-4e7e-977a-15f63cdae46e", "Cicada Chatter", "Experimental", "noisy,resonant,modulated,bright", "Chatter/Wave/Spread" },
    { "c8f9b668-f459-4a13-b1b1-94e4aaff3b4a", "Clap Room", "Character", "drums,wide,noisy", "Room/Size/Stereo" },
    { "259e59f4-6490-4e11-9e47-0d3434ea8b9d", "Drum Glue", "Essentials", "bus,drums,clean", "Glue/Ride/Top" },
    { "13bbdf63-5140-46de-bdd0-c1ce1109a32d", "Flutter Mix", "Rhythmic", "dirty,modulated,gated", "Flutter/Contrast/FQ" },
    { "2db7ff9c-51e7-48a8-b926-68a0bc512959", "Gentle Motion", "Essentials", "synth,clean,modulated", "Amount/Motion/Stereo" },
    { "6f01373b-2c36-42e1-8a0e-ea230e061558", "Noise Pump", "Rhythmic", "bus,noisy,gated", "Floor/Pump/Stereo" },
    { "de174676-4b0e-4228-bd4d-10e7d27f3c25", "Pitch Dice", "Character", "drums,modulated,resonant", "Dice/Ring/Stereo" },
    { "91b5e54c-0b9b-42b8-bfc0-2780b270a230", "Ride Shimmer", "Subtle", "drums,bright,lush", "Shimmer/Drift/Stereo" },
    { "51f1161f-ced3-4110-b2ab-a4a26c73668e", "Riser Coil", "Rhythmic", "synth,modulated,filtered", "Lift/Boil/FQ" },
    { "6de5d373-5cbf-40b8-9ce2-71b561e71055", "Snare Fur", "Character", "drums,noisy,wide", "Fur/Length/Puff" },
    { "e7dd3f15-d712-40da-952b-99ed46b47a65", "Space Echo Duck", "Texture", "drums,dark,modulated", "Echo/Warble/Dark" },
    { "7eb03a81-1040-45a1-9b0e-26e4a0b6f124", "Strobe Width", "Rhythmic", "wide,modulated,gated", "Strobe/Texture/Base Wide" },
    { "a1601fcd-1a4f-42db-a989-487f82b73f25", "Swing Gate", "Rhythmic", "drums,gated,modulated", "Chop/Toggle/FQ" },
    { "a11c3463-64e1-43d6-ac0f-d48a12a94448", "Telephone Line", "Character", "vocal,filtered,mono", "Line/Unstable/Band" },
    { "b369a20d-3f49-4eae-b32d-044e18d75f6a", "Warm Tremolo", "Subtle", "keys,warm,modulated", "Depth/Speed/Stereo" },
    { "d8e8338a-3bdc-46b0-8f64-b814397a4c91", "Wind Tunnel", "Texture", "dark,wide,noisy", "Blow/Gust/Stereo" },
};

// These zero-based bounds are both inclusive. The rows they cover are expected to have an empty
// author and description, and PARAM counts other than the newer rows' 208.
constexpr int olderFirst = 2, olderLast = 6;   // rows 3 to 7: saved by earlier versions

// For example, isOlder(2) and isOlder(6) are true, while isOlder(1) and isOlder(7) are false.
bool isOlder (int index) { return index >= olderFirst && index <= olderLast; }

// Parses a stored state and reports its uiMeta macro names as "a/b/c". Text that fails to parse
// and a state without uiMeta both give "". A name missing from uiMeta shows as "-", so only
// macroName2 and macroName3 set gives "-/Grain/Stereo".
juce::String macroNamesOf (const juce::String& stateXml)
{
    const auto xml = juce::parseXML (stateXml);
    // A failed parse is folded into the null uiMeta case, so one check covers both.
    auto* uiMeta = xml != nullptr ? xml->getChildByName ("uiMeta") : nullptr;
    if (uiMeta == nullptr)
        return {};

    juce::StringArray names;
    // The fixed order keeps each name's position equal to its macro slot.
    for (const auto* key : { "macroName1", "macroName2", "macroName3" })
        names.add (uiMeta->getStringAttribute (key, "-"));
    return names.joinIntoString ("/");
}

// Counts the root's PARAM children. With withoutValueOnly set, only those lacking a value
// attribute are counted. Unparseable text counts as 0.
int countParamChildren (const juce::String& stateXml, bool withoutValueOnly = false)
{
    int n = 0;
    if (const auto xml = juce::parseXML (stateXml))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            n += (! withoutValueOnly || ! child->hasAttribute ("value")) ? 1 : 0;
    return n;
}

//==============================================================================
TEST (FactoryPresetList, DeliversTheShippedSetInOrderWithItsMetadata)
{
    // This overload reads the embedded resource set checked in the next test.
    const auto presets = korva::buildFactoryPresetList();
    // Uses ASSERT so the loop below never indexes past the end of the shipped table.
    ASSERT_EQ (presets.size(), std::size (shipped));

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& p = presets[(size_t) i];
        const auto& row = shipped[i];
        // Labels every failure inside the loop with the preset's name.
        SCOPED_TRACE (row.name);

        EXPECT_EQ (p.uuid, row.key);
        EXPECT_EQ (p.name, row.name);
        EXPECT_EQ (p.category, row.category);
        EXPECT_EQ (p.tags.joinIntoString (","), row.tags);
        EXPECT_EQ (macroNamesOf (p.xml), row.macroNames);
        // Author is "KORVA" for each row outside the older range, and empty inside it.
        EXPECT_EQ (p.author, isOlder (i) ? "" : "KORVA");
        EXPECT_EQ (p.description.isEmpty(), isOlder (i));
        // The "factory:" prefix is the fallback uuid given to a file with no uuid of its own, as
        // the fixture tests below show.
        EXPECT_FALSE (p.uuid.startsWith ("factory:"));

        // The state as the file stores it, in the framework's text form, before any migration.
        EXPECT_TRUE (p.xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS schemaVersion=\"2\">\r\n"));
        // Counts all PARAM children, then only those without a value attribute.
        const auto children = countParamChildren (p.xml);
        const auto valueless = countParamChildren (p.xml, true);
        // Init and Start carry 213 PARAM children, the same number StartAndInit expects in the
        // live state after loading. Each older row has its own count.
        if (i < olderFirst)                 EXPECT_EQ (children, 213);
        else if (i == 2 || i == 5)          EXPECT_EQ (children, 206);
        else if (i == 3)                    EXPECT_EQ (children, 202);
        else if (i == 4 || i == 6)          EXPECT_EQ (children, 238);
        else                                EXPECT_EQ (children, 208);
        // Only rows 4 and 6 have PARAM children without a value, 75 of their 238.
        EXPECT_EQ (valueless, (i == 4 || i == 6) ? 75 : 0);
    }

    // Init's description matches the single manifest entry checked in the next test. Start's
    // description therefore has to come from its own file.
    EXPECT_EQ (presets[0].description, "Neutral starting point");
    EXPECT_EQ (presets[1].description, "Neutral sound with the three macros ready to play");
}

TEST (FactoryPresetList, EmbedsTheManifestAndTheFilesUnderTheirResourceNames)
{
    // Index 0 is the manifest. Indices 1 to 55 follow the shipped table, so resource i is shipped
    // row i - 1.
    const auto& set = korva::embeddedFactoryResources();
    ASSERT_EQ (set.numResources, 56);
    EXPECT_STREQ (set.originalFileNames[0], "manifest.json");
    EXPECT_STREQ (set.resourceNames[0], "manifest_json");
    EXPECT_STREQ (set.originalFileNames[1], "Init.preset");
    // The file name has two spaces where "&" stood. The resource name turns each space and the dot
    // into underscores, giving "Dust__Air_preset".
    EXPECT_STREQ (set.originalFileNames[12], "Dust  Air.preset");
    EXPECT_STREQ (set.resourceNames[12], "Dust__Air_preset");
    EXPECT_STREQ (set.resourceNames[5], "My_Favorite_HiHat_Preset_preset");
    EXPECT_STREQ (set.originalFileNames[55], "Wind Tunnel.preset");

    int size = -1;
    // size is preset to -1 so the test can see it is written. On a hit it holds the byte count
    // used to decode the text.
    const auto* manifest = set.getNamedResource ("manifest_json", size);
    ASSERT_NE (manifest, nullptr);
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (manifest, size));
    ASSERT_TRUE (parsed.isArray());
    // The embedded manifest has only Init's entry, so every other preset's metadata comes from its
    // file.
    ASSERT_EQ (parsed.size(), 1);
    EXPECT_EQ (parsed[0]["uuid"].toString(), "factory-init-0001");
    EXPECT_EQ (parsed[0]["description"].toString(), "Neutral starting point");

    // The name's hash alone selects: h = 31 h + byte. "on" and "pO" add the same to it.
    int sameHashSize = -1;
    // The last two bytes add 31·111 + 110 = 3551 for "on" and 31·112 + 79 = 3551 for "pO". The
    // other name therefore gets the manifest's pointer and size, with no string comparison after
    // the hash matches.
    EXPECT_EQ (set.getNamedResource ("manifest_jspO", sameHashSize), manifest);
    EXPECT_EQ (sameHashSize, size);

    // A null name, an empty name, the original file name and a wrong resource name each miss. Each
    // miss returns null and writes 0 to the size.
    for (const char* nothing : { static_cast<const char*> (nullptr), "", "manifest.json", "Init_Preset" })
    {
        int n = -1;
        EXPECT_EQ (set.getNamedResource (nothing, n), nullptr) << (nothing != nullptr ? nothing : "null");
        EXPECT_EQ (n, 0);
    }
}

TEST (FactoryPresetList, FindsResourcesByTheirExactFileName)
{
    int size = -1;
    // Matches against originalFileNames rather than resource names, so the dot and spaces stay as
    // written.
    const auto* dust = korva::findPresetResourceByFileName ("Dust  Air.preset", size);
    ASSERT_NE (dust, nullptr);
    // The stored name keeps the "&", escaped as &amp; in XML, although the file name dropped it.
    EXPECT_TRUE (juce::String::fromUTF8 (dust, size).contains ("name=\"Dust &amp; Air\""));

    // Lookup is exact: a single space, a different case, no extension, a trailing space and the
    // empty string all miss.
    for (const char* missing : { "Dust Air.preset", "dust  air.preset", "Init", "Init.preset ", "" })
    {
        int n = -1;
        EXPECT_EQ (korva::findPresetResourceByFileName (missing, n), nullptr) << missing;
        EXPECT_EQ (n, 0);
    }
}

// The files read exactly as the plug-in itself writes a preset, so a regenerated set stays diffable.
TEST (FactoryPresetList, FilesAreInThePluginsOwnPresetFormat)
{
    const auto& set = korva::embeddedFactoryResources();
    // Starts at 1 to skip the JSON manifest at index 0.
    for (int i = 1; i < set.numResources; ++i)
    {
        int size = 0;
        const auto* data = set.getNamedResource (set.resourceNames[i], size);
        ASSERT_NE (data, nullptr);
        const auto text = juce::String::fromUTF8 (data, size);
        const auto document = juce::parseXML (text);
        ASSERT_NE (document, nullptr) << set.originalFileNames[i];
        EXPECT_EQ (document->getTagName(), "KorvaPreset");
        EXPECT_EQ (document->getStringAttribute ("format"), "1");
        EXPECT_EQ (document->getStringAttribute ("plugin"), "Ktvl");
        EXPECT_EQ (document->getStringAttribute ("pluginName"), "Tarnovela");
        // Re-serialising the parsed document with JUCE must reproduce the stored bytes. CRLF is
        // first reduced to LF so that the second replace gives every line exactly one CRLF instead
        // of doubling the \r.
        EXPECT_EQ (document->toString().replace ("\r\n", "\n").replace ("\n", "\r\n"), text) << set.originalFileNames[i];
    }
}

//==============================================================================
// Small resource sets, one per case, served through the same kind of lookup.
class ResourceFixture : public ::testing::Test
{
protected:
    // Empties the file list so one test can build several sets in turn.
    void clear() { files.clear(); }

    // Derives the resource name the way the embedded set does: spaces and dots become underscores,
    // so "Old.preset" becomes "Old_preset". Content is kept as std::string bytes served by lookUp.
    void add (const juce::String& fileName, const juce::String& content)
    {
        files.push_back ({ fileName.toStdString(), fileName.replaceCharacters (" .", "__").toStdString(), content.toStdString() });
    }

    // Rebuilds the name arrays from the current files on every call. The arrays point into the
    // File strings, so they stay valid only until files changes again.
    std::vector<FactoryPreset> build()
    {
        names.clear();
        fileNames.clear();
        for (const auto& f : files)
        {
            names.push_back (f.resourceName.c_str());
            fileNames.push_back (f.fileName.c_str());
        }
        // lookUp is a plain function pointer with no context, so it reaches this fixture through
        // the static current.
        current = this;
        const NamedResourceSet set { names.data(), fileNames.data(), (int) files.size(), &lookUp };
        return korva::buildFactoryPresetList (set);
    }

    // A minimal preset file: a KorvaPreset root with format 1 and the given attributes around one
    // cutoff PARAM.
    static juce::String wrapped (const juce::String& attributes, double value = 0.25)
    {
        return "<KorvaPreset format=\"1\" " + attributes + "><PARAMS><PARAM id=\"cutoff\" value=\"" + juce::String (value)
             + "\"/></PARAMS></KorvaPreset>";
    }

    // A state with no KorvaPreset wrapper. The tests use it as a legacy file that carries no
    // metadata of its own.
    static constexpr const char* bare = "<PARAMS><PARAM id=\"cutoff\" value=\"500.0\"/></PARAMS>";

    // Joins comma-separated JSON objects into the array form the manifest takes.
    static juce::String manifestOf (const juce::String& entries) { return "[" + entries + "]"; }

private:
    struct File
    {
        std::string fileName, resourceName, content;
    };

    // A linear search by exact resource name, with no hashing. A miss sets numBytes to 0 and
    // returns null, like the embedded set.
    static const char* lookUp (const char* name, int& numBytes)
    {
        if (name != nullptr && current != nullptr)
            for (const auto& f : current->files)
                if (f.resourceName == name)
                {
                    numBytes = (int) f.content.size();
                    return f.content.data();
                }
        numBytes = 0;
        return nullptr;
    }

    std::vector<File> files;
    std::vector<const char*> names, fileNames;
    // A single pointer shared by all instances, set by build before the provider calls lookUp.
    static inline ResourceFixture* current = nullptr;
};

// Old.preset is bare, so every field comes from the manifest entry whose name matches the file's
// stem. Ghost has no file and Lone has no entry.
TEST_F (ResourceFixture, ManifestFillsWhatALegacyFileLacks)
{
    add ("manifest.json",
         manifestOf (R"({ "name": "Old", "category": "Bass", "uuid": "old-1", "tags": [" a ", "", 3], "author": "Me", "description": "D" },
                       { "name": "Ghost", "uuid": "ghost-1" })"));
    add ("Old.preset", bare);
    add ("Lone.preset", bare);

    const auto presets = build();
    ASSERT_EQ (presets.size(), 2u);   // the manifest-only entry makes no preset

    EXPECT_EQ (presets[0].uuid, "old-1");
    EXPECT_EQ (presets[0].name, "Old");
    EXPECT_EQ (presets[0].category, "Bass");
    // Manifest tags are neither trimmed nor filtered: the blank entry stays and the number 3
    // becomes "3".
    EXPECT_EQ (presets[0].tags, juce::StringArray ({ " a ", "", "3" }));   // as the manifest writes them
    EXPECT_EQ (presets[0].author, "Me");
    EXPECT_EQ (presets[0].description, "D");
    EXPECT_TRUE (presets[0].xml.contains ("value=\"500.0\""));

    // With no manifest entry the uuid is "factory:" plus the stem, and the name is the stem.
    EXPECT_EQ (presets[1].uuid, "factory:Lone");
    EXPECT_EQ (presets[1].name, "Lone");
    EXPECT_EQ (presets[1].category, "");
}

// Both manifest entries are named "Kick", and the later one supplies Kick's values. Snare has no
// entry, so its attributes supply everything.
TEST_F (ResourceFixture, FileMetadataOverridesTheManifestOnlyWhereItSaysSomething)
{
    add ("manifest.json",
         manifestOf (R"({ "name": "Kick", "category": "First", "uuid": "m-1", "tags": ["m"], "author": "A", "description": "D" },
                       { "name": "Kick", "category": "Later", "uuid": "m-2", "tags": ["later"], "author": "B", "description": "E" })"));
    add ("Kick.preset", wrapped (R"(uuid="" name="" category="" tags="" author="" description="")"));
    add ("Snare.preset", wrapped (R"(uuid="s-1" name="Snare Two" category="Drums" tags="x, y,," author="C")"));

    const auto presets = build();
    ASSERT_EQ (presets.size(), 2u);

    // Empty attributes leave the (later) manifest entry's values; an empty name takes the file's.
    EXPECT_EQ (presets[0].uuid, "m-2");
    EXPECT_EQ (presets[0].name, "Kick");
    EXPECT_EQ (presets[0].category, "Later");
    EXPECT_EQ (presets[0].tags, juce::StringArray ({ "later" }));
    EXPECT_EQ (presets[0].author, "B");
    EXPECT_EQ (presets[0].description, "E");

    EXPECT_EQ (presets[1].uuid, "s-1");
    EXPECT_EQ (presets[1].name, "Snare Two");
    EXPECT_EQ (presets[1].category, "Drums");
    // File tags split on commas, are trimmed, and drop empties: "x, y,," gives x and y.
    EXPECT_EQ (presets[1].tags, juce::StringArray ({ "x", "y" }));
    EXPECT_EQ (presets[1].author, "C");
    // No description attribute and no manifest entry leave it empty.
    EXPECT_EQ (presets[1].description, "");
}

// The suffix check ignores case, so UPPER.PRESET is taken with name "UPPER". notes.txt and Dotless
// are skipped despite usable content. Broken does not parse, NoState has no state, and Other has
// the wrong root. Output keeps resource order.
TEST_F (ResourceFixture, TakesOnlyPresetFilesAndSkipsUnusableOnes)
{
    add ("manifest.json", "[]");
    add ("UPPER.PRESET", wrapped ("uuid=\"u-1\""));
    add ("notes.txt", bare);
    add ("Broken.preset", "<PARAMS><PARAM");
    add ("NoState.preset", "<KorvaPreset format=\"1\" uuid=\"n-1\"/>");
    add ("Other.preset", "<Something/>");
    add ("Good.preset", wrapped ("uuid=\"g-1\" name=\"Good\""));
    add ("Dotless", wrapped ("uuid=\"d-1\""));

    const auto presets = build();
    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[0].uuid, "u-1");
    EXPECT_EQ (presets[0].name, "UPPER");
    EXPECT_EQ (presets[1].uuid, "g-1");
}

TEST_F (ResourceFixture, AnUnusableManifestIsNoError)
{
    // Text that isn't JSON, a lone object instead of an array, and an array of non-objects are
    // each ignored. The preset then falls back as if it had no manifest.
    for (const char* manifest : { "not json at all", R"({ "name": "Solo", "uuid": "x" })", "[1, \"two\", null]" })
    {
        clear();
        add ("manifest.json", manifest);
        add ("Solo.preset", bare);

        const auto presets = build();
        ASSERT_EQ (presets.size(), 1u) << manifest;
        EXPECT_EQ (presets[0].uuid, "factory:Solo") << manifest;
    }

    // A set with no manifest resource at all still yields the file's preset.
    clear();
    add ("Solo.preset", bare);
    ASSERT_EQ (build().size(), 1u);
}

//==============================================================================
// Init is the layout's defaults, Start the same with the three macros set up; both pass through
// the state migration, which keeps their retired ids as foreign children.
class StartAndInit : public ::testing::Test
{
protected:
    // Declared before processor, so it is constructed first and destroyed last.
    korva::test::ScopedUserDataFolder userData;
    KorvaLabAudioProcessor processor;

    // Reads the parameter's current plain value from the value tree's atomic.
    float plain (const juce::String& id) const { return processor.parameters.getRawParameterValue (id)->load(); }

    // Each defined parameter must equal its listed override, or else its default snapped to the
    // legal range. The tolerance is relative with a floor of 1: it is 0.2 for 20000 and 1e-5 for
    // 0.1.
    void expectDefaultsExcept (const std::map<juce::String, float>& expected) const
    {
        for (const auto& definition : korva::parameterDefinitions())
        {
            const auto it = expected.find (definition.id);
            const auto want = it != expected.end() ? it->second : definition.range.snapToLegalValue (definition.defaultValue);
            EXPECT_NEAR (plain (definition.id), want, 1.0e-5f * juce::jmax (1.0f, std::abs (want))) << definition.id;
        }
        // A uiMeta child is left out of the count, so the remaining children must number 213.
        EXPECT_EQ (processor.parameters.state.getNumChildren() - (processor.parameters.state.getChildWithName ("uiMeta").isValid() ? 1 : 0),
                   213);
        EXPECT_EQ ((int) processor.parameters.state["schemaVersion"], 2);
    }
};

TEST_F (StartAndInit, StartHoldsItsValuesAfterMigration)
{
    // Loads by uuid and returns whether it succeeded. ASSERT stops the test before any parameter
    // checks on a failed load.
    ASSERT_TRUE (processor.presetManager->loadFactoryPresetSync ("factory-start-0001"));
    expectDefaultsExcept ({ { "filterType", 2.0f }, { "cutoff", 20000.0f }, { "resonance", 0.1f }, { "amount", 0.0f },
                            { "macro1", 0.715f }, { "macro1ToAmount", 1.0f }, { "macro2ToCutoff", -1.0f },
                            { "macro3ToReso", 1.0f } });
    // These are the names from Start's uiMeta, "Noise/CUTOFF/RESO" in the shipped table.
    EXPECT_EQ (processor.getMacroName (0), "Noise");
    EXPECT_EQ (processor.getMacroName (1), "CUTOFF");
    EXPECT_EQ (processor.getMacroName (2), "RESO");
}

TEST_F (StartAndInit, InitIsTheLayoutsDefaults)
{
    ASSERT_TRUE (processor.presetManager->loadFactoryPresetSync ("factory-init-0001"));
    expectDefaultsExcept ({});
    // Init's file has no uiMeta, so none is left in the state and the first macro name is "M1".
    EXPECT_FALSE (processor.parameters.state.getChildWithName ("uiMeta").isValid());
    EXPECT_EQ (processor.getMacroName (0), "M1");
}
} // namespace
