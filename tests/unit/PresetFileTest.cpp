/*
 * Unit tests, run under GoogleTest, for the preset file layer: PresetFile parsing, reading,
 * writing, naming, tag lists and folder search, plus replaceFileAtomically and FavouritesFile.
 * Each test builds its input in memory or in a scratch folder from ScopedUserDataFolder, calls the
 * static functions directly, and checks the results against fixed expectations or against the
 * framework's own XML parser and recursive file search. Two tests measure cost rather than output:
 * one times parseTagList across input sizes through inputcost, the other counts allocations
 * between rtcheck::arm and rtcheck::disarm, which must bracket the measured call in that order.
 */
#include "PresetTestSupport.h"

#include "presets/AtomicFile.h"
#include "presets/FavouritesFile.h"
#include "presets/PresetFile.h"
#include "support/InputCost.h"
#include "support/RealtimeCheck.h"

#include <regex>

using namespace korva;
using korva::test::ScopedUserDataFolder;
using korva::test::bytesFromHex;
using korva::test::writeText;

namespace
{
// One XML document and what parsePresetXml should make of it: whether a preset comes back, whether
// it is marked legacy, and the value attribute of the first child of the state tree it finds.
struct ParseCase
{
    const char* label;
    const char* xml;
    bool readable;
    bool legacy;
    const char* firstParamValue;
};

// Together the cases expect that the root tag is not checked, that the state element is matched by
// tag regardless of letter case, that only direct children of the root are searched, that the
// first match wins, and that a bare state element is the only legacy form.
const ParseCase parseCases[] {
    { "wrapped", R"(<KorvaPreset format="1" name="N"><PARAMS><PARAM id="gain" value="0.25"/></PARAMS></KorvaPreset>)", true, false, "0.25" },
    { "any root with a state child", R"(<Other name="N"><PARAMS><PARAM id="gain" value="0.3"/></PARAMS></Other>)", true, false, "0.3" },
    { "bare state in other letter case", R"(<params><PARAM id="gain" value="0.4"/></params>)", true, true, "0.4" },
    { "two state children: the first wins", R"(<KorvaPreset><PARAMS><PARAM id="gain" value="0.1"/></PARAMS><PARAMS><PARAM id="gain" value="0.9"/></PARAMS></KorvaPreset>)", true, false, "0.1" },
    { "state child in other letter case", R"(<KorvaPreset><Params><PARAM id="gain" value="0.2"/></Params></KorvaPreset>)", true, false, "0.2" },
    { "no state anywhere", R"(<KorvaPreset name="N"><Other/></KorvaPreset>)", false, false, "" },
    { "state only as a grandchild", R"(<KorvaPreset><Wrap><PARAMS/></Wrap></KorvaPreset>)", false, false, "" },
    { "repeated attributes: the first wins at every level",
      R"(<KorvaPreset><PARAMS v="1" v="2"><PARAM id="gain" value="0.6" value="0.0"/><uiMeta><m a="x" a="y"/></uiMeta></PARAMS></KorvaPreset>)",
      true, false, "0.6" },
};
} // namespace

TEST (PresetFile, ReadsWrappedAndBareDocumentsAndRejectsOthers)
{
    for (const auto& c : parseCases)
    {
        SCOPED_TRACE (c.label);
        const auto root = juce::parseXML (c.xml);
        // ASSERT returns from the whole test, so a document the framework cannot parse stops the
        // loop at that case.
        ASSERT_NE (root, nullptr);

        // "PARAMS" is the tag the state element must carry; the cases with other letter case show
        // the match ignores case.
        const auto preset = PresetFile::parsePresetXml (*root, "PARAMS");
        ASSERT_EQ (preset.has_value(), c.readable);
        if (! c.readable)
            continue;

        EXPECT_EQ (preset->isLegacy, c.legacy);
        // For the case with two state children this reads 0.1 and not 0.9, which is how the test
        // shows that the first child is the one taken.
        EXPECT_EQ (preset->state.getChild (0)["value"].toString(), juce::String (c.firstParamValue));

        // What was read is what a later save writes, so a preset does not change by being renamed.
        EXPECT_TRUE (PresetFile::stateTreeFrom (*preset->state.createXml(), "PARAMS").isEquivalentTo (preset->state));

        // A bare state element has no wrapper to hold a name, so parsing alone leaves the name
        // empty; readPresetFile in the next test fills it from the file name.
        if (c.legacy)
        {
            EXPECT_TRUE (preset->metadata.name.isEmpty());
        }
    }
}

TEST (PresetFile, FileWithoutNameIsNamedAfterTheFileAndJunkGivesNothing)
{
    ScopedUserDataFolder folder;
    const auto dir = folder.getRoot();

    // The bytes of each file exactly as given.
    struct Case { const char* fileName; std::string bytes; bool readable; const char* name; };
    // Names are expected from the file name without its extension ("My Kit.preset" gives "My Kit",
    // "Kit" stays "Kit") unless the document has a name attribute, which wins.
    const Case cases[] {
        { "My Kit.preset", "<KorvaPreset><PARAMS/></KorvaPreset>", true, "My Kit" },
        { "Kit", "<KorvaPreset><PARAMS/></KorvaPreset>", true, "Kit" },
        { "Named.preset", "<KorvaPreset name=\"Other\"><PARAMS/></KorvaPreset>", true, "Other" },
        { "Bare.preset", "<PARAMS/>", true, "Bare" },
        { "Marked.preset", "\xEF\xBB\xBF<KorvaPreset name=\"\xC3\xBC\"><PARAMS/></KorvaPreset>", true, "\xC3\xBC" },
        { "NotXml.preset", "this is not xml at all <<<", false, "" },
        { "Empty.preset", "", false, "" },
        { "Binary.preset", juce::String::repeatedString (juce::String::charToString (0xfffd), 50).toStdString(), false, "" },
        { "Instruction.preset", "<o><?\?>S", false, "" },                  // froze the host at start-up
        { "CutUtf8.preset", "<o>\xFF", false, "" },                      // read past the end
        { "BadUtf8Inside.preset", "<KorvaPreset name=\"\xC3\"><PARAMS/></KorvaPreset>", false, "" },
        { "LeadBytes.preset", bytesFromHex ("3c3feeeeeeeeeeeeee2220ee3d3f3e"), false, "" },   // read past the end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = dir.getChildFile (c.fileName);
        // replaceWithData writes the bytes untouched, so the invalid UTF-8 cases reach the reader
        // as they are and are not re-encoded on the way.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        const auto preset = PresetFile::readPresetFile (file, "PARAMS");
        ASSERT_EQ (preset.has_value(), c.readable);
        if (c.readable)
        {
            // The expected name is a UTF-8 byte literal, so it is decoded with fromUTF8 before
            // comparing.
            EXPECT_EQ (preset->metadata.name, juce::String::fromUTF8 (c.name));
        }
    }

    // A missing file and a directory with a preset extension both give an empty result rather than
    // a preset.
    EXPECT_FALSE (PresetFile::readPresetFile (dir.getChildFile ("Missing.preset"), "PARAMS").has_value());

    dir.getChildFile ("Folder.preset").createDirectory();
    EXPECT_FALSE (PresetFile::readPresetFile (dir.getChildFile ("Folder.preset"), "PARAMS").has_value());
}

TEST (PresetFile, FrameworkXmlParserEndsOnInstructionsInTextAndCutUtf8)
{
    // Straight to the framework's parser, past the plug-in's own UTF-8 check.
    EXPECT_EQ (juce::parseXML ("<o><?\?>S"), nullptr);
    EXPECT_EQ (juce::parseXML ("<PARAMS><?\?>S"), nullptr);
    const auto withInstruction = juce::parseXML ("<o>a<?pi x?>b</o>");
    ASSERT_NE (withInstruction, nullptr);
    // A processing instruction inside text is dropped, so "a<?pi x?>b" keeps only "ab".
    EXPECT_EQ (withInstruction->getAllSubText(), "ab");

    const char cut[] = "<a\xEB";
    // The cut byte sequence goes straight into CharPointer_UTF8, with no validation in front of
    // it.
    EXPECT_EQ (juce::parseXML (juce::String (juce::CharPointer_UTF8 (cut))), nullptr);
    // Lead bytes followed by more lead bytes: the parser's own check must not let them through.
    const auto leadBytes = bytesFromHex ("3c3feeeeeeeeeeeeee2220ee3d3f3e");
    EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 (leadBytes.data(), (int) leadBytes.size())), nullptr);

    ScopedUserDataFolder folder;
    const auto file = folder.getRoot().getChildFile ("cut.xml");
    ASSERT_TRUE (file.replaceWithData ("<o>\xFF", 4));
    // Parsing from a file takes the same path and gives nothing for the same cut sequence.
    EXPECT_EQ (juce::XmlDocument::parse (file), nullptr);
}

TEST (PresetFile, TagListsAreSplitTrimmedAndJoinedWithoutBlanks)
{
    // Items are split on commas and trimmed, and empty items are dropped; spaces inside an item
    // such as "deep bass" are kept, and tab, CR and LF count as surrounding space.
    EXPECT_EQ (PresetFile::parseTagList (" warm , ,dark"), juce::StringArray ({ "warm", "dark" }));
    EXPECT_EQ (PresetFile::parseTagList ("a, b,,c "), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_TRUE (PresetFile::parseTagList ("").isEmpty());
    EXPECT_TRUE (PresetFile::parseTagList (" , ,\t,").isEmpty());
    EXPECT_EQ (PresetFile::parseTagList (",deep bass,\r\n dark\t,solo"), juce::StringArray ({ "deep bass", "dark", "solo" }));
    // joinTags trims each tag, leaves out blank ones and joins the rest with a bare comma.
    EXPECT_EQ (PresetFile::joinTags ({ " warm", "", "  ", "dark " }), "warm,dark");
}

// A file's tags attribute can hold anything: reading it costs in step with its length, also when
// most of it is empty items ahead of the real ones.
TEST (PresetFile, TagListsAreReadInTimeLinearInTheirLength)
{
    // For n items the text is n copies of " ," followed by n copies of "a,", so its length is 4n
    // and it should give n tags; for n = 2 that is " , ,a,a," (8 characters, 2 tags), the trailing
    // comma adding no item.
    const auto emptiesThenTags = [] (int n)
    {
        return juce::String::repeatedString (" ,", n) + juce::String::repeatedString ("a,", n);
    };

    const auto growth = inputcost::growthFromNTo8N ([&] (int n)
    {
        // The text is built when the factory runs and is captured by value, so only the parse
        // itself runs inside the returned callable.
        return [text = emptiesThenTags (n)] { EXPECT_EQ (PresetFile::parseTagList (text).size(), text.length() / 4); };
    }, 20000);

    EXPECT_LT (growth, inputcost::linearGrowthLimit);
    EXPECT_EQ (PresetFile::parseTagList (emptiesThenTags (2)), juce::StringArray ({ "a", "a" }));
}

TEST (PresetFile, WrittenDocumentReadsBackWithSameMetadataAndState)
{
    ScopedUserDataFolder folder;
    const auto file = folder.getRoot().getChildFile ("Round.preset");

    PresetMetadata m;
    m.uuid = PresetFile::createUuidString();
    m.name = "Round";
    m.category = "Bass";
    m.tags = { "warm", "dark" };
    m.plugin = "Ktvl";
    m.pluginName = "Tarnovela";
    m.pluginVersion = "1.1.0";
    m.created = PresetFile::currentTimeString();

    // The state has a property, a PARAM child and a uiMeta child, so the round trip covers
    // properties as well as nested children.
    juce::ValueTree state { "PARAMS" };
    state.setProperty ("schemaVersion", 2, nullptr);
    state.appendChild (juce::ValueTree { "PARAM", { { "id", "gain" }, { "value", 0.75 } } }, nullptr);
    state.appendChild (juce::ValueTree { "uiMeta", { { "macroName1", "Noise" } } }, nullptr);

    // createPresetXml wraps the state XML in a root that carries the metadata; writePresetXml
    // writes that root to the file.
    ASSERT_TRUE (PresetFile::writePresetXml (*PresetFile::createPresetXml (m, state.createXml()), file));

    const auto preset = PresetFile::readPresetFile (file, "PARAMS");
    ASSERT_TRUE (preset.has_value());
    EXPECT_FALSE (preset->isLegacy);
    EXPECT_TRUE (preset->state.isEquivalentTo (state));

    const auto& r = preset->metadata;
    EXPECT_EQ (r.uuid, m.uuid);
    EXPECT_EQ (r.name, m.name);
    EXPECT_EQ (r.category, m.category);
    EXPECT_EQ (r.tags, m.tags);
    EXPECT_EQ (r.created, m.created);
    EXPECT_EQ (r.plugin, m.plugin);
    EXPECT_EQ (r.pluginVersion, m.pluginVersion);

    const auto text = file.loadFileAsString();
    // The file starts with the XML declaration, one blank line and then the wrapper root, all with
    // CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvaPreset"));
    // Once every CR LF pair is removed, no lone LF remains, so every line break in the file is CR
    // LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.contains ("description="));          // empty description is left out
    EXPECT_TRUE (text.contains ("author=\"\""));             // empty author is kept
}

TEST (PresetFile, AttributesComeInTheDocumentedOrder)
{
    PresetMetadata m;
    m.description = "text";
    // The state may be null; the description is set so that it shows up, since an empty
    // description is left out while an empty author is kept.
    const auto root = PresetFile::createPresetXml (m, nullptr);

    juce::StringArray names;
    for (int i = 0; i < root->getNumAttributes(); ++i)
        names.add (root->getAttributeName (i));

    // Every metadata attribute is listed and in this exact order, with format first and set to
    // "1".
    EXPECT_EQ (names.joinIntoString (" "),
               "format uuid name category tags author description plugin pluginName pluginVersion created");
    EXPECT_EQ (root->getStringAttribute ("format"), "1");
}

TEST (PresetFile, UuidAndTimeTextsHaveTheirFixedShapes)
{
    // Lower-case hex in 8-4-4-4-12 groups.
    const std::regex uuid ("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    // Date and time with milliseconds, then either Z or a signed hours:minutes offset.
    const std::regex time (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))");

    EXPECT_TRUE (std::regex_match (PresetFile::createUuidString().toStdString(), uuid));
    // Two calls in a row must give different texts.
    EXPECT_NE (PresetFile::createUuidString(), PresetFile::createUuidString());
    EXPECT_TRUE (std::regex_match (PresetFile::currentTimeString().toStdString(), time));
}

TEST (PresetFile, LegalNamesNeverHoldPathSeparators)
{
    // Surrounding space is trimmed, and slashes, backslashes, control characters and the other
    // listed symbols are removed, while dots and tilde are kept; "../" therefore becomes "..",
    // which holds no separator and cannot climb out of a folder.
    const std::pair<const char*, const char*> cases[] {
        { "  Kit  ", "Kit" },
        { "Drums/Kick", "DrumsKick" },
        { "..\\..\\evil", "....evil" },
        { "../../../etc/passwd", "......etcpasswd" },
        { "~", "~" },
        { "\"#@,;:<>*^|?\\/", "" },
        { "   ", "" },
        { "Bass\n\tLine", "BassLine" },
    };

    for (const auto& [typed, legal] : cases)
    {
        SCOPED_TRACE (typed);
        EXPECT_EQ (PresetFile::legalPresetName (typed), juce::String (legal));
    }
}

// A name pasted into the save dialog may be megabytes long; only as much as a file name can hold
// is ever read (this once took minutes on the message thread, freezing the host).
// Without links the search finds what the framework's recursive search finds, in its order: the
// order of equal names in the list and of the keys of copies follows it.
TEST (PresetFile, PresetSearchMatchesTheFrameworksSearchWithoutLinks)
{
    ScopedUserDataFolder folder;
    const auto root = folder.getRoot().getChildFile ("Tree");
    // The tree mixes hidden files and folders, an upper-case extension, a ".bak" suffix, a folder
    // whose name ends in ".preset", deep nesting, spaces in names and a folder with no presets.
    for (const auto* path : { "a.preset", ".hidden.preset", "b.PRESET", "c.preset.bak", "notes.txt", "z/deep/er/d.preset",
                              "z/e.preset", ".dot/f.preset", "dir.preset/g.preset", "m/n.preset", "m/o/p.preset",
                              "q r/s t.preset", "empty/.keep" })
        writeText (root.getChildFile (path), "x");

    const auto frameworks = root.findChildFiles (juce::File::findFiles, true, "*.preset", juce::File::FollowSymlinks::no);
    EXPECT_EQ (frameworks.size(), 9);
    // Equality of the arrays checks the order as well as the members.
    EXPECT_EQ (PresetFile::findPresetFiles (root), frameworks);
    // A file, or a path that does not exist, used as the root gives an empty list.
    EXPECT_TRUE (PresetFile::findPresetFiles (root.getChildFile ("a.preset")).isEmpty());
    EXPECT_TRUE (PresetFile::findPresetFiles (root.getChildFile ("missing")).isEmpty());
}

TEST (PresetFile, LongPastedNamesAreBoundedBeforeTheyAreCleaned)
{
    const auto many = [] (const char* text, int times) { return juce::String::repeatedString (text, times); };
    // 1 << 22 is 4,194,304 repeats; the first case keeps "Lead" plus 124 x's, 128 characters in
    // all.
    const std::pair<juce::String, juce::String> cases[] {
        { "Lead" + many ("x", 1 << 22), "Lead" + many ("x", 124) },         // cut to the framework's 128
        { many ("?", 200) + "Tail", "Tail" },                              // removed characters within the bound
        { many ("?", 1 << 22) + "Tail", "" },                              // ... and beyond it, never read
        { many (" ", 100) + "Pad" + many (" ", 1 << 20), "Pad" },
    };

    for (const auto& [typed, legal] : cases)
    {
        // Only the first 20 characters and the length go into the trace, not the multi-megabyte
        // text.
        SCOPED_TRACE (typed.substring (0, 20) + "... (" + juce::String (typed.length()) + " characters)");
        EXPECT_EQ (PresetFile::legalPresetName (typed), legal);
    }
}

//==============================================================================
TEST (PresetAtomicFile, ReplacesWholeAndLeavesNoTemporaryBehind)
{
    ScopedUserDataFolder folder;
    const auto file = folder.getRoot().getChildFile ("settings.txt");

    // Reads the raw bytes, so a byte-order mark or a changed line end would show in the
    // comparison.
    const auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes.toString();
    };

    ASSERT_TRUE (replaceFileAtomically (file, "first\nsecond"));
    // The second, shorter text must replace the first entirely, with no tail of the longer text
    // left behind.
    ASSERT_TRUE (replaceFileAtomically (file, "third"));
    EXPECT_EQ (bytesOf (file), "third");
    EXPECT_EQ (folder.getRoot().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    // Counting with and without hidden files both give one entry, so no temporary file is left,
    // whether hidden or not.
    EXPECT_EQ (folder.getRoot().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    ASSERT_TRUE (replaceFileAtomically (file, "a\nb\r\nc"));
    // The existing CR LF in the input is not doubled into CR CR LF.
    EXPECT_EQ (bytesOf (file), "a\r\nb\r\nc");   // every line end CR LF, no byte-order mark
}

TEST (PresetAtomicFile, LineEndsAreConvertedInOnePass)
{
    if (! rtcheck::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator takes the place of the allocation count";

    // A copy of the whole text per line made a settings value of many lines take minutes.
    ScopedUserDataFolder folder;
    const auto file = folder.getRoot().getChildFile ("lines.txt");
    // Arms the allocation count, writes, disarms and returns only the allocations made during the
    // write.
    const auto allocationsWriting = [&file] (const juce::String& text)
    {
        rtcheck::arm();
        const auto written = replaceFileAtomically (file, text);
        const auto counts = rtcheck::disarm();
        EXPECT_TRUE (written);
        return counts.allocations;
    };

    const auto oneLine = allocationsWriting ("x\n");
    const auto manyLines = allocationsWriting (juce::String::repeatedString ("x\n", 5000));
    // 5000 lines of "x" followed by CR LF are 3 bytes each, 15000 in all, which confirms every LF
    // was converted.
    EXPECT_EQ (file.getSize(), 15000);
    // Allocations for 5000 lines may be at most two more than for one line, so they must not grow
    // with the line count.
    EXPECT_LE (manyLines, oneLine + 2);
}

TEST (PresetAtomicFile, FailedWritesAreReportedAndKeepWhatWasThere)
{
    ScopedUserDataFolder folder;
    const auto root = folder.getRoot();

    const auto occupied = root.getChildFile ("occupied");
    occupied.getChildFile ("inside").createDirectory();
    // The target is a directory that has contents; the write is refused and the directory and its
    // contents stay.
    EXPECT_FALSE (replaceFileAtomically (occupied, "text"));
    EXPECT_TRUE (occupied.getChildFile ("inside").isDirectory());

    const auto parentIsAFile = root.getChildFile ("plain.txt");
    writeText (parentIsAFile, "keep me");
    // The parent path is a plain file, so the child cannot be created, and the parent's text is
    // left unchanged.
    EXPECT_FALSE (replaceFileAtomically (parentIsAFile.getChildFile ("child.txt"), "text"));
    EXPECT_EQ (parentIsAFile.loadFileAsString(), "keep me");

    // A default-constructed File, which has no path, is reported as a failed write.
    EXPECT_FALSE (replaceFileAtomically (juce::File(), "text"));
}

//==============================================================================
TEST (PresetFavouritesFile, ReadsKeysAndOlderLinesAndSkipsEmptyOnes)
{
    ScopedUserDataFolder folder;
    const auto file = folder.getRoot().getChildFile (".favourites");

    // The text mixes CR LF, bare LF and a lone CR as line ends and holds one empty line; the line
    // with a tab is kept apart as a legacy entry, and surrounding space in " b " and the backslash
    // are kept as they are.
    writeText (file, "b-key\r\n\r\nBass\tDeep\nuser:Drums\\Snare.preset\ra-key\n b \n");
    const auto contents = *FavouritesFile::read (file);

    EXPECT_EQ (contents.keys, (std::set<juce::String> { "a-key", "b-key", "user:Drums\\Snare.preset", " b " }));
    EXPECT_EQ (contents.legacyEntries, (std::set<juce::String> { "Bass\tDeep" }));

    // A missing file reads as empty contents, not as no value.
    const auto missing = *FavouritesFile::read (folder.getRoot().getChildFile ("none"));
    EXPECT_TRUE (missing.keys.empty() && missing.legacyEntries.empty());

    // Lines that are not valid UTF-8 are dropped, the others kept.
    const struct { const char* what; std::string bytes; std::set<juce::String> keys; } damaged[] {
        { "stray lead byte", "\x7b\x0a\x67\xf1\x0a\x45\x0c", { "{", "E\x0c" } },
        { "cut at the end", "a-key\r\nb\xE2\x82", { "a-key" } },
        { "byte-order mark", "\xEF\xBB\xBF" "first\nsecond", { "first", "second" } },
        { "lead bytes before a NUL and a letter", bytesFromHex ("74ef00330aef7530"), {} },
    };
    // Each case writes its exact bytes and lists the keys that must survive.
    for (const auto& d : damaged)
    {
        SCOPED_TRACE (d.what);
        ASSERT_TRUE (file.replaceWithData (d.bytes.data(), d.bytes.size()));
        EXPECT_EQ (FavouritesFile::read (file)->keys, d.keys);
    }

    // A file that is there but cannot be read is not the same as an empty one.
    file.deleteFile();
    // A directory at the path cannot be read as a file, so read gives no value.
    file.createDirectory();
    EXPECT_FALSE (FavouritesFile::read (file).has_value());
}

TEST (PresetFavouritesFile, WritesKeysInOrderWithCrLfAndEmptySetAsEmptyFile)
{
    ScopedUserDataFolder folder;
    const auto file = folder.getRoot().getChildFile (".favourites");

    ASSERT_TRUE (FavouritesFile::write (file, { "zeta", "Alpha", "beta" }));
    // Keys come out in std::set order, upper-case "Alpha" before lower-case "beta", joined by CR
    // LF with no line end after the last one.
    EXPECT_EQ (file.loadFileAsString(), "Alpha\r\nbeta\r\nzeta");

    // An empty set still leaves a file behind, zero bytes long.
    ASSERT_TRUE (FavouritesFile::write (file, {}));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    file.deleteFile();
    file.getChildFile ("blocker").createDirectory();
    // The path is now a directory with contents, so the write is reported as failed.
    EXPECT_FALSE (FavouritesFile::write (file, { "a" }));
}
