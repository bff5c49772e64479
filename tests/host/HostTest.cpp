// Loads the built VST3 bundle through JUCE's VST3 hosting, exactly as a DAW would, and checks what
// a host sees: identity, buses, layouts, tail, MIDI answers, parameters, state and processing.
#include "processor/ParameterTable.h"
#include "tests/support/TestFonts.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <csignal>

#include <cmath>

namespace
{
// Stays empty until main fills it from the command line, which happens before RUN_ALL_TESTS, so
// every suite set-up reads the resolved path.
juce::String bundlePath;
}

// Has external linkage, unlike the variable it returns, so code outside this file's unnamed
// namespace can read the bundle path that main resolved.
juce::String tarnovelaBundlePath() { return bundlePath; }

namespace
{

// One instance serves every test in the suite, so parameter values and layouts one test sets carry
// into the next; each test therefore sets the values it then checks.
class HostedPlugin : public ::testing::Test
{
protected:
    // A fatal assert here returns from this function early and leaves instance null, so the bundle
    // must hold exactly one plug-in type for any test to get an instance.
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath);
        ASSERT_EQ (found.size(), 1) << "no plug-in found in " << bundlePath;

        // The descriptions in found are owned by that array and deleted when this function
        // returns, so the test keeps its own copy.
        description = std::make_unique<juce::PluginDescription> (*found[0]);
        juce::String error;
        instance = format.createInstanceFromDescription (*description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    // Runs inside RUN_ALL_TESTS, so the instance is released while main's JUCE initialiser still
    // lives, not later during static destruction.
    static void TearDownTestSuite()
    {
        instance.reset();
        description.reset();
    }

    // Linear search comparing names cut to 128 characters; it returns the first match, or nullptr
    // when no parameter has that name.
    static juce::AudioProcessorParameter* parameterNamed (const juce::String& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (128) == name)
                return p;
        return nullptr;
    }

    static inline std::unique_ptr<juce::PluginDescription> description;
    static inline std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedPlugin, ReportsItsIdentity)
{
    EXPECT_EQ (description->name, "Tarnovela");
    EXPECT_EQ (description->manufacturerName, "KORVA");
    EXPECT_EQ (description->version, "1.1.0");
    EXPECT_TRUE (description->category.contains ("Fx")) << description->category;
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (instance->getName(), "Tarnovela");
}

TEST_F (HostedPlugin, AnswersTailAndMidiQuestions)
{
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 60.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());
}

TEST_F (HostedPlugin, HasOneStereoBusEachWay)
{
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getChannelCountOfBus (true, 0), 2);
    EXPECT_EQ (instance->getChannelCountOfBus (false, 0), 2);
}

// Only equal mono or equal stereo pairs are accepted. The stereo layout is set again at the end so
// that later tests in the shared instance run on stereo.
TEST_F (HostedPlugin, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (Set::stereo());
    stereo.outputBuses.add (Set::stereo());
    EXPECT_TRUE (instance->setBusesLayout (stereo));
}

// The host's index i must match definition i, with Bypass appended after them all. Defaults are
// compared in the host's normalised 0 to 1 form, converted through each definition's own range.
TEST_F (HostedPlugin, ExposesEveryParameterInOrderThenBypass)
{
    const auto& definitions = korva::parameterDefinitions();
    const auto params = instance->getParameters();
    ASSERT_EQ (params.size(), (int) definitions.size() + 1);

    for (size_t i = 0; i < definitions.size(); ++i)
    {
        const auto& definition = definitions[i];
        auto* p = params[(int) i];
        EXPECT_EQ (p->getName (128), definition.name) << "host index " << i;

        const auto expectedDefault = definition.range.convertTo0to1 (definition.defaultValue);
        EXPECT_NEAR (p->getDefaultValue(), expectedDefault, 1.0e-6f) << definition.id;
        EXPECT_TRUE (p->isAutomatable()) << definition.id;
    }

    auto* bypass = params.getLast();
    EXPECT_EQ (bypass->getName (128), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), bypass);
}

// The state saved with cutoff at 0.25 and filter at 1.0 must bring back every parameter, including
// Bypass, to within 1e-5, after both have been moved to 0.9 and 0.0.
TEST_F (HostedPlugin, StateRoundTripsThroughTheHostInterface)
{
    auto* cutoff = parameterNamed ("Cutoff");
    auto* filter = parameterNamed ("Filter");
    ASSERT_NE (cutoff, nullptr);
    ASSERT_NE (filter, nullptr);

    cutoff->setValueNotifyingHost (0.25f);
    filter->setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 8u);

    std::vector<float> before;
    for (auto* p : instance->getParameters())
        before.push_back (p->getValue());

    cutoff->setValueNotifyingHost (0.9f);
    filter->setValueNotifyingHost (0.0f);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto params = instance->getParameters();
    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (params[i]->getValue(), before[(size_t) i], 1.0e-5f) << params[i]->getName (64);
}

// A chunk the plug-in cannot read must leave the current values untouched, so cutoff stays at the
// 0.4 set just before.
TEST_F (HostedPlugin, IgnoresAGarbageChunk)
{
    auto* cutoff = parameterNamed ("Cutoff");
    ASSERT_NE (cutoff, nullptr);
    cutoff->setValueNotifyingHost (0.4f);

    const char garbage[] = "VC2!\xff\xff\xff\x7fnot xml at all";
    instance->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_NEAR (cutoff->getValue(), 0.4f, 1.0e-5f);
}

// Sizes cover one sample, an empty block, odd lengths and the prepared maximum again after the
// small blocks; only finiteness of every output sample is checked.
TEST_F (HostedPlugin, ProcessesBlocksOfAnySizeWithFiniteOutput)
{
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    for (int size : { 512, 1, 0, 17, 333, 512 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block of " << size;
    }
    instance->releaseResources();
}

/** Fails each test that starts without the tests' fonts: the host opens the plug-in's window in
    most of them, and one process runs many (a session's instance lives through them all). */
struct TestFontsRequired : ::testing::EmptyTestEventListener
{
    // Runs as each test starts, so a missing font is recorded as a failure of that test rather
    // than of the whole run.
    void OnTestStart (const ::testing::TestInfo&) override
    {
        const auto missing = testfonts::whatIsMissing();
        EXPECT_TRUE (missing.isEmpty()) << missing;
    }
};
} // namespace

int main (int argc, char** argv)
{
    // As a DAW does: Xlib used from several threads, and X errors (a window manager's atom that
    // does not exist under a bare X server, say) logged rather than ending the process.
    // Hosts ignore SIGPIPE: a web process that has gone must not take the host down with it.
    std::signal (SIGPIPE, SIG_IGN);
    // Called before the JUCE initialiser below so that it comes ahead of any other Xlib call,
    // which multithreaded Xlib use requires.
    XInitThreads();
    // Installing any handler replaces Xlib's default one, which exits the process; Xlib does not
    // use the returned value.
    XSetErrorHandler ([] (Display*, XErrorEvent* e)
    {
        std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) e->error_code, (int) e->request_code);
        return 0;
    });

    // Lives until main returns, after every test suite and its tear-down have run.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append (new TestFontsRequired);

    // InitGoogleTest has already removed its own flags from argv, so argv[1] is the bundle path
    // even when gtest flags come first; without a path the run ends with status 2.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path to Tarnovela.vst3>\n", argv[0]);
        return 2;
    }

    // A relative path is resolved against the working directory.
    bundlePath = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    return RUN_ALL_TESTS();
}
