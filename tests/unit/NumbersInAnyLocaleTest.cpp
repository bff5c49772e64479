// What the plug-in writes as numbers does not depend on the locale that the host (or another
// plug-in in its process) sets, the C++ global one or the C library's numeric one: its state,
// presets, settings, parameter texts and time texts read the same under a locale with a decimal
// comma and digit grouping as under the classic one.
#include "PresetTestSupport.h"

#include "editor/UiSettingsFile.h"
#include "processor/PluginProcessor.h"

#include <clocale>
#include <cstdio>
#include <locale>
#include <regex>
#include <sstream>

using korva::test::ScopedUserDataFolder;

namespace
{
// A decimal comma, a point between groups of three digits: German and Turkish write numbers so,
// and a stream that formats by this locale writes 1234.5 as "1.234,5". A facet of its own needs
// no locale installed on the machine.
struct CommaAndGroups : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class ScopedGlobalLocale
{
public:
    explicit ScopedGlobalLocale (const std::locale& l) : previous (std::locale::global (l)) {}
    ~ScopedGlobalLocale() { std::locale::global (previous); }

private:
    std::locale previous;
};

const std::locale commaLocale (std::locale::classic(), new CommaAndGroups);

/** The C library's numeric locale set to one with a decimal comma, as a host in German sets it
    (LC_NUMERIC alone, its C++ global locale left classic). The locale is made in a folder of its
    own from a definition of its numbers only, so that it needs no locale installed. */
class ScopedCommaNumericLocale
{
public:
    ScopedCommaNumericLocale()
    {
        folder.createDirectory();
        const auto definition = folder.getChildFile ("comma.def");
        definition.replaceWithText ("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                    "grouping 3;3\nEND LC_NUMERIC\n");
        // Every other category is left undefined, which localedef reports (-c writes it anyway).
        juce::ChildProcess localedef;
        if (localedef.start (juce::StringArray { "localedef", "-c", "-f", "ANSI_X3.4-1968", "-i", definition.getFullPathName(),
                                                 folder.getChildFile ("comma").getFullPathName() }, 0))
            localedef.waitForProcessToFinish (60000);

        ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        set = std::setlocale (LC_NUMERIC, "comma") != nullptr;
    }

    ~ScopedCommaNumericLocale()
    {
        std::setlocale (LC_NUMERIC, previous.c_str());
        ::unsetenv ("LOCPATH");
        folder.deleteRecursively();
    }

    bool set = false;

private:
    std::string previous { std::setlocale (LC_NUMERIC, nullptr) };
    juce::File folder { juce::File::createTempFile ("locale") };
};

class NumbersInAnyLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The facet formats as meant, so the tests below would see a plug-in that used it.
        std::ostringstream probe;
        probe.imbue (commaLocale);
        probe << 1234.5;
        ASSERT_EQ (probe.str(), "1.234,5");

        // Every parameter off its default, at values with many digits, some of them above 1000.
        juce::Random random (4242);
        for (auto* p : processor().getParameters())
            p->setValueNotifyingHost (random.nextFloat());
    }

    KorvaLabAudioProcessor& processor()
    {
        if (instance == nullptr)
            instance = std::make_unique<KorvaLabAudioProcessor>();
        return *instance;
    }

    static juce::MemoryBlock chunkOf (juce::AudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // No value holds a comma; the only numbers with one would be ours.
    static void expectNoComma (const juce::XmlElement& params)
    {
        for (auto* param : params.getChildWithTagNameIterator ("PARAM"))
            EXPECT_FALSE (param->getStringAttribute ("value").containsChar (',')) << param->getStringAttribute ("id");
    }

    ScopedUserDataFolder userData;
    std::unique_ptr<KorvaLabAudioProcessor> instance;
};
} // namespace

TEST_F (NumbersInAnyLocale, AStateChunkIsWrittenAsInTheClassicLocaleAndReadsBackBitwise)
{
    const auto classic = chunkOf (processor());

    const ScopedGlobalLocale comma (commaLocale);
    const auto written = chunkOf (processor());
    EXPECT_EQ (written, classic);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), (int) written.getSize());
    ASSERT_NE (xml, nullptr);
    expectNoComma (*xml);

    // Read back under the same locale: every value as it was, so the next save writes the same bytes.
    KorvaLabAudioProcessor restored;
    restored.setStateInformation (written.getData(), (int) written.getSize());
    EXPECT_EQ (chunkOf (restored), written);
}

TEST_F (NumbersInAnyLocale, APresetIsWrittenAndLoadedBackBitwise)
{
    const ScopedGlobalLocale comma (commaLocale);
    ASSERT_TRUE (processor().presetManager->savePreset (juce::String::fromUTF8 ("Gr\xC3\xB6\xC3\x9F" "e"), "Tests", {}, {}).wasOk());

    const auto file = userData.presetsFolder().getChildFile (juce::String::fromUTF8 ("Gr\xC3\xB6\xC3\x9F" "e.preset"));
    const auto document = juce::parseXML (file);
    ASSERT_NE (document, nullptr);
    ASSERT_NE (document->getChildByName ("PARAMS"), nullptr);
    expectNoComma (*document->getChildByName ("PARAMS"));

    KorvaLabAudioProcessor other;
    const auto key = document->getStringAttribute ("uuid");
    other.presetManager->rebuildPresetList();
    ASSERT_TRUE (other.presetManager->loadPreset (key));
    EXPECT_EQ (chunkOf (other), chunkOf (processor()));
}

TEST_F (NumbersInAnyLocale, TheSettingsFileStaysJsonAndReadsBack)
{
    const ScopedGlobalLocale comma (commaLocale);
    ASSERT_TRUE (korva::storeUiSetting ("uiScale", 1.25));
    ASSERT_TRUE (korva::storeUiSetting ("theme", "white"));

    const auto text = korva::getUiSettingsFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\"uiScale\": 1.25")) << text;
    EXPECT_EQ ((double) korva::loadUiSettings()["uiScale"], 1.25);
    EXPECT_EQ (korva::loadUiSettings()["theme"].toString(), "white");
}

TEST_F (NumbersInAnyLocale, ParameterTextsAreTheClassicOnesAndReadBack)
{
    juce::StringArray classic;
    for (auto* p : processor().getParameters())
        classic.add (p->getText (p->getValue(), 1024));

    const ScopedGlobalLocale comma (commaLocale);
    const auto& params = processor().getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        const auto text = p->getText (p->getValue(), 1024);
        SCOPED_TRACE (p->getParameterID() + ": " + text);
        EXPECT_EQ (text, classic[i]);

        // Read back, the text gives the value it shows, to its last digit (well within a
        // ten-thousandth of the range, where a text read up to its comma would miss by far more).
        const auto& range = p->getNormalisableRange();
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (text)), p->convertFrom0to1 (p->getValue()),
                     1.0e-4f * (range.end - range.start));
    }
}

TEST_F (NumbersInAnyLocale, TimeTextsHaveAPointUnderACommaNumericLocale)
{
    const ScopedCommaNumericLocale comma;
    ASSERT_TRUE (comma.set) << "no locale with a decimal comma could be made (localedef, from Debian's locales)";
    char probe[16];
    std::snprintf (probe, sizeof (probe), "%.1f", 2.5);
    ASSERT_STREQ (probe, "2,5");

    // An ISO 8601 time to the millisecond, with a point before the milliseconds.
    const std::regex iso (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))");

    ASSERT_TRUE (processor().presetManager->savePreset ("Dated", "Tests", {}, {}).wasOk());
    const auto preset = juce::parseXML (userData.presetsFolder().getChildFile ("Dated.preset"));
    ASSERT_NE (preset, nullptr);
    const auto created = preset->getStringAttribute ("created");
    EXPECT_TRUE (std::regex_match (created.toStdString(), iso)) << created;

    // The marker of the first start, written by a preset manager that first lists its presets
    // under this locale.
    const auto marker = userData.presetsFolder().getChildFile (".migrated");
    ASSERT_TRUE (marker.deleteFile());
    instance.reset();
    processor().presetManager->getPresetList();
    const auto written = marker.loadFileAsString();
    EXPECT_TRUE (std::regex_match (written.toStdString(), iso)) << written;
}
