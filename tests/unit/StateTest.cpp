/*
 * Checks how the processor turns stored parameter trees and host chunks into its current state and
 * back. The migration tests build PARAMS trees by hand, run migrateState on them and read single
 * PARAM children by id. The PluginState tests go through getStateInformation and
 * setStateInformation, using helpers that build chunks from XML, from raw text bytes with no
 * terminator, or from hex, and that patch the length field. Every malformed chunk listed must
 * leave the state untouched. Older, oversized or non-finite ones must load with defaults filling
 * the gaps, and what is saved must reload to the same values.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Linear search for the first PARAM child whose id matches; it returns an invalid tree when none
// does, so reading a property from the result gives an empty value rather than failing.
juce::ValueTree paramChild (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& c : tree)
        if (c.hasType ("PARAM") && c["id"].toString() == id)
            return c;
    return {};
}

// Goes through paramChild, so with a duplicated id only the first match is read.
double valueOf (const juce::ValueTree& tree, const juce::String& id)
{
    return (double) paramChild (tree, id)["value"];
}

// Builds a PARAMS tree whose PARAM children keep the order of the list; the default schema of -1
// writes no schemaVersion property at all, so trees without a version can be tested.
juce::ValueTree tree (std::initializer_list<std::pair<const char*, double>> params, int schema = -1)
{
    juce::ValueTree t ("PARAMS");
    if (schema >= 0)
        t.setProperty ("schemaVersion", schema, nullptr);
    for (const auto& [id, value] : params)
    {
        juce::ValueTree c ("PARAM");
        c.setProperty ("id", id, nullptr);
        c.setProperty ("value", value, nullptr);
        t.appendChild (c, nullptr);
    }
    return t;
}

// Wraps XML text in the framework's binary chunk; text that does not parse gives an empty block,
// which a restore then has to reject.
juce::MemoryBlock chunkOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// A chunk made of exactly these text bytes after the header, with nothing behind them: a reader
// that runs past the text runs past the data.
juce::MemoryBlock rawChunk (const char* text, size_t numBytes)
{
    juce::MemoryBlock block;
    // Same magic and little-endian length field as the saved chunks, but no terminating zero is
    // appended after the text, unlike the chunks that save() produces.
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) numBytes);
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text, numBytes);
    return block;
}

template <size_t n>
juce::MemoryBlock rawChunk (const char (&text)[n])
{
    // Drops the literal's own terminating zero, so n - 1 text bytes are written; "<a\xEB" gives
    // three bytes and nothing after them.
    return rawChunk (text, n - 1);
}

// Blanks between the digits are skipped.
juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

void setLengthField (juce::MemoryBlock& chunk, juce::uint32 n)
{
    // Overwrites the four bytes after the magic, in little-endian order on any host.
    const auto le = juce::ByteOrder::swapIfBigEndian (n);
    chunk.copyFrom (&le, 4, sizeof (le));
}

float plain (KorvaLabAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

class StateMigration : public ::testing::Test
{
protected:
    KorvaLabAudioProcessor processor;
};

TEST_F (StateMigration, MapsOldSyncDivisionsOntoTheLongerList)
{
    struct Case { int schema; double stored; double expected; };
    // With schema 1, 3.0 becomes 7.0 and 9.0 becomes 14.0; schema 0 maps 2.5 to 5.0; schema 2
    // keeps 3.0 and a tree with no version keeps 12.0; 0.0, -1.0 and 9.5 stay where they are.
    const Case cases[] {
        { 1, 3.0, 7.0 },   { -1, 12.0, 12.0 }, { 0, 2.5, 5.0 },  { 0, 9.5, 9.5 },
        { 2, 3.0, 3.0 },   { 0, 0.0, 0.0 },    { 1, 9.0, 14.0 }, { 0, -1.0, -1.0 }, { 1, 3.5, 8.0 },
    };
    for (const auto& c : cases)
    {
        auto t = tree ({ { "lfoSyncDiv", c.stored }, { "lfo2SyncDiv", c.stored } }, c.schema);
        processor.migrateState (t);
        EXPECT_DOUBLE_EQ (valueOf (t, "lfoSyncDiv"), c.expected) << "schema " << c.schema << " value " << c.stored;
        EXPECT_DOUBLE_EQ (valueOf (t, "lfo2SyncDiv"), c.expected);
        // Whatever the starting version, migration stamps the tree at version 2.
        EXPECT_EQ ((int) t["schemaVersion"], 2);
    }
}

TEST_F (StateMigration, MovesLfoDepthIntoTheAmountDepth)
{
    auto t = tree ({ { "lfoDepth", 0.6 }, { "cutoff", 500.0 } }, 1);
    processor.migrateState (t);

    // The two amount parameters are inserted straight after the two given children, at indices 2
    // and 3, ahead of the defaults appended afterwards.
    ASSERT_GE (t.getNumChildren(), 4);
    EXPECT_EQ (t.getChild (2)["id"].toString(), "lfoToAmount");
    // Compared through float, since the moved value matches 0.6 only at float precision.
    EXPECT_DOUBLE_EQ ((double) t.getChild (2)["value"], (double) 0.6f);
    EXPECT_EQ (t.getChild (3)["id"].toString(), "lfo2ToAmount");
    EXPECT_DOUBLE_EQ ((double) t.getChild (3)["value"], 0.0);
    // Once its value has moved to lfoToAmount, lfoDepth itself is reset to 1.0.
    EXPECT_DOUBLE_EQ (valueOf (t, "lfoDepth"), 1.0);
    EXPECT_DOUBLE_EQ (valueOf (t, "lfo2Depth"), 1.0);  // appended later at its default
    EXPECT_DOUBLE_EQ (valueOf (t, "cutoff"), 500.0);
    EXPECT_EQ (t.getNumChildren(), 208);
}

TEST_F (StateMigration, DecidesOnLfoToAmountAlone)
{
    // Only lfo2ToAmount is present, so this shows that the absence of lfoToAmount alone triggers
    // the move.
    auto t = tree ({ { "lfo2ToAmount", 0.3 } }, 1);
    processor.migrateState (t);

    int lfo2Amounts = 0;
    for (const auto& c : t)
        lfo2Amounts += c["id"].toString() == "lfo2ToAmount" ? 1 : 0;
    // A second lfo2ToAmount is added instead of the existing one being reused, and the original at
    // index 0 keeps 0.3.
    EXPECT_EQ (lfo2Amounts, 2);
    EXPECT_DOUBLE_EQ ((double) t.getChild (0)["value"], 0.3);
}

TEST_F (StateMigration, FillsAnEmptyTreeInLayoutOrder)
{
    juce::ValueTree t ("PARAMS");
    processor.migrateState (t);

    // An empty tree gets all 208 parameters: the two amount entries first, then layout order from
    // filterType to volume, each at its default.
    ASSERT_EQ (t.getNumChildren(), 208);
    EXPECT_EQ (t.getChild (0)["id"].toString(), "lfoToAmount");
    EXPECT_EQ (t.getChild (1)["id"].toString(), "lfo2ToAmount");
    EXPECT_EQ (t.getChild (2)["id"].toString(), "filterType");
    EXPECT_EQ (t.getChild (207)["id"].toString(), "volume");
    EXPECT_DOUBLE_EQ (valueOf (t, "filterType"), 1.0);
    EXPECT_DOUBLE_EQ (valueOf (t, "lfoSyncDiv"), 5.0);
    EXPECT_NEAR (valueOf (t, "resonance"), 0.707, 1.0e-6);
    EXPECT_NEAR (valueOf (t, "cutoff"), 1000.0, 1.0e-2);
    EXPECT_DOUBLE_EQ (valueOf (t, "noiseSrHz"), 192000.0);
    EXPECT_EQ ((int) t["schemaVersion"], 2);
}

TEST_F (StateMigration, IsIdempotentAndKeepsForeignChildren)
{
    // An old tree with a sync division to map, a depth to move, an id no parameter has, and a
    // non-PARAM child.
    auto t = tree ({ { "lfoSyncDiv", 3.0 }, { "lfoDepth", 0.2 }, { "retiredKnob", 7.0 } }, 0);
    t.appendChild (juce::ValueTree ("uiMeta").setProperty ("macroName1", "Dust", nullptr), nullptr);

    processor.migrateState (t);
    // Comparing the whole XML after a second pass shows the pass neither remaps values again nor
    // adds duplicates.
    const auto once = t.toXmlString();
    processor.migrateState (t);
    EXPECT_EQ (t.toXmlString(), once);
    // Unknown ids and foreign children survive migration rather than being pruned.
    EXPECT_DOUBLE_EQ (valueOf (t, "retiredKnob"), 7.0);
    EXPECT_EQ (t.getChildWithName ("uiMeta")["macroName1"].toString(), "Dust");
}

TEST_F (StateMigration, LeavesAnInvalidTreeAlone)
{
    juce::ValueTree invalid;
    processor.migrateState (invalid);
    // Migration neither creates the tree nor adds children to it.
    EXPECT_FALSE (invalid.isValid());
}

class PluginState : public ::testing::Test
{
protected:
    KorvaLabAudioProcessor processor;

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        // Host-facing parameters take normalised values, so the plain value is converted to 0..1
        // first.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

TEST_F (PluginState, WritesTheFrameworkXmlChunk)
{
    const auto block = save();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // At least the eight-byte header, some text and the terminator.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    const auto n = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length counts only the text: the 8 header bytes and the closing zero make up the other
    // 9.
    EXPECT_EQ (n, (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), (size_t) n);
    // The XML is written on one line, with a single space between the declaration and the root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("schemaVersion=\"2\""));
    EXPECT_TRUE (text.contains ("<PARAM id=\"noiseHiHz\" value=\"20000.0\"/>"));
}

TEST_F (PluginState, RoundTripsValuesMacroNamesAndForeignChildren)
{
    setPlain ("cutoff", 321.0f);
    setPlain ("filterChar", 2.0f);
    setPlain ("grEnable", 1.0f);
    processor.setMacroName (1, "Grit");
    // A PARAM for an id the layout does not have, which must travel through the chunk as well.
    processor.parameters.state.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "retired", nullptr)
                                                .setProperty ("value", 3.0, nullptr), nullptr);
    const auto saved = save();

    KorvaLabAudioProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (plain (other, "cutoff"), 321.0f, 0.01f);
    EXPECT_EQ (plain (other, "filterChar"), 2.0f);
    EXPECT_EQ (plain (other, "grEnable"), 1.0f);
    EXPECT_EQ (other.getMacroName (1), "Grit");

    juce::MemoryBlock again;
    other.getStateInformation (again);
    // Saving the restored state yields the very same bytes, foreign child included, so a round
    // trip changes nothing.
    EXPECT_EQ (again, saved);
}

TEST_F (PluginState, MigratesAndCompletesOlderChunks)
{
    setPlain ("resonance", 5.0f);
    // A lower-case root, no schema version and only two parameters; resonance was moved first so
    // that its reset shows the restore replaces values rather than merging them.
    restore (chunkOf (R"(<params><PARAM id="lfoSyncDiv" value="2"/><PARAM id="cutoff" value="250.0"/></params>)"));

    // The unversioned sync division 2 is remapped to 5.
    EXPECT_EQ (plain (processor, "lfoSyncDiv"), 5.0f);
    EXPECT_NEAR (plain (processor, "cutoff"), 250.0f, 0.01f);
    EXPECT_NEAR (plain (processor, "resonance"), 0.707f, 1.0e-4f);  // missing: back to its default
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMS");
    EXPECT_EQ ((int) processor.parameters.state["schemaVersion"], 2);

    const auto saved = save();
    // The parameter missing from the chunk is written back out explicitly.
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9)
                     .contains ("<PARAM id=\"resonance\""));
}

TEST_F (PluginState, IgnoresUnreadableChunksEntirely)
{
    // A moved cutoff and a foreign child, so any partial restore would show in the XML compared
    // below.
    setPlain ("cutoff", 777.0f);
    processor.parameters.state.appendChild (juce::ValueTree ("uiMeta").setProperty ("macroName1", "Keep", nullptr), nullptr);
    const auto before = processor.parameters.copyState().toXmlString();

    const auto good = chunkOf (R"(<PARAMS><PARAM id="cutoff" value="100.0"/></PARAMS>)");
    // Damaged chunks are derived from one valid chunk, either with a patched length field or cut
    // to its first bytes.
    auto withLength = [&] (juce::uint32 n) { auto b = good; setLengthField (b, n); return b; };
    auto truncated = [&] (size_t size) { return juce::MemoryBlock (good.getData(), size); };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Each entry must be rejected without touching the state: a bad header or length, cut or
    // non-XML text, a valid document with the wrong root, and raw texts whose broken markup or
    // UTF-8 ends exactly where the data ends.
    const std::pair<const char*, juce::MemoryBlock> chunks[] {
        { "empty", {} },
        { "eight bytes", truncated (8) },
        { "header only plus one", truncated (9) },
        { "wrong magic", wrongMagic },
        { "length zero", withLength (0) },
        { "length with top bit", withLength (0x80000010u) },
        { "cut inside the xml", truncated (30) },
        { "not xml", [] { juce::MemoryBlock b; juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("X"), b);
                          // Keeps the header and the final zero but turns every text byte into
                          // '#'.
                          auto* d = (char*) b.getData(); for (size_t i = 8; i + 1 < b.getSize(); ++i) d[i] = '#'; return b; }() },
        { "preset document", chunkOf (R"(<KorvaPreset format="1"><PARAMS/></KorvaPreset>)") },
        { "random bytes", [] { juce::MemoryBlock b (512); juce::Random r (7); r.fillBitsRandomly (b.getData(), b.getSize()); return b; }() },
        { "processing instruction before text", rawChunk ("<PARAMS><?\?>S") },
        { "UTF-8 sequence cut by the end", rawChunk ("<a\xEB") },
        { "UTF-8 sequence cut inside the text", rawChunk ("<PARAMS>\xE2\x82</PARAMS>") },
        { "lead bytes without continuation bytes", fromHex ("5643322115050000 3c3febebebebebebebebebeb3f3e") },
        { "a longer run of them", fromHex (("56433221ffffff7f 3c3f" + juce::String::repeatedString ("eb", 20) + "3f3e").toRawUTF8()) },
    };

    for (const auto& [what, chunk] : chunks)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (processor.parameters.copyState().toXmlString(), before) << what;
    }
    // A null pointer with zero size is rejected the same way.
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
}

TEST_F (PluginState, CutsAnOversizedLengthToTheDataPresent)
{
    auto chunk = chunkOf (R"(<PARAMS><PARAM id="cutoff" value="100.0"/></PARAMS>)");
    // The field claims far more bytes than follow; the text is read only up to the data present
    // and the chunk still loads.
    setLengthField (chunk, 100000);
    restore (chunk);
    EXPECT_NEAR (plain (processor, "cutoff"), 100.0f, 0.01f);
}

TEST_F (PluginState, AcceptsTheProcessorPartFollowedByTheWrapperBlock)
{
    setPlain ("volume", -6.0f);
    auto full = save();
    const auto processorPart = full;
    // Eight zero bytes and a fifteen-character tag, 23 bytes in all, after the terminator.
    full.append ("\0\0\0\0\0\0\0\0JUCEPrivateData", 23);  // trailing bytes the XML reader must not mind

    // Volume is set to 3 before each restore, so a restore that did nothing would fail the check
    // for -6.
    setPlain ("volume", 3.0f);
    restore (full);
    EXPECT_NEAR (plain (processor, "volume"), -6.0f, 0.01f);

    setPlain ("volume", 3.0f);
    restore (processorPart);
    EXPECT_NEAR (plain (processor, "volume"), -6.0f, 0.01f);
}

// A project must reopen with the values it played with: where an attribute repeats, at any level,
// the first is read, so the first is what is saved back, once.
TEST_F (PluginState, ARepeatedAttributeKeepsItsFirstValueWhenSavedAgain)
{
    // Each repeated attribute has a first value that differs from its second, at the root, in a
    // PARAM and in a foreign child.
    restore (rawChunk (R"(<PARAMS schemaVersion="2" schemaVersion="1"><PARAM id="mix" value="0.6" value="0.0"/>)"
                       R"(<uiMeta macroName1="First" macroName1="Second"/></PARAMS>)"));
    EXPECT_NEAR (plain (processor, "mix"), 0.6f, 1.0e-6f);

    const auto saved = save();
    const auto text = juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 9);
    // Each first value appears in the saved text exactly once, which the matching first and last
    // index prove.
    for (const auto* once : { R"(schemaVersion="2")", R"(<PARAM id="mix" value="0.6"/>)", R"(macroName1="First")" })
    {
        EXPECT_TRUE (text.contains (once)) << once;
        EXPECT_EQ (text.indexOf (once), text.lastIndexOf (once)) << once;
    }

    KorvaLabAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    // A fresh instance reopening that save reads the same mix.
    EXPECT_NEAR (plain (reopened, "mix"), 0.6f, 1.0e-6f);
}
} // namespace

namespace
{
TEST_F (PluginState, ValuesThatAreNoNumberTakeTheDefaultAndAreNeverSavedBack)
{
    // The first case is a damaged project as it came from a host: one block with the Comb model
    // and a NaN cutoff indexed its delay line far outside its buffer.
    const std::pair<const char*, juce::MemoryBlock> chunks[] {
        { "nan", rawChunk (R"(<PARAMS><PARAM id="filterChar" value="1"/><PARAM id="cutoff" value="nan"/></PARAMS>)") },
        { "inf", rawChunk (R"(<PARAMS><PARAM id="filterChar" value="1"/><PARAM id="cutoff" value="inf"/></PARAMS>)") },
        { "-inf", rawChunk (R"(<PARAMS><PARAM id="filterChar" value="1"/><PARAM id="cutoff" value="-inf"/></PARAMS>)") },
        { "huge exponent", rawChunk (R"(<PARAMS><PARAM id="filterChar" value="1"/><PARAM id="cutoff" value="1e9999999999"/></PARAMS>)") },
    };
    // rawChunk writes no terminator, so 83 text bytes plus the 8-byte header give 91; this pins
    // the exact size of the first chunk.
    ASSERT_EQ (chunks[0].second.getSize(), 91u);

    for (const auto& [what, chunk] : chunks)
    {
        SCOPED_TRACE (what);
        KorvaLabAudioProcessor p;
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        // The valid filterChar in the same chunk is still applied; only the bad cutoff falls back,
        // to its default of 1000.
        EXPECT_EQ (plain (p, "filterChar"), 1.0f);
        EXPECT_NEAR (plain (p, "cutoff"), 1000.0f, 0.01f);

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto savedTree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()));
        EXPECT_NEAR (valueOf (savedTree, "cutoff"), 1000.0, 0.01);
        // No value property in the save may be non-finite, so the damage is not written back into
        // the project.
        for (const auto& child : savedTree)
            EXPECT_TRUE (! child.hasProperty ("value") || std::isfinite ((double) child["value"])) << child["id"].toString();

        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        // An impulse through the restored filterChar setting must leave every output sample
        // finite.
        block.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
        EXPECT_TRUE (std::isfinite (block.getMagnitude (0, 512)));
    }
}
} // namespace
