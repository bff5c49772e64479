// A project or a preset file can hold anything. The plug-in keeps of it what it knows: the values of
// its parameters and of a bounded number of others, the macro names, the schema version, and a
// preset's metadata up to bounds above the page's own. So every later save, copy and write is small
// and quick and reads back, whatever came in.
#include "PresetTestSupport.h"
#include "support/InputCost.h"
#include "support/OutsideDocuments.h"

#include "presets/FactoryPresets.h"
#include "presets/KeptState.h"
#include "presets/PatchRandomizer.h"
#include "presets/TextDecoding.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"

using namespace korva;
using korva::test::deliverPostedMessages;
using korva::test::ScopedUserDataFolder;
using korva::test::writeText;
using outsidedocs::chunkOfText;
using outsidedocs::newInputEveryRun;
using outsidedocs::repeated;

namespace
{
juce::String manyAttributes (int n)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < n; ++i)
        out << " a" << i << "=\"" << i << "\"";
    return out.toUTF8();
}

const juce::String mixParam = R"(<PARAM id="mix" value="0.25"/>)";

// A state nested `depth` levels below its root, with `leaves` elements at the bottom.
juce::String nestedState (int depth, int leaves)
{
    return "<PARAMS>" + mixParam + repeated ("<a>", depth) + repeated ("<b/>", leaves) + repeated ("</a>", depth) + "</PARAMS>";
}

juce::String keptText (const juce::String& document)
{
    const auto xml = juce::parseXML (document);
    return PresetFile::stateTreeFrom (*xml, "PARAMS").createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::MemoryBlock savedState (KorvaLabAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (KorvaLabAudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

float plain (KorvaLabAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
} // namespace

//==============================================================================
TEST (KeptState, KeepsWhatThePluginKnowsAndLeavesTheRestBehind)
{
    const auto same = juce::String();
    const auto longNumber = [] (const char* digits) { return juce::String (digits).paddedLeft ('0', 70); };
    const struct
    {
        const char* what;
        juce::String document, kept;
    } cases[] {
        { "the plug-in's own state, a parameter of another version and one without a value",
          R"(<PARAMS schemaVersion="2"><PARAM id="mix" value="0.25"/><PARAM id="retired" value="3.0"/><PARAM id="cutoff"/><uiMeta macroName2="Grit"/></PARAMS>)",
          same },
        { "an old state", R"(<PARAMS><PARAM id="lfoDepth" value="0.6"/><PARAM id="lfoSyncDiv" value="2"/></PARAMS>)", same },
        { "an empty name child", R"(<PARAMS><PARAM id="mix" value="1.0"/><uiMeta/></PARAMS>)", same },
        { "other attributes, elements and text",
          R"(<PARAMS other="1" schemaVersion="1"><PARAM value="0.25" note="x" id="mix"><inner/></PARAM>text<extra id="mix" value="0.9"/><!-- c --></PARAMS>)",
          R"(<PARAMS schemaVersion="1"><PARAM id="mix" value="0.25"/></PARAMS>)" },
        { "a root in other letter case, and children so spelt", R"(<params><param id="mix" value="0.5"/><UIMETA macroName1="x"/></params>)", "<PARAMS/>" },
        // The parameter tree sets each parameter from the last child with its id.
        { "an id given twice: the last",
          R"(<PARAMS><PARAM id="mix" value="0.1"/><PARAM id="cutoff" value="500.0"/><PARAM id="mix" value="0.7"/></PARAMS>)",
          R"(<PARAMS><PARAM id="cutoff" value="500.0"/><PARAM id="mix" value="0.7"/></PARAMS>)" },
        { "parameters without an id", R"(<PARAMS><PARAM value="1.0"/><PARAM id="" value="1.0"/></PARAMS>)", "<PARAMS/>" },
        { "texts longer than a number of the plug-in's: the number they read as",
          "<PARAMS schemaVersion=\"" + longNumber ("1") + "\"><PARAM id=\"mix\" value=\"" + longNumber ("0.25") + "\"/></PARAMS>",
          R"(<PARAMS schemaVersion="1"><PARAM id="mix" value="0.25"/></PARAMS>)" },
        { "names as a rename stores them, in the first name child only",
          R"(<PARAMS><uiMeta other="x" macroName3="  Wide  " macroName2="M2" macroName1="   "><m/></uiMeta><uiMeta macroName1="Second"/></PARAMS>)",
          R"(<PARAMS><uiMeta macroName3="Wide"/></PARAMS>)" },
        { "a name longer than a rename stores",
          R"(<PARAMS><uiMeta macroName1="ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"/></PARAMS>)",
          R"(<PARAMS><uiMeta macroName1="ABCDEFGHIJKLMNOPQRSTUVWX"/></PARAMS>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (keptText (c.document), c.kept.isEmpty() ? c.document : c.kept);
    }
}

TEST (KeptState, KeepsEveryParameterAndABoundedNumberOfOthers)
{
    const auto longestId = repeated ("n", KeptState::longestForeignId);
    juce::MemoryOutputStream document;
    document << "<PARAMS><PARAM id=\"" << longestId << "\" value=\"1\"/>"
             << "<PARAM id=\"" << longestId << "x\" value=\"1\"/>";
    for (int i = 0; i < 100; ++i)
        document << "<PARAM id=\"newer" << i << "\" value=\"" << i << "\"/>";
    for (const auto& definition : parameterDefinitions())
        document << "<PARAM id=\"" << definition.id << "\" value=\"0\"/>";
    document << "</PARAMS>";

    const auto kept = PresetFile::stateTreeFrom (*juce::parseXML (document.toString()), "PARAMS");
    ASSERT_EQ (kept.getNumChildren(), KeptState::mostForeignParameters + numParameters);
    EXPECT_EQ (kept.getChild (0)["id"].toString(), longestId);
    EXPECT_EQ (kept.getChild (KeptState::mostForeignParameters - 1)["id"].toString(),
               "newer" + juce::String (KeptState::mostForeignParameters - 2));
    EXPECT_EQ (kept.getChild (KeptState::mostForeignParameters)["id"].toString(), parameterDefinitions().front().id);
}

// The shipped presets stand for every state the plug-in wrote: each is kept whole, exactly as the
// framework reads it.
TEST (KeptState, FactoryPresetsAreKeptWhole)
{
    const auto& set = embeddedFactoryResources();
    size_t checked = 0;
    for (int i = 0; i < set.numResources; ++i)
    {
        int numBytes = 0;
        const auto* data = set.getNamedResource (set.resourceNames[i], numBytes);
        const auto document = juce::parseXML (juce::String::fromUTF8 (data, numBytes));
        const auto* state = document != nullptr ? document->getChildByName ("PARAMS") : nullptr;
        if (state == nullptr)
            continue;

        SCOPED_TRACE (set.originalFileNames[i]);
        EXPECT_EQ (PresetFile::stateTreeFrom (*state, "PARAMS").toXmlString(), juce::ValueTree::fromXml (*state).toXmlString());
        ++checked;
    }
    EXPECT_EQ (checked, buildFactoryPresetList().size());
}

//==============================================================================
class KeptProjectState : public ::testing::Test
{
protected:
    ScopedUserDataFolder userData;
};

// What a project held but the plug-in does not know grew the next save past what a restore reads
// (each quote written as &quot;, each CJK character as a character reference of eight bytes), and
// the project reopened with the default state; the rest was saved whole at every save.
TEST_F (KeptProjectState, EveryShapeReopensWithItsValuesFromASmallChunk)
{
    const struct
    {
        const char* what;
        juce::String document;
    } shapes[] {
        { "one attribute of 700,000 quotes", "<PARAMS note='" + repeated ("\"", 700000) + "'>" + mixParam + "</PARAMS>" },
        { "530,000 CJK characters", "<PARAMS note=\"" + repeated (juce::String::charToString (0x4e2d), 530000) + "\">" + mixParam + "</PARAMS>" },
        { "nested 250 deep", nestedState (250, 10000) },
        { "an element of 5,000 more attributes", "<PARAMS><PARAM id=\"mix\" value=\"0.25\"" + manyAttributes (5000) + "/></PARAMS>" },
    };

    KorvaLabAudioProcessor usual;
    const auto usualSize = savedState (usual).getSize();

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        KorvaLabAudioProcessor restored;
        restore (restored, chunkOfText (shape.document));
        ASSERT_FLOAT_EQ (plain (restored, "mix"), 0.25f);

        const auto chunk = savedState (restored);
        EXPECT_LT (chunk.getSize(), 2 * usualSize);

        KorvaLabAudioProcessor reopened;
        restore (reopened, chunk);
        EXPECT_FLOAT_EQ (plain (reopened, "mix"), 0.25f);
    }
}

// A schema-1 state with an amount for LFO 2 but none for LFO 1 gets a second LFO 2 amount from the
// migration. The parameter takes the last; so does every reopening of the project saved after it.
TEST_F (KeptProjectState, AStateTheMigrationLeftTwoOfAnIdInReopensWithItsValues)
{
    KorvaLabAudioProcessor restored;
    restore (restored, chunkOfText (R"(<PARAMS schemaVersion="1"><PARAM id="lfo2ToAmount" value="0.3"/><PARAM id="lfo2Depth" value="0.6"/></PARAMS>)"));
    const auto amount = plain (restored, "lfo2ToAmount");
    const auto chunk = savedState (restored);

    KorvaLabAudioProcessor reopened;
    restore (reopened, chunk);
    EXPECT_FLOAT_EQ (plain (reopened, "lfo2ToAmount"), amount);
    EXPECT_FLOAT_EQ (plain (reopened, "lfo2Depth"), 1.0f);
}

// Each save wrote every attribute the restore had kept, looking through those written before it for
// each one; and every copy and replacement of a deep tree told each node about each level above it.
TEST_F (KeptProjectState, SavesAndEditsAfterARestoreCostInStepWithTheState)
{
    std::vector<std::unique_ptr<KorvaLabAudioProcessor>> processors;
    const auto restoredProcessor = [&] (const juce::String& document) -> KorvaLabAudioProcessor&
    {
        auto& p = *processors.emplace_back (std::make_unique<KorvaLabAudioProcessor>());
        restore (p, chunkOfText (document));
        return p;
    };

    const auto saving = [&] (int n)
    {
        auto& p = restoredProcessor ("<PARAMS><PARAM id=\"mix\" value=\"0.25\"" + manyAttributes (n) + "/></PARAMS>");
        return std::function<void()> ([&p] { savedState (p); });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (saving, 1000), inputcost::linearGrowthLimit);

    // Nested n deep with 40 n leaves: a roll, its undo and a save.
    const auto editing = [&] (int n)
    {
        auto& p = restoredProcessor (nestedState (n, 40 * n));
        return std::function<void()> ([&p]
        {
            p.patchRandomizer->roll();
            p.patchRandomizer->undo();
            savedState (p);
        });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (editing, 30), inputcost::linearGrowthLimit);
    deliverPostedMessages();
}

//==============================================================================
class KeptPresetState : public ::testing::Test
{
protected:
    ScopedUserDataFolder userData;   // first: the processor's preset manager looks there
    KorvaLabAudioProcessor processor;

    PresetManager& presets() { return *processor.presetManager; }
    juce::File presetFile (const juce::String& name) const { return userData.presetsFolder().getChildFile (name + ".preset"); }

    void writePreset (const juce::String& name, const juce::String& uuid, const juce::String& state)
    {
        writeText (presetFile (name), "<KorvaPreset format=\"1\" uuid=\"" + uuid + "\" name=\"" + name + "\">" + state + "</KorvaPreset>");
    }

    void TearDown() override { deliverPostedMessages(); }
};

// SAVE wrote a preset nested 250 deep as 10 MB, by the framework's layout's indentation, and SAVE
// AS of a large state 5 MB: files the list then refused.
TEST_F (KeptPresetState, PresetsWrittenAfterLoadingAnyStateAreSmallListedAndLoad)
{
    const struct
    {
        const char* what;
        juce::String state;
    } shapes[] {
        { "a large state", "<PARAMS note='" + repeated ("\"", 100000) + "'>" + mixParam + "</PARAMS>" },
        { "a state nested 250 deep", nestedState (250, 2000) },
        { "an element of many attributes", "<PARAMS><PARAM id=\"mix\" value=\"0.25\"" + manyAttributes (5000) + "/></PARAMS>" },
    };

    ASSERT_TRUE (presets().savePreset ("Usual", {}, {}, {}).wasOk());
    const auto usualSize = presetFile ("Usual").getSize();

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        userData.presetsFolder().deleteRecursively();
        writePreset ("Source", "source", shape.state);
        writePreset ("Moving", "moving", shape.state);
        writePreset ("Other", "other", "<PARAMS><PARAM id=\"mix\" value=\"0.9\"/></PARAMS>");
        presets().rebuildPresetList();
        ASSERT_TRUE (presets().loadPreset ("source"));
        deliverPostedMessages();

        const auto expectSmallListedAndLoading = [&] (const char* operation, const juce::String& name, const juce::String& key)
        {
            SCOPED_TRACE (operation);
            EXPECT_LT (presetFile (name).getSize(), 2 * usualSize);
            presets().rebuildPresetList();
            processor.parameters.getParameter ("mix")->setValueNotifyingHost (1.0f);
            ASSERT_TRUE (presets().loadPreset (key));
            deliverPostedMessages();
            EXPECT_FLOAT_EQ (plain (processor, "mix"), 0.25f);
        };

        ASSERT_TRUE (presets().savePreset ("Source", {}, {}, {}, "source").wasOk());
        expectSmallListedAndLoading ("SAVE", "Source", "source");

        ASSERT_TRUE (presets().savePreset ("Copy", {}, {}, {}).wasOk());
        expectSmallListedAndLoading ("SAVE AS", "Copy", presets().getCurrentKey());

        ASSERT_TRUE (presets().savePreset ("Other", {}, {}, {}, "other").wasOk());
        expectSmallListedAndLoading ("REPLACE", "Other", "other");

        ASSERT_TRUE (presets().renamePreset ("moving", "Moved"));
        expectSmallListedAndLoading ("rename", "Moved", "moving");
    }
}

// The layout indents each element by its depth and each wrapped attribute line by the length of its
// element's name: SAVE AS after restoring a state nested n deep, or an element named by n characters
// with n attributes, wrote about n squared bytes.
TEST_F (KeptPresetState, APresetSavedAfterAnyRestoreGrowsNoFasterThanTheState)
{
    const struct
    {
        const char* what;
        std::function<juce::String (int)> state;
        int n;
    } shapes[] {
        { "nested n deep, 40 n leaves", [] (int n) { return nestedState (n, 40 * n); }, 30 },
        { "an element of a long name and many attributes",
          [] (int n) { return "<PARAMS>" + mixParam + "<e" + repeated ("x", n) + manyAttributes (n) + "/></PARAMS>"; }, 500 },
    };

    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        const auto sizeSavedAfterRestoring = [&] (int n)
        {
            restore (processor, chunkOfText (shape.state (n)));
            const auto name = "Grown " + juce::String (n);
            EXPECT_TRUE (presets().savePreset (name, {}, {}, {}).wasOk());
            return (double) presetFile (name).getSize();
        };

        const auto small = sizeSavedAfterRestoring (shape.n);
        EXPECT_LT (sizeSavedAfterRestoring (inputcost::growthFactor * shape.n) / small, inputcost::linearGrowthLimit);
    }
}

// The most the plug-in holds: every parameter with a value text of the longest kept, the most
// parameters of other versions with the longest ids, three names of the longest, all of the character
// the writers spell out longest (U+10FFFD as &#1114109;, ten bytes). Saved, it reads back as it was,
// far inside what a reader takes; so does a preset of it with every metadata text at its bound.
TEST_F (KeptPresetState, TheLargestStateAndPresetReadBackAsTheyWereWritten)
{
    const auto widest = [] (int n) { return repeated (juce::String::charToString (0x10fffd), n); };

    juce::MemoryOutputStream document;
    document << "<PARAMS schemaVersion=\"2\">";
    for (const auto& definition : parameterDefinitions())
        document << "<PARAM id=\"" << definition.id << "\" value=\"" << widest (KeptState::longestValueText) << "\"/>";
    for (int i = 0; i < KeptState::mostForeignParameters; ++i)
        document << "<PARAM id=\"" << widest (KeptState::longestForeignId - 2) << juce::String (i).paddedLeft ('0', 2)
                 << "\" value=\"" << widest (KeptState::longestValueText) << "\"/>";
    document << "<uiMeta";
    for (int i = 1; i <= 3; ++i)
        document << " macroName" << i << "=\"" << widest (KeptState::longestMacroName) << "\"";
    document << "/></PARAMS>";

    restore (processor, chunkOfText (document.toString()));
    const auto chunk = savedState (processor);
    EXPECT_LT (chunk.getSize(), largestOutsideDocument / 8);

    KorvaLabAudioProcessor reopened;
    restore (reopened, chunk);
    EXPECT_EQ (savedState (reopened), chunk);
    EXPECT_EQ (reopened.parameters.state.getNumChildren(), numParameters + KeptState::mostForeignParameters + 1);
    EXPECT_EQ (reopened.getMacroName (2), widest (KeptState::longestMacroName));

    PresetMetadata m;
    m.uuid = widest (PresetFile::longestUuid);
    m.name = widest (PresetFile::longestName);
    m.category = widest (PresetFile::longestName);
    for (int i = 0; i < PresetFile::longestTagsText / 3; ++i)
        m.tags.add (widest (2));
    m.tags.add (widest (1));
    m.author = widest (PresetFile::longestName);
    m.description = widest (PresetFile::longestDescription);
    m.plugin = m.pluginName = m.pluginVersion = m.created = widest (PresetFile::longestPluginText);
    ASSERT_EQ (PresetFile::joinTags (m.tags).length(), PresetFile::longestTagsText);

    const auto file = userData.getRoot().getChildFile ("Largest.preset");
    ASSERT_TRUE (PresetFile::writePresetXml (*PresetFile::createPresetXml (m, reopened.parameters.copyState().createXml()), file));
    EXPECT_LT (file.getSize(), (juce::int64) largestOutsideDocument / 8);

    const auto read = PresetFile::readPresetFile (file, "PARAMS");
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (read->state.isEquivalentTo (reopened.parameters.copyState()));
    const auto& r = read->metadata;
    using Texts = std::vector<juce::String>;
    EXPECT_EQ ((Texts { r.uuid, r.name, r.category, r.author, r.description, r.plugin, r.pluginName, r.pluginVersion, r.created }),
               (Texts { m.uuid, m.name, m.category, m.author, m.description, m.plugin, m.pluginName, m.pluginVersion, m.created }));
    EXPECT_EQ (r.tags, m.tags);
}

//==============================================================================
class KeptUserPresets : public korva::test::PresetManagerTest
{
protected:
    const juce::String huge = repeated ("x", 100000);

    static juce::String manyTags (int n)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < n; ++i)
            out << (i > 0 ? "," : "") << "tag" << i;
        return out.toString();
    }
};

// 80,000 tags, some 550 KB, took the page's preset browser 18 seconds to open and each redraw 8.
TEST_F (KeptUserPresets, TextsOfAFileAreBoundedBeforeTheListAndThePageSeeThem)
{
    writeText (presetFile ("Big.preset"), "<KorvaPreset format=\"1\" uuid=\"" + huge + "\" name=\"" + huge + "\" category=\"" + huge
                                              + "\" tags=\"" + manyTags (80000) + "\" author=\"" + huge + "\" description=\"" + huge
                                              + "\"><PARAMS/></KorvaPreset>");
    makeManager();

    const auto sent = manager->getPresetStateJson()["presets"];
    ASSERT_EQ (sent.size(), 1);
    const auto& preset = sent[0];
    EXPECT_EQ (preset["uuid"].toString().length(), PresetFile::longestUuid);
    EXPECT_EQ (preset["name"].toString().length(), PresetFile::longestName);
    EXPECT_EQ (preset["category"].toString().length(), PresetFile::longestName);
    EXPECT_EQ (preset["author"].toString().length(), PresetFile::longestName);
    EXPECT_EQ (preset["description"].toString().length(), PresetFile::longestDescription);

    juce::StringArray tags;
    for (const auto& tag : *preset["tags"].getArray())
        tags.add (tag.toString());
    EXPECT_EQ (tags, PresetFile::parseTagList (manyTags (80000).substring (0, PresetFile::longestTagsText)));

    EXPECT_TRUE (manager->loadPreset (preset["uuid"].toString()));
}

// Nothing the page's own fields take is cut; what is longer is cut as a file's texts are.
TEST_F (KeptUserPresets, WhatASaveTakesIsBoundedTheSameWay)
{
    makeManager();
    const auto pageName = repeated ("n", 128);
    const auto pageCategory = repeated ("c", 64);
    const auto pageTags = PresetFile::parseTagList (manyTags (40).substring (0, 256));
    const auto pageDescription = repeated ("d", 512);
    ASSERT_TRUE (manager->savePreset (pageName, pageCategory, pageTags, pageDescription).wasOk());
    const auto fromPage = PresetFile::readPresetFile (presetFile (pageName + ".preset"), "PARAMS");
    ASSERT_TRUE (fromPage.has_value());
    EXPECT_EQ (fromPage->metadata.name, pageName);
    EXPECT_EQ (fromPage->metadata.category, pageCategory);
    EXPECT_EQ (fromPage->metadata.tags, pageTags);
    EXPECT_EQ (fromPage->metadata.description, pageDescription);

    ASSERT_TRUE (manager->savePreset ("Long", huge, PresetFile::parseTagList (manyTags (80000)), huge).wasOk());
    const auto file = presetFile ("Long.preset");
    EXPECT_LT (file.getSize(), 16 * 1024);
    const auto saved = PresetFile::readPresetFile (file, "PARAMS");
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->metadata.category.length(), PresetFile::longestName);
    EXPECT_EQ (saved->metadata.description.length(), PresetFile::longestDescription);
    EXPECT_LE (PresetFile::joinTags (saved->metadata.tags).length(), PresetFile::longestTagsText);
}

// A preset keyed by its path carries that key as its uuid once renamed: however long the path, the
// key, and the favourite mark with it, survive.
TEST_F (KeptUserPresets, APresetKeyedByALongPathKeepsItsKeyAndMarkWhenRenamed)
{
    const auto folder = "Drums/" + repeated ("Long folder name ", 8).trim() + "/" + repeated ("Sub ", 30).trim();
    writeText (presetFile (folder + "/Old.preset"), korva::test::wrappedPreset ("", "Old", ""));
    makeManager();

    const auto key = "user:" + folder.replace ("/", "\\") + "\\Old.preset";
    ASSERT_GT (key.length(), 250);
    manager->setFavourite (key, true);
    ASSERT_TRUE (manager->renamePreset (key, "New"));

    makeManager();   // another instance, reading the renamed file afresh
    const auto& list = manager->getPresetList();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list.front().key, key);
    EXPECT_EQ (list.front().name, "New");
    EXPECT_TRUE (list.front().favourite);
}

// The first list rewrites an old bare preset in the current form, each attribute it kept written
// after looking through those written before it; loading then reads the rewritten file.
TEST_F (KeptUserPresets, TheFirstListAndLoadOfAnOldPresetCostInStepWithIt)
{
    int folders = 0;
    const auto listingAndLoading = [&] (int n)
    {
        return newInputEveryRun<juce::String> ([&folders, n]
        {
            const auto product = "Old " + juce::String (folders++);
            writeText (PresetManager::getPresetsFolder ("KORVA", product).getChildFile ("Old.preset"),
                       "<PARAMS schemaVersion=\"1\"" + manyAttributes (n) + ">" + mixParam + "</PARAMS>");
            return product;
        },
        [this] (const juce::String& product)
        {
            PresetManager firstStart (processor.parameters, "KORVA", product, "Ktvl", "1.1.0", {});
            ASSERT_EQ (firstStart.getPresetList().size(), 1u);
            EXPECT_TRUE (firstStart.loadPreset (firstStart.getPresetList().front().key));
        });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (listingAndLoading, 2000), inputcost::linearGrowthLimit);
}
