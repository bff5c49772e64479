// What the plug-in writes as numbers does not depend on the C++ global locale that the host (or
// another plug-in in its process) sets: its state, presets, settings and parameter texts read the
// same under a locale with a decimal comma and digit grouping as under the classic one.
#include "PresetTestSupport.h"

#include "editor/UiSettingsFile.h"
#include "processor/PluginProcessor.h"

#include <locale>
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
