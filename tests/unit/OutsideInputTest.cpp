// Projects, preset files and settings files come from outside: another program, a damaged disk, a
// file passed around. Whatever their shape, reading them ends, on the small stack of a Windows
// host's main thread as well, in time about linear in their size, and a document that cannot be read
// changes nothing.
#include "PresetTestSupport.h"
#include "support/InputCost.h"
#include "support/OutsideDocuments.h"

#include "editor/UiSettingsFile.h"
#include "presets/PresetFile.h"
#include "presets/TextDecoding.h"
#include "processor/PluginProcessor.h"

#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
extern "C" int __sanitizer_get_ownership (const volatile void*);
extern "C" size_t __sanitizer_get_allocated_size (const volatile void*);
#endif

using namespace korva;
using korva::test::ScopedUserDataFolder;
using korva::test::writeText;
using outsidedocs::chunkOfText;
using outsidedocs::newInputEveryRun;
using outsidedocs::presetAround;
using outsidedocs::repeated;

namespace
{

const juce::String someParams = "<PARAMS><PARAM id=\"mix\" value=\"0.25\"/></PARAMS>";

// A preset file holding a document's state, any document type in front of the preset's own root.
juce::String presetOf (const juce::String& document)
{
    const auto params = document.indexOf ("<PARAMS");
    return document.substring (0, params) + presetAround (document.substring (params));
}

// Documents of each shape, by their size n.
juce::String deeplyNested (int depth)
{
    return "<PARAMS>" + repeated ("<a>", depth) + repeated ("</a>", depth) + "</PARAMS>";
}

juce::String manyAttributes (int n)
{
    juce::MemoryOutputStream out;
    out << "<PARAMS";
    for (int i = 0; i < n; ++i)
        out << " a" << i << "=\"" << i << "\"";
    out << "/>";
    return out.toUTF8();
}

juce::String manyEscapes (int n)
{
    return "<PARAMS macro=\"" + repeated ("&quot;", n) + "\"/>";
}

// Names the string pool has not seen, each sorted before the one before it.
juce::String manyDescendingNames (int n)
{
    const auto salt = juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    juce::MemoryOutputStream out;
    out << "<PARAMS>";
    for (int i = n; --i >= 0;)
        out << "<n" << salt << juce::String (i).paddedLeft ('0', 6) << "/>";
    out << "</PARAMS>";
    return out.toUTF8();
}

// An entity of 10n characters, used n times.
juce::String expandingEntity (int n)
{
    return "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY e \"" + repeated ("x", 10 * n) + "\">]>"
         + "<PARAMS>" + repeated ("&e;", n) + "</PARAMS>";
}

class OutsideInput : public ::testing::Test
{
protected:
    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock block;
        processor().getStateInformation (block);
        return block;
    }

    void restore (const juce::String& text)
    {
        const auto chunk = chunkOfText (text);
        processor().setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    std::optional<LoadedPreset> readPreset (const juce::String& text)
    {
        const auto file = userData.getRoot().getChildFile ("outside.preset");
        writeText (file, text);
        return PresetFile::readPresetFile (file, "PARAMS");
    }

    // The processor is made on the test's own thread: it is then only used on a thread of a small stack.
    KorvaLabAudioProcessor& processor()
    {
        if (made == nullptr)
        {
            made = std::make_unique<KorvaLabAudioProcessor>();
            made->parameters.getParameter ("mix")->setValueNotifyingHost (0.8f);
        }
        return *made;
    }

    ScopedUserDataFolder userData;
    std::unique_ptr<KorvaLabAudioProcessor> made;
};
} // namespace

// A document that cannot be read changes nothing, and reading it ends, on a small stack too.
TEST_F (OutsideInput, DocumentsThatCannotBeReadChangeNothing)
{
    const struct
    {
        const char* what;
        juce::String prolog, params;
    } cases[] {
        { "nested 40,000 deep", {}, deeplyNested (40000) },
        { "markup behind 40,000 ampersands", {}, "<PARAMS>" + repeated ("&<a>", 40000) + ";</PARAMS>" },
        { "an entity that refers to itself", "<!DOCTYPE PARAMS [<!ENTITY a \"x&a;\">]>", "<PARAMS macro=\"&a;\">&a;</PARAMS>" },
        { "parameter entities", "<!DOCTYPE PARAMS [<!ENTITY % p \"<!ENTITY a '%p;'>\"> %p;]>", "<PARAMS>&a;</PARAMS>" },
        { "a harmless document type", "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"x\">]>", someParams },
        { "a document type after a comment", "<!-- c --><!DOCTYPE PARAMS>", someParams },
    };

    processor();
    const auto before = savedState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto ran = inputcost::runOnStackOf (inputcost::smallStackBytes, [&]
        {
            restore (c.prolog + c.params);
            EXPECT_EQ (savedState(), before);
            EXPECT_FALSE (readPreset (presetOf (c.prolog + c.params)).has_value());
        });
        EXPECT_TRUE (ran);
    }
}

namespace
{
// Runs `read` with the spare bytes a string keeps behind its terminator unreadable, where the
// address sanitizer runs: they would hide a read just past the end of the text from it.
template <typename Read>
void withNothingReadablePastTheEnd (const juce::String& text, Read&& read)
{
#if defined(__SANITIZE_ADDRESS__)
    const auto* first = text.toRawUTF8();
    const char* block = nullptr;
    for (size_t back = 0; back <= 64 && block == nullptr && text.isNotEmpty(); ++back)
        if (__sanitizer_get_ownership (first - back) != 0)
            block = first - back;

    if (block != nullptr)
    {
        const auto* past = first + text.getNumBytesAsUTF8() + 1;
        const auto spare = (size_t) (block + __sanitizer_get_allocated_size (block) - past);
        __asan_poison_memory_region (past, spare);
        read();
        __asan_unpoison_memory_region (past, spare);
        return;
    }
#else
    juce::ignoreUnused (text);
#endif
    read();
}
} // namespace

// A text cut anywhere, as a truncated chunk or file is, reads as an error or as what it holds: never
// as what lies behind it in memory. Each cut is read as a chunk or a preset file is, decoded and then
// parsed, with nothing readable past its end for the sanitizer run. A cut through a character is
// refused before any reading.
TEST (OutsideText, EveryPrefixOfADocumentIsReadWithinItsBytes)
{
    const auto document = juce::String::fromUTF8 (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- a comment --><?tool some instruction?>\n"
        "<KorvaPreset name=\"h&#x41;x&#X4a;d&#66;&#1234567890123;n&amp;&lt;&gt;&quot;&apos;&unknown;&\" tags='a \xc3\xa4 b'>\n"
        "  text &#x263a; &#9731; &amp; &name; & \xe6\x97\xa5\xf0\x9f\x8e\xb5 <!-- inner --> <?inner pi?>\r\n"
        "  <![CDATA[ raw <data> & ]] ]]>\n"
        "  <PARAMS schemaVersion=\"2\"><PARAM id=\"mix\" value=\"0.5\"/><empty/></PARAMS>\n"
        "</KorvaPreset>");
    const auto* bytes = document.toRawUTF8();
    const auto numBytes = document.getNumBytesAsUTF8();

    // Everything up to the end of the first attribute is ASCII: its characters are its bytes.
    const auto valueStart = (size_t) document.indexOf ("name=\"") + 6;
    const auto valueEnd = (size_t) document.indexOf ("\" tags");

    int decoded = 0;
    for (size_t cut = 0; cut <= numBytes; ++cut)
    {
        const auto text = decodeText (bytes, cut);
        if (! text.has_value())
            continue;

        ++decoded;
        std::unique_ptr<juce::XmlElement> xml;
        withNothingReadablePastTheEnd (*text, [&] { xml = parseOutsideXml (*text); });
        if (cut > valueStart && cut <= valueEnd)
        {
            EXPECT_TRUE (xml == nullptr) << "a value cut at byte " << cut << " has no end";
        }
    }

    EXPECT_EQ (decoded, (int) numBytes + 1 - 6);   // the six cuts through a character are refused
    EXPECT_TRUE (parseOutsideXml (document) != nullptr);
}

TEST_F (OutsideInput, ASettingsFileNestedDeeplyGivesDefaultsAndIsKept)
{
    const auto text = repeated ("[", 60000) + repeated ("]", 60000);
    writeText (getUiSettingsFile(), text);

    juce::var settings;
    EXPECT_TRUE (inputcost::runOnStackOf (inputcost::smallStackBytes, [&] { settings = loadUiSettings(); }));
    ASSERT_NE (settings.getDynamicObject(), nullptr);
    EXPECT_EQ (settings.getDynamicObject()->getProperties().size(), 0);
    EXPECT_EQ (getUiSettingsFile().loadFileAsString(), text);
}

// What the system writes reads as before; an element it does not know, however deep, is read
// past and not kept.
TEST_F (OutsideInput, OwnDocumentsStillRead)
{
    const auto preset = readPreset (presetAround ("<PARAMS><PARAM id=\"gain\" value=\"0.25\"/>"
                                                  "<extra><deeper><deepest a=\"1\"/></deeper></extra></PARAMS>",
                                                  "category=\"A &amp; B\" description=\"Rock & roll; loud\""));
    ASSERT_TRUE (preset.has_value());
    EXPECT_EQ (preset->metadata.category, "A & B");
    EXPECT_EQ (preset->metadata.description, "Rock & roll; loud"); // an ampersand before no name is text
    ASSERT_EQ (preset->state.getNumChildren(), 1);
    EXPECT_EQ (preset->state.getChild (0)["value"].toString(), "0.25");
}

// Reading grows about linearly with the input: 8 times the input may cost about 8 times as much,
// never 64 times, as it did where each piece read walked all the ones before it.
TEST_F (OutsideInput, ReadingAChunkOrPresetFileGrowsLinearlyWithItsSize)
{
    const struct
    {
        const char* what;
        std::function<juce::String (int)> document;
        int n;
    } shapes[] {
        { "many attributes on one element", manyAttributes, 8000 },
        { "many escaped characters in one value", manyEscapes, 60000 },
        { "many names new to the string pool", manyDescendingNames, 20000 },
        { "an entity used many times", expandingEntity, 1300 },
    };

    const auto usual = savedState();
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.what);
        // A larger input than the readers take would be refused at once, and measure nothing.
        EXPECT_LE (presetOf (shape.document (inputcost::growthFactor * shape.n)).getNumBytesAsUTF8(), largestOutsideDocument);

        // Each run also restores the usual state, so that it pays for dropping its own tree, not for
        // dropping the one the run before left.
        const auto restoring = [&] (int n)
        {
            return newInputEveryRun<juce::MemoryBlock> ([&] { return chunkOfText (shape.document (n)); },
                                                        [this, usual] (const juce::MemoryBlock& chunk)
            {
                processor().setStateInformation (chunk.getData(), (int) chunk.getSize());
                processor().setStateInformation (usual.getData(), (int) usual.getSize());
            });
        };
        EXPECT_LT (inputcost::growthFromNTo8N (restoring, shape.n), inputcost::linearGrowthLimit);

        const auto reading = [&] (int n)
        {
            return newInputEveryRun<juce::File> ([&]
            {
                const auto file = userData.getRoot().getNonexistentChildFile ("grows", ".preset", false);
                writeText (file, presetOf (shape.document (n)));
                return file;
            },
            [] (const juce::File& file) { PresetFile::readPresetFile (file, "PARAMS"); });
        };
        EXPECT_LT (inputcost::growthFromNTo8N (reading, shape.n), inputcost::linearGrowthLimit);
    }
}

TEST_F (OutsideInput, ReadingTheSettingsFileGrowsLinearlyWithItsKeys)
{
    // Keys new to the string pool in every run, as in a file read for the first time.
    const auto reading = [] (int n)
    {
        return newInputEveryRun<juce::File> ([n]
        {
            const auto salt = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
            juce::MemoryOutputStream out;
            out << "{\"theme\": \"white\"";
            for (int i = n; --i >= 0;)
                out << ",\"key" << salt << juce::String (i).paddedLeft ('0', 8) << "\":" << i;
            out << "}";
            const auto file = getUiSettingsFile().getSiblingFile ("settings-" + salt);
            writeText (file, out.toUTF8());
            return file;
        },
        [] (const juce::File& file)
        {
            // Read, not refused for its size: a refused file would measure nothing.
            file.moveFileTo (getUiSettingsFile());
            EXPECT_EQ (loadUiSettings()["theme"].toString(), "white");
        });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (reading, 10000), inputcost::linearGrowthLimit);
}

// Names are found by an index now; a name given twice still keeps its place and its last value.
TEST_F (OutsideInput, ARepeatedSettingsKeyKeepsItsPlaceAndLastValue)
{
    writeText (getUiSettingsFile(), R"({"theme": "dark", "accent": "cyan", "theme": "white"})");
    const auto loaded = loadUiSettings();
    const auto* settings = loaded.getDynamicObject();
    ASSERT_NE (settings, nullptr);
    ASSERT_EQ (settings->getProperties().size(), 2);
    EXPECT_EQ (settings->getProperties().getName (0).toString(), "theme");
    EXPECT_EQ (settings->getProperty ("theme").toString(), "white");
    EXPECT_EQ (settings->getProperty ("accent").toString(), "cyan");
}

namespace
{
// A settings file around arrays nested `depth` deep, `width` numbers at each level.
juce::String settingsAroundNestedArrays (int depth, int width)
{
    juce::MemoryOutputStream out;
    out << R"({"theme": "white", "unknown": )";
    for (int level = 0; level < depth; ++level)
    {
        out << "[";
        for (int i = 0; i < width; ++i)
            out << i << ",";
    }
    out << repeated ("]", depth) << R"(, "lang": "en", "more": {"deeper": {"deepest": 1}}, "oversampling": 2})";
    return out.toUTF8();
}

juce::File newSiblingOfTheSettingsFile()
{
    return getUiSettingsFile().getSiblingFile ("other-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}
} // namespace

// What the plug-in does not know is left behind where the file is read: a change writes only the
// settings. Written back with its indents, a nesting like this one grows with the square of its depth,
// to tens of megabytes, more than the reader then accepts.
TEST_F (OutsideInput, AChangeOfASettingWritesOnlyTheSettingsInTimeLinearInTheFile)
{
    writeText (getUiSettingsFile(), settingsAroundNestedArrays (250, 230));
    ASSERT_GT (getUiSettingsFile().getSize(), 190000);

    ASSERT_TRUE (storeUiSetting ("lang", "de"));
    EXPECT_LT (getUiSettingsFile().getSize(), 1024);
    EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true), R"({"theme": "white", "lang": "de", "oversampling": 2})");

    const auto changing = [] (int depth)
    {
        return newInputEveryRun<juce::File> ([depth]
        {
            const auto file = newSiblingOfTheSettingsFile();
            writeText (file, settingsAroundNestedArrays (depth, 500));
            return file;
        },
        [] (const juce::File& file)
        {
            file.moveFileTo (getUiSettingsFile());
            storeUiSetting ("lang", "de");
        });
    };
    EXPECT_LT (inputcost::growthFromNTo8N (changing, 30), inputcost::linearGrowthLimit);
}

// A file larger than anything the plug-in writes is not loaded: it holds no settings, and is moved
// aside at the next change as a damaged one is.
TEST_F (OutsideInput, ASettingsFileOverTheBoundIsNotLoadedAndIsMovedAsideAtTheNextChange)
{
    // Sparse files: their size takes neither disk space nor time to write.
    const auto fileOf = [] (juce::int64 bytes)
    {
        const auto file = newSiblingOfTheSettingsFile();
        writeText (file, R"({"theme": "white"})");
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) bytes);
        return file;
    };

    const auto reading = [&] (int mebibytes)
    {
        return [file = fileOf ((juce::int64) mebibytes << 20)]
        {
            for (int i = 0; i < 20; ++i)
            {
                file.moveFileTo (getUiSettingsFile());
                loadUiSettings();
                getUiSettingsFile().moveFileTo (file);
            }
        };
    };
    // The same cost at any size: loading the file would cost about 8 times as much.
    const auto limit = inputcost::growthFactor / 2.0;
    EXPECT_LT (inputcost::growthFromNTo8N (reading, 5, limit), limit);

    const auto size = (juce::int64) largestOutsideDocument + 1;
    ASSERT_TRUE (fileOf (size).moveFileTo (getUiSettingsFile()));
    EXPECT_EQ (loadUiSettings().getDynamicObject()->getProperties().size(), 0);

    const auto backup = getUnreadableUiSettingsBackup();
    ASSERT_TRUE (storeUiSetting ("lang", "de"));
    EXPECT_EQ (backup.getSize(), size);
    EXPECT_EQ (juce::JSON::toString (loadUiSettings(), true), R"({"lang": "de"})");
}
