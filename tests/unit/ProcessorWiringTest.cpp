// The processor's links to the preset manager: the start preset at construction, migration of
// every preset, and forgetting the current preset when the host restores a state.
#include "presets/PatchRandomizer.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using korva::test::deliverPostedMessages;

class ProcessorWiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<KorvaLabAudioProcessor>();
        ASSERT_NE (processor->presetManager, nullptr);
        processor->presetManager->onChange = [this] { ++changeCount; };
    }

    void TearDown() override
    {
        processor.reset();
        deliverPostedMessages();
    }

    korva::PresetManager& manager() { return *processor->presetManager; }
    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    korva::test::ScopedUserDataFolder userData;
    std::unique_ptr<KorvaLabAudioProcessor> processor;
    int changeCount = 0;
};

TEST_F (ProcessorWiring, ANewInstanceIsOnTheStartPresetUnmodified)
{
    // A host scanning the plug-in constructs it and goes: nothing may appear in the user's folder.
    EXPECT_FALSE (userData.getRoot().getChildFile ("KORVA").exists());

    EXPECT_NE (processor->patchRandomizer, nullptr);
    EXPECT_EQ (manager().getCurrentKey(), "factory-start-0001");
    EXPECT_EQ (manager().getPresetStateJson()["current"]["name"].toString(), "Start");
    EXPECT_EQ (processor->getMacroName (0), "Noise");
    EXPECT_EQ (processor->getMacroName (1), "CUTOFF");
    EXPECT_EQ (processor->getMacroName (2), "RESO");
    EXPECT_EQ (plain ("filterType"), 2.0f);
    EXPECT_FLOAT_EQ (plain ("macro1"), 0.715f);
    EXPECT_EQ ((int) processor->parameters.state["schemaVersion"], 2);

    // The start preset's own parameter changes, delivered later, do not count as edits.
    deliverPostedMessages();
    manager().checkForEdits();
    deliverPostedMessages();
    EXPECT_FALSE (manager().isModified());
    EXPECT_FALSE (manager().isLoading());
    EXPECT_EQ (changeCount, 0);
}

TEST_F (ProcessorWiring, PresetsLoadThroughTheStateMigration)
{
    // Saved before the grain spray existed, and with ids this version no longer has.
    ASSERT_TRUE (manager().loadFactoryPresetSync ("980c8939-fafe-4cc4-b237-a7b862ce6ae3"));

    int parameters = 0;
    for (const auto& child : processor->parameters.state)
        if (child.hasType ("PARAM") && korva::findParameterDefinition (child["id"].toString()) != nullptr)
            ++parameters;
    EXPECT_EQ (parameters, korva::numParameters);
    EXPECT_EQ (plain ("grSpray"), 35.0f);
    EXPECT_EQ (processor->getMacroName (0), "M1");
    EXPECT_EQ (processor->getMacroName (1), "Grain");
}

TEST_F (ProcessorWiring, ARestoreOnTheMessageThreadForgetsThePresetBeforeReturning)
{
    const auto state = savedState();
    processor->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (manager().getCurrentKey(), juce::String());
    EXPECT_FALSE (manager().isModified());
    deliverPostedMessages();
    EXPECT_EQ (changeCount, 1);
}

TEST_F (ProcessorWiring, ARestoreOnAnotherThreadLeavesTheChangeToTheMessageThread)
{
    deliverPostedMessages();   // the start preset's loading flag comes down
    processor->setMacroName (1, "Edited");
    ASSERT_TRUE (manager().isModified());
    changeCount = 0;

    const auto state = savedState();
    std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();

    EXPECT_EQ (manager().getCurrentKey(), "factory-start-0001");
    EXPECT_TRUE (manager().isModified());
    EXPECT_EQ (changeCount, 0);

    deliverPostedMessages();
    EXPECT_EQ (manager().getCurrentKey(), juce::String());
    EXPECT_FALSE (manager().isModified());
    EXPECT_GE (changeCount, 1);
}

TEST_F (ProcessorWiring, AnUnreadableChunkKeepsTheCurrentPreset)
{
    const char garbage[] = "not a state";
    processor->setStateInformation (garbage, (int) sizeof (garbage));
    deliverPostedMessages();
    EXPECT_EQ (manager().getCurrentKey(), "factory-start-0001");
}
} // namespace
