// Every element and attribute name of a chunk or a preset file, and every key of the settings file,
// passes through the framework's string pool, and the readers index what they read by the pooled
// names. A document's author chooses those names: names chosen to share one value of a hash that
// anyone can compute cost no more to read than any others.
#include "PresetTestSupport.h"
#include "support/InputCost.h"
#include "support/OutsideDocuments.h"
#include "support/ProcessorHarness.h"

#include "editor/UiSettingsFile.h"
#include "presets/PresetFile.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>

using namespace korva;
using namespace korva::test;
using namespace outsidedocs;

namespace
{
// The standard library's hash of text, as libstdc++ computes it on 64-bit machines: MurmurHash64A
// with a fixed seed. It mixes the text into its state 8 bytes at a time, by steps that can be undone.
namespace murmur
{
constexpr std::uint64_t seed = 0xc70f6907;
constexpr std::uint64_t mul = 0xc6a4a7935bd1e995;

constexpr std::uint64_t inverseOf (std::uint64_t odd)
{
    auto inverse = odd; // right in its lowest 3 bits; each step doubles that
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

constexpr std::uint64_t mulInverse = inverseOf (mul);
static_assert (mul * mulInverse == 1);

constexpr std::uint64_t shiftMix (std::uint64_t v) { return v ^ (v >> 47); } // undoes itself
constexpr std::uint64_t mixed (std::uint64_t block) { return shiftMix (block * mul) * mul; }
constexpr std::uint64_t blockMixedTo (std::uint64_t m) { return shiftMix (m * mulInverse) * mulInverse; }
constexpr std::uint64_t start (size_t length) { return seed ^ (length * mul); }
constexpr std::uint64_t afterBlock (std::uint64_t state, std::uint64_t block) { return (state ^ mixed (block)) * mul; }
} // namespace murmur

// Characters of an XML name that the framework's reader takes in any place after the first.
constexpr std::string_view nameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.:";

bool isNameBlock (std::uint64_t block)
{
    for (int i = 0; i < 8; ++i, block >>= 8)
        if (nameCharacters.find ((char) (block & 0xff)) == std::string_view::npos)
            return false;
    return true;
}

juce::String textOf (std::uint64_t block)
{
    char bytes[8];
    for (auto& byte : bytes)
    {
        byte = (char) (block & 0xff);
        block >>= 8;
    }
    return juce::String::fromUTF8 (bytes, 8);
}

// Blocks of 8 name characters, one after another, as the digits of a counter.
class NameBlocks
{
public:
    std::uint64_t next()
    {
        const auto current = block;
        for (int i = 0; i < 8; ++i)
        {
            digits[(size_t) i] = (digits[(size_t) i] + 1) % nameCharacters.size();
            const auto shift = 8 * i;
            block = (block & ~(std::uint64_t { 0xff } << shift)) | ((std::uint64_t) (unsigned char) nameCharacters[digits[(size_t) i]] << shift);
            if (digits[(size_t) i] != 0)
                break;
        }
        return current;
    }

private:
    std::array<size_t, 8> digits {};
    std::uint64_t block = 0x4141414141414141; // "AAAAAAAA"
};

// Names of one length that all share one hash. Each name is a prefix and three stages of two blocks.
// Every stage leads from one state to one other for every choice of its blocks: given the state before
// it and a first block, the second block that ends on the stage's state is computed by undoing the mix;
// about one first block in 50,000 gives a second block of name characters only. So a few dozen
// searches of a few milliseconds give the stages' choices, and any choice at each stage gives a name.
std::vector<juce::String> namesOfOneHash (int count)
{
    constexpr int stages = 3;
    const auto choices = (int) std::ceil (std::cbrt ((double) count));
    const juce::String prefix = "names___";

    NameBlocks blocks;
    auto state = murmur::afterBlock (murmur::start ((size_t) (8 + 16 * stages)),
                                     juce::ByteOrder::littleEndianInt64 (prefix.toRawUTF8()));
    std::vector<juce::StringArray> stageChoices (stages);
    for (auto& choicesOfStage : stageChoices)
    {
        const auto first = blocks.next(), second = blocks.next();
        const auto end = murmur::afterBlock (murmur::afterBlock (state, first), second);
        choicesOfStage.add (textOf (first) + textOf (second));

        while (choicesOfStage.size() < choices)
        {
            const auto otherFirst = blocks.next();
            const auto otherSecond = murmur::blockMixedTo (murmur::afterBlock (state, otherFirst) ^ (end * murmur::mulInverse));
            if (isNameBlock (otherSecond))
                choicesOfStage.add (textOf (otherFirst) + textOf (otherSecond));
        }
        state = end;
    }

    std::vector<juce::String> names;
    for (int i = 0; i < count; ++i)
    {
        auto name = prefix;
        for (int stage = 0, rest = i; stage < stages; ++stage, rest /= choices)
            name += stageChoices[(size_t) stage][rest % choices];
        names.push_back (name);
    }
    return names;
}

// The names of each measurement's smaller input; the larger one's, 8 times as many, are made once.
constexpr int namesMeasured = 4000;

const std::vector<juce::String>& chosenNames()
{
    static const auto names = namesOfOneHash (inputcost::growthFactor * namesMeasured);
    return names;
}

// The first n chosen names, each given as an attribute, with nothing in it.
juce::String attributesNamed (int n)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < n; ++i)
        out << " " << chosenNames()[(size_t) i] << "=\"\"";
    return out.toUTF8();
}

const juce::String mixOfAQuarter = "<PARAM id=\"mix\" value=\"0.25\"/>";

juce::String stateWithNames (int n)
{
    return "<PARAMS schemaVersion=\"2\"" + attributesNamed (n) + ">" + mixOfAQuarter + "</PARAMS>";
}

juce::String settingsWithNames (int n)
{
    juce::MemoryOutputStream out;
    out << "{\"theme\": \"white\"";
    for (int i = 0; i < n; ++i)
        out << ", \"" << chosenNames()[(size_t) i] << "\": " << i;
    out << "}";
    return out.toUTF8();
}

class ChosenNames : public PresetManagerTest
{
protected:
    ProcessorHarness& harness()
    {
        if (made == nullptr)
            made = std::make_unique<ProcessorHarness>();
        return *made;
    }

    void restore (const juce::MemoryBlock& chunk)
    {
        harness().processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // A file outside the Presets folder, written anew for every run of a measurement.
    std::function<void()> everyRunWithFile (const juce::String& text, std::function<void (const juce::File&)> read)
    {
        return newInputEveryRun<juce::File> ([this, text]
        {
            const auto file = userData.getRoot().getNonexistentChildFile ("chosen", ".txt", false);
            writeText (file, text);
            return file;
        }, std::move (read));
    }

    std::unique_ptr<ProcessorHarness> made;
};
} // namespace

// Without this, the measurements below would measure ordinary names.
TEST_F (ChosenNames, TheNamesShareOneHashOfTheStandardLibrary)
{
#if ! defined (__GLIBCXX__)
    GTEST_SKIP() << "the names are made for the hash of libstdc++";
#endif
    const auto& names = chosenNames();
    const auto hashOf = [] (const juce::String& name)
    { return std::hash<std::string_view>() ({ name.toRawUTF8(), name.getNumBytesAsUTF8() }); };

    std::set<juce::String> distinct;
    for (const auto& name : names)
    {
        distinct.insert (name);
        ASSERT_EQ (hashOf (name), hashOf (names.front())) << name;
        ASSERT_TRUE (name.containsOnly (juce::String (nameCharacters.data(), nameCharacters.size()))) << name;
    }
    EXPECT_EQ (distinct.size(), names.size());
}

TEST_F (ChosenNames, RestoringAChunkOfThemGrowsLinearlyAndRestoresTheState)
{
    juce::MemoryBlock usual;
    harness().processor.getStateInformation (usual);

    // Each run also restores the usual state, so that it pays for dropping its own tree, not for
    // dropping the one the run before left.
    const auto restoring = [&] (int n)
    {
        return newInputEveryRun<juce::MemoryBlock> ([chunk = chunkOfText (stateWithNames (n))] { return chunk; },
                                                    [this, usual] (const juce::MemoryBlock& chunk)
        {
            restore (chunk);
            restore (usual);
        });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (restoring, namesMeasured), inputcost::linearGrowthLimit);

    restore (chunkOfText (stateWithNames (inputcost::growthFactor * namesMeasured)));
    EXPECT_FLOAT_EQ (harness().get ("mix"), 0.25f);
}

TEST_F (ChosenNames, ReadingAPresetFileOfThemGrowsLinearlyAndReadsTheState)
{
    const auto reading = [&] (int n)
    {
        return everyRunWithFile (presetAround (stateWithNames (n)), [] (const juce::File& file)
        { EXPECT_TRUE (PresetFile::readPresetFile (file, "PARAMS").has_value()); });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (reading, namesMeasured), inputcost::linearGrowthLimit);

    const auto file = userData.getRoot().getChildFile ("Chosen.preset");
    writeText (file, presetAround (stateWithNames (inputcost::growthFactor * namesMeasured)));
    const auto preset = PresetFile::readPresetFile (file, "PARAMS");
    ASSERT_TRUE (preset.has_value());
    EXPECT_EQ (preset->state.getChildWithProperty ("id", "mix")["value"].toString(), "0.25");
}

// The first list reads every user preset; one of these names costs it no more than any other.
TEST_F (ChosenNames, TheFirstPresetListWithAFileOfThemGrowsLinearly)
{
    writeText (presetFile (".migrated"), "2026-01-01T00:00:00.000Z");
    const auto inFolder = presetFile ("Chosen.preset");

    const auto listing = [&] (int n)
    {
        return everyRunWithFile (wrappedPreset ("u-chosen", "Chosen", "", 0.25).replace ("<PARAMS>", "<PARAMS" + attributesNamed (n) + ">"),
                                 [this, inFolder] (const juce::File& file)
        {
            file.moveFileTo (inFolder);
            makeManager();
            EXPECT_EQ (manager->indexOfKey ("u-chosen"), 0);
            manager.reset();
            inFolder.deleteFile();
        });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (listing, namesMeasured), inputcost::linearGrowthLimit);
}

TEST_F (ChosenNames, ReadingASettingsFileOfThemGrowsLinearlyAndReadsTheSettings)
{
    ASSERT_TRUE (getUiSettingsFile().getParentDirectory().createDirectory());
    const auto reading = [&] (int n)
    {
        return everyRunWithFile (settingsWithNames (n), [] (const juce::File& file)
        {
            file.moveFileTo (getUiSettingsFile());
            EXPECT_EQ (loadUiSettings()["theme"].toString(), "white");
        });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (reading, namesMeasured), inputcost::linearGrowthLimit);
}
