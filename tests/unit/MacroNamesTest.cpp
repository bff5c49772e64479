/*
 * Tests of the macro names, which the processor keeps as "macroName1", "macroName2"… properties on
 * a "uiMeta" child of its parameter state. They check trimming and cutting, the "M<n>" defaults,
 * indexes out of range, and saved chunks that come back byte for byte after reopening. They also
 * check the preset manager's modified flag and change count, announcements on the message thread,
 * and restores by a host thread that run while names are read. Each fixture test starts from a
 * fresh processor whose names child SetUp removes, and attachManager must run before anything
 * reads presetManager. The oversampling tests at the end use no fixture and read the UI settings
 * file from a scoped user-data folder.
 */
#include "PresetTestSupport.h"

#include "editor/UiSettingsFile.h"
#include "presets/KeptState.h"
#include "presets/PatchRandomizer.h"
#include "processor/PluginProcessor.h"

#include <clocale>
#include <thread>

using namespace korva;
using namespace korva::test;

namespace
{
// Name of the state child that holds the macro names; the fixture removes it and names() reads it
// by this name.
const juce::Identifier uiMeta { "uiMeta" };

// Returns the processor's whole saved state as bytes, so tests can compare two saves with ==.
juce::MemoryBlock chunkOf (KorvaLabAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

class MacroNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start from a tree without names, whatever the constructor applied.
        auto state = processor.parameters.copyState();
        state.removeChild (state.getChildWithName (uiMeta), nullptr);
        // Replacing the state leaves names() invalid until a setter creates the child again;
        // BlankNameOnATreeWithoutNamesLeavesAnEmptyNameChild relies on this.
        processor.parameters.replaceState (state);
    }

    // Reads the live tree, so the result can be an invalid ValueTree: hasProperty is then false
    // and operator[] gives a void var whose text is empty.
    juce::ValueTree names() const { return processor.parameters.state.getChildWithName (uiMeta); }

    // Decodes the chunk into XML text so tests can compare whole states or search for an
    // attribute.
    juce::String savedState()
    {
        const auto block = chunkOf (processor);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->toString();
    }

    // Installs a preset manager on the processor's parameters whose factory list is the captured
    // vector, and counts each of its onChange calls in changeCount.
    void attachManager (std::vector<FactoryPreset> factory = {})
    {
        processor.presetManager = std::make_unique<PresetManager> (processor.parameters, "KORVA", "Tarnovela", "Ktvl",
                                                                   "1.1.0", [factory] { return factory; });
        processor.presetManager->onChange = [this] { ++changeCount; };
    }

    // The manager goes first, then queued messages are delivered, so nothing posted during the
    // test is still pending when the next one starts.
    void TearDown() override
    {
        processor.presetManager.reset();
        deliverPostedMessages();
    }

    // Declared before processor, so the folder exists while the processor is built and is
    // destroyed only after it.
    ScopedUserDataFolder userData;
    KorvaLabAudioProcessor processor;
    int changeCount = 0;
};
} // namespace

// A blank after a stored name removes it: index 1 is first set to "Lead", then to "   ", which
// deletes the property and shows "M2". The 30-character entry keeps its first 24 characters, and a
// leading tab before multi-byte UTF-8 text is trimmed like a space.
TEST_F (MacroNames, NamesAreTrimmedCutAndRemovedWhenBlank)
{
    struct Case { int index; juce::String typed; const char* stored; const char* shown; };
    const Case cases[] {
        { 1, "  Lead  ", "Lead", "Lead" },
        { 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVWX" },
        { 2, juce::CharPointer_UTF8 ("\t\xc3\x84rger \xc3\xb6 "), "\xc3\x84rger \xc3\xb6", "\xc3\x84rger \xc3\xb6" },
        { 1, "   ", nullptr, "M2" },
        { 0, "", nullptr, "M1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        processor.setMacroName (c.index, c.typed);

        // Keys count from 1, so index 1 is stored as "macroName2".
        const auto key = "macroName" + juce::String (c.index + 1);
        // A null stored field means the property must be absent, and reading it gives an empty
        // string.
        const auto expected = c.stored != nullptr ? juce::String (juce::CharPointer_UTF8 (c.stored)) : juce::String();
        EXPECT_EQ (names().hasProperty (key), c.stored != nullptr);
        EXPECT_EQ (names()[key].toString(), expected);

        EXPECT_EQ (processor.getMacroName (c.index), juce::String (juce::CharPointer_UTF8 (c.shown)));
    }
}

namespace
{
// The framework asks the C library whether a character beyond ASCII is white space, which follows
// the locale: a host may well run in a UTF-8 one, where U+3000 is a blank.
struct ScopedUtf8Locale
{
    // The old locale name is copied into a std::string because the pointer setlocale returns may
    // be overwritten by the next setlocale call.
    ScopedUtf8Locale() : previous (std::setlocale (LC_CTYPE, nullptr)) { std::setlocale (LC_CTYPE, "C.UTF-8"); }
    ~ScopedUtf8Locale() { std::setlocale (LC_CTYPE, previous.c_str()); }
    std::string previous;
};
} // namespace

// A name cut at the longest length can end in a blank; what is stored never does, so a project
// saved, reopened and saved again, by a rename or from a chunk, comes out the same bytes.
TEST_F (MacroNames, ANameCutAtABlankSavesTheSameBytesAfterReopening)
{
    const ScopedUtf8Locale utf8;
    // If "C.UTF-8" is not available, setlocale leaves the locale unchanged and this assertion
    // stops the test instead of passing it vacuously.
    ASSERT_TRUE (juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) 0x3000));

    // One character short of the limit, so the blank lands on the last kept position. The cut name
    // then ends in that blank, and trimming must bring it back to exactly these letters.
    const auto cutAt = juce::String::repeatedString ("a", KeptState::longestMacroName - 1);
    for (const auto* blank : { " ", "\t", "\n", "\xe3\x80\x80" })
    {
        const auto name = cutAt + juce::String (juce::CharPointer_UTF8 (blank)) + "bcd";
        // Printed in hex because the tab, newline and multi-byte blank would not show readably in
        // the trace.
        SCOPED_TRACE (juce::String::toHexString (blank, (int) std::strlen (blank)));

        // As a chunk brings it in: the name as written by some other version or by hand.
        auto state = processor.parameters.copyState();
        // Writes the untrimmed name straight into the tree, bypassing setMacroName, so the
        // incoming chunk carries it as it stands.
        state.getOrCreateChildWithName (uiMeta, nullptr).setProperty ("macroName3", name, nullptr);
        juce::MemoryBlock incoming;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), incoming);

        // Both ways in, a rename and a restored chunk, must store the same trimmed name, and a
        // reopened copy must save identical bytes.
        for (const auto& enter : { std::function<void (KorvaLabAudioProcessor&)> ([&] (auto& p) { p.setMacroName (2, name); }),
                                   std::function<void (KorvaLabAudioProcessor&)> ([&] (auto& p) {
                                       p.setStateInformation (incoming.getData(), (int) incoming.getSize()); }) })
        {
            enter (processor);
            EXPECT_EQ (processor.getMacroName (2), cutAt);
            const auto saved = chunkOf (processor);

            // A second processor, built inside the same user-data folder, stands for the project
            // opened again.
            KorvaLabAudioProcessor reopened;
            reopened.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (reopened.getMacroName (2), cutAt);
            EXPECT_TRUE (chunkOf (reopened) == saved) << "the second save differs from the first";
        }
    }
}

// Even a blank name creates the names child, but leaves it with no properties.
TEST_F (MacroNames, BlankNameOnATreeWithoutNamesLeavesAnEmptyNameChild)
{
    processor.setMacroName (2, "  ");
    ASSERT_TRUE (names().isValid());
    EXPECT_EQ (names().getNumProperties(), 0);
    EXPECT_EQ (processor.getMacroName (2), "M3");
}

TEST_F (MacroNames, OutOfRangeIndexesChangeNothingAndShowTheDefaultPattern)
{
    // The whole saved XML is compared, so any stray property or child written for a bad index
    // would show.
    const auto before = savedState();
    processor.setMacroName (3, "x");
    processor.setMacroName (-1, "x");
    EXPECT_EQ (savedState(), before);

    // Out-of-range getters still format index + 1: 3 gives "M4" and -1 gives "M0".
    EXPECT_EQ (processor.getMacroName (3), "M4");
    EXPECT_EQ (processor.getMacroName (-1), "M0");
}

TEST_F (MacroNames, NamesTravelWithTheSavedStateAndKeepParameterValues)
{
    auto* cutoff = processor.parameters.getParameter ("cutoff");
    // Sets the normalised value, which the rename must leave alone.
    cutoff->setValueNotifyingHost (0.25f);

    processor.setMacroName (1, "Wobble");
    EXPECT_FLOAT_EQ (cutoff->getValue(), 0.25f);
    EXPECT_TRUE (savedState().contains ("macroName2=\"Wobble\""));
}

TEST_F (MacroNames, FirstRenameOfACleanPresetNotifiesOnceAndNotWhileLoading)
{
    const auto xml = processor.parameters.copyState().createXml()->toString();
    // The factory preset is the current state itself, so loading it changes no parameter.
    attachManager ({ factoryPreset ("f-1", "One", "", xml) });
    auto& manager = *processor.presetManager;

    ASSERT_TRUE (manager.loadFactoryPresetSync ("f-1"));
    // A rename right after the synchronous load, before posted messages run, does not mark the
    // preset modified.
    processor.setMacroName (0, "During load");
    EXPECT_EQ (processor.getMacroName (0), "During load");
    EXPECT_FALSE (manager.isModified());

    deliverPostedMessages();
    processor.setMacroName (0, "Same");
    // Only after the load's messages are delivered does a rename mark the preset modified and
    // notify, synchronously.
    EXPECT_TRUE (manager.isModified());
    EXPECT_EQ (changeCount, 1);           // at once, not at the next timer tick

    processor.setMacroName (0, "Same");   // unchanged names still count as edits, but notify no more
    processor.setMacroName (1, "Other");
    deliverPostedMessages();
    EXPECT_EQ (changeCount, 1);
}

TEST_F (MacroNames, RenamesAndReplacedStatesAreAnnouncedOnTheMessageThread)
{
    attachManager();
    processor.patchRandomizer = std::make_unique<PatchRandomizer> (processor.parameters);
    deliverPostedMessages();

    int announced = 0;
    // Assigned on the processor and cleared at the end, because the lambda captures locals of this
    // test.
    processor.macroNames.onChange = [&]
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        ++announced;
    };
    // Resets the count, applies the change, then delivers posted messages so that asynchronous
    // announcements are counted before the result is returned.
    const auto announcedAfter = [&] (auto&& change)
    {
        announced = 0;
        change();
        deliverPostedMessages();
        return announced;
    };

    // Once the preset is modified its flag announces nothing more; the names still must be.
    processor.presetManager->markModified();
    // Two renames before delivery announce once: announcements are batched until the messages run.
    EXPECT_EQ (announcedAfter ([&] { processor.setMacroName (0, "Bass"); processor.setMacroName (1, "Air"); }), 1);
    // " Bass " trims to the stored "Bass", so nothing changes and nothing is announced.
    EXPECT_EQ (announcedAfter ([&] { processor.setMacroName (0, " Bass "); }), 0);
    EXPECT_EQ (announcedAfter ([&] { processor.setMacroName (2, "M3"); }), 0) << "the default is not a new name";
    EXPECT_FALSE (names().hasProperty ("macroName3"));

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    processor.setMacroName (0, "Other");
    // Delivered here so the "Other" rename is not counted with the restore below.
    deliverPostedMessages();
    // The restore runs on another thread and is joined; its announcement must still arrive once,
    // and on the message thread.
    EXPECT_EQ (announcedAfter ([&] { std::thread ([&] { processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); }).join(); }), 1);
    EXPECT_EQ (processor.getMacroName (0), "Bass");

    // A roll keeps the names; renaming after it and undoing brings the names from before the roll.
    ASSERT_TRUE (processor.patchRandomizer->roll());
    processor.setMacroName (0, "Rolled");
    deliverPostedMessages();
    // Undo restores the names saved before the roll, so "Rolled" becomes "Bass" again, announced
    // once.
    EXPECT_EQ (announcedAfter ([&] { EXPECT_TRUE (processor.patchRandomizer->undo()); }), 1);
    EXPECT_EQ (processor.getMacroName (0), "Bass");

    processor.macroNames.onChange = nullptr;
}

TEST_F (MacroNames, NamesReadAndEditedWhileAHostThreadRestores)
{
    // Two saved states that differ only in their names; a host thread restores them in turn.
    std::array<juce::MemoryBlock, 2> chunks;
    // The two chunks differ only in name 0; name 1 is still unset when both are saved.
    const char* restored[] { "Alpha", "Beta" };
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        processor.setMacroName (0, restored[k]);
        processor.getStateInformation (chunks[k]);
    }

    // Atomic so the reading loop sees the host thread's finish without a data race.
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        // k runs 0..299 and alternates chunks, so the last restore (k = 299) loads chunks[1],
        // which is why "Beta" is expected at the end.
        for (int k = 0; k < 300; ++k)
            processor.setStateInformation (chunks[(size_t) k % 2].getData(), (int) chunks[(size_t) k % 2].getSize());
        done = true;
    });

    int reads = 0, unexpected = 0;
    while (! done)
    {
        const auto name = processor.getMacroName (0);
        // Any value other than the two whole names, such as an empty or half-written one, counts
        // here.
        unexpected += (name != "Alpha" && name != "Beta") ? 1 : 0;
        // Renames another slot while restores run, so writes race the restores as well as reads.
        processor.setMacroName (1, "Edit " + juce::String (reads % 7));
        ++reads;
    }
    host.join();

    EXPECT_EQ (unexpected, 0);
    // Shows the reads overlapped the restores at least once; if the host had finished before the
    // first check, reads would be 0.
    EXPECT_GT (reads, 0);
    EXPECT_EQ (processor.getMacroName (0), "Beta");
}

//==============================================================================
namespace
{
// Records each prepareToPlay call's rate and block size before forwarding it, so tests can count
// re-preparations.
class CountingProcessor : public KorvaLabAudioProcessor
{
public:
    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        preparations.push_back ({ sampleRate, maximumBlockSize });
        KorvaLabAudioProcessor::prepareToPlay (sampleRate, maximumBlockSize);
    }

    std::vector<std::pair<double, int>> preparations;
};
} // namespace

// The stored index is clamped to 0..2. A missing key, a root that is not an object, a value stored
// as text, an unparsable file or no file all give 1.
TEST (MacroNamesOversampling, StoredChoiceIsReadAtConstructionAndClamped)
{
    ScopedUserDataFolder userData;

    struct Case { const char* fileText; int expected; };
    const Case cases[] {
        { R"({"oversampling": 2})", 2 },
        { R"({"oversampling": 7})", 2 },
        { R"({"oversampling": -3})", 0 },
        { R"({"oversampling": 0, "theme": "white"})", 0 },
        { R"({"theme": "white"})", 1 },
        { R"([{"oversampling": 0}])", 1 },
        { R"({"oversampling": -1e40})", 0 },                  // far outside int: held as a double first
        { R"({"oversampling": 1e40})", 2 },
        { R"({"oversampling": 12345678901234567890})", 2 },
        { R"({"oversampling": -98765432109876543210})", 0 },
        { R"({"oversampling": "2"})", 1 },                     // the page stores a number, never a text
        { "garbage", 1 },
        { nullptr, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileText != nullptr ? c.fileText : "no file");
        const auto file = getUiSettingsFile();
        // Deleted first so a file from the previous case never leaks into the next one.
        file.deleteFile();
        if (c.fileText != nullptr)
            writeText (file, c.fileText);

        // Built after the file is written, because construction reads the stored choice into
        // oversamplingIndex.
        KorvaLabAudioProcessor processor;
        EXPECT_EQ (processor.oversamplingIndex, c.expected);
        EXPECT_EQ (processor.loadOversamplingFromUiSettings(), c.expected);
    }
}

TEST (MacroNamesOversampling, NewIndexRepreparesOnceWithTheStoredRateAndBlockSize)
{
    ScopedUserDataFolder userData;
    CountingProcessor processor;
    ASSERT_EQ (processor.oversamplingIndex, 1);

    // Equal to the current index, so this call prepares nothing; 2 after the clamp is likewise a
    // no-op.
    processor.setOversamplingIndex (1);
    processor.setOversamplingIndex (5);       // clamped to 2
    processor.setOversamplingIndex (2);

    ASSERT_EQ (processor.preparations.size(), 1u);
    // The processor was never prepared by the test, so the re-preparation passes 44100 and 512,
    // its stored values.
    EXPECT_EQ (processor.preparations[0], std::make_pair (44100.0, 512));
    EXPECT_EQ (processor.oversamplingIndex, 2);
    EXPECT_EQ (processor.preparedBlockSize, 4096);

    processor.setOversamplingIndex (-4);      // clamped to 0
    ASSERT_EQ (processor.preparations.size(), 2u);
    // The second re-preparation passes 4096, the preparedBlockSize left by the first, not the
    // original 512.
    EXPECT_EQ (processor.preparations[1], std::make_pair (44100.0, 4096));
    EXPECT_EQ (processor.oversamplingIndex, 0);
}
