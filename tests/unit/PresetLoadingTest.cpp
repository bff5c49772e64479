/*
 * Tests how the preset manager loads presets into the processor's parameter state and reports
 * edits. A load applies the state, makes its key current and posts one notification; parameter
 * changes made before the posted messages are delivered count as the load's own. The fixture
 * builds a manager with two factory presets and drives the message queue by hand: loadAndSettle
 * loads, delivers what was posted and zeroes changeCount, while tick runs one edit check and
 * delivers its notifications. The tests cover edits from other threads, the before-load hook, user
 * files read from disk, failing loads, wrap-around stepping, synchronous factory loads and
 * deferred clearing, including work posted before the manager is destroyed.
 */
#include "PresetTestSupport.h"

#include <climits>
#include <thread>

using namespace korva;
using namespace korva::test;

namespace
{
class PresetLoading : public PresetManagerTest
{
protected:
    // Gain 0.1 for "f-low" and 0.9 for "f-high" give each load a value the tests can read back to
    // tell which preset was applied.
    void SetUp() override
    {
        makeManager ({ factoryPreset ("f-low", "Low", "A", processor.stateXmlWith ("gain", 0.1)),
                       factoryPreset ("f-high", "High", "B", processor.stateXmlWith ("gain", 0.9)) });
    }

    /** Loads and lets the message thread work off what the load posted. */
    void loadAndSettle (const juce::String& key)
    {
        // An ASSERT in a void helper returns only from the helper, so a failed load skips the rest
        // of loadAndSettle while the calling test carries on, marked as failed.
        ASSERT_TRUE (manager->loadPreset (key));
        deliverPostedMessages();
        // Zeroing after delivery leaves changeCount holding only notifications caused after the
        // load has settled.
        changeCount = 0;
    }

    /** One tick of the manager's 50 ms check, then the notifications it posted. */
    void tick()
    {
        // Calling the check by hand in place of the timer lets each test decide exactly when edits
        // are detected.
        manager->checkForEdits();
        deliverPostedMessages();
    }
};

/** Runs a function on a thread that is not the message thread and waits for it. */
void onOtherThread (const std::function<void()>& fn)
{
    // Joining before returning means the change made on the worker has happened by the time
    // onOtherThread returns.
    std::thread worker (fn);
    worker.join();
}
} // namespace

TEST_F (PresetLoading, LoadAppliesTheStateMakesItCurrentAndNotifiesOnce)
{
    ASSERT_TRUE (manager->loadPreset ("f-high"));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.9f);
    EXPECT_EQ (current()["uuid"].toString(), "f-high");
    EXPECT_EQ (current()["name"].toString(), "High");
    EXPECT_FALSE (manager->isModified());

    // Until the message thread has worked off what the load queued, changes are the load's own.
    EXPECT_TRUE (manager->isLoading());
    // Delivering the load's messages ends the loading phase; the tick then shows that the load's
    // own parameter changes are not taken for an edit, so the one notification is the load's.
    deliverPostedMessages();
    tick();
    EXPECT_FALSE (manager->isLoading());
    EXPECT_FALSE (manager->isModified());
    EXPECT_EQ (changeCount, 1);
}

TEST_F (PresetLoading, FirstEditNotifiesExactlyOnceOnTheMessageThread)
{
    loadAndSettle ("f-low");

    // Atomic because onChange could run on the worker if a notification were not moved to the
    // message thread; it counts any such calls.
    std::atomic<int> offThreadCalls { 0 };
    manager->onChange = [&]
    {
        ++changeCount;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offThreadCalls;
    };

    // Host automation arrives on another thread; the check finds it on the message thread.
    onOtherThread ([this] { processor.setValue ("gain", 0.4f); });
    // The change made on the worker is not seen until the check runs on the message thread.
    EXPECT_FALSE (manager->isModified());
    tick();
    EXPECT_TRUE (manager->isModified());
    EXPECT_EQ (changeCount, 1);

    // Once the preset is modified, further edits on either thread add no notification: only the
    // step from clean to modified notifies.
    processor.setValue ("gain", 0.5f);
    onOtherThread ([this] { processor.setValue ("on", 1.0f); });
    tick();
    tick();
    EXPECT_EQ (changeCount, 1);
    EXPECT_EQ (offThreadCalls.load(), 0);
    EXPECT_TRUE ((bool) current()["modified"]);
}

TEST_F (PresetLoading, ChangesWhileAPresetIsAppliedDoNotMarkIt)
{
    ASSERT_TRUE (manager->loadPreset ("f-low"));
    processor.setValue ("gain", 0.7f);   // still inside the load, before its posted message arrives
    // A mark made while the load is still in progress is ignored as well.
    manager->markModified();
    tick();                              // still inside the load: nothing counts yet
    EXPECT_FALSE (manager->isModified());

    deliverPostedMessages();
    tick();
    EXPECT_EQ (changeCount, 1);          // the load's own notification only
    EXPECT_FALSE (manager->isModified());
}

TEST_F (PresetLoading, MarkModifiedNotifiesAtOnceOnlyForACleanPreset)
{
    loadAndSettle ("f-low");

    manager->markModified();
    EXPECT_EQ (changeCount, 1);          // at once, without waiting for the timer
    // A second mark and a further edit on an already modified preset notify nothing more.
    manager->markModified();
    processor.setValue ("gain", 0.6f);
    tick();
    EXPECT_EQ (changeCount, 1);
}

TEST_F (PresetLoading, BeforeLoadCallbackUpgradesACopyBeforeItIsApplied)
{
    juce::ValueTree seen;
    // The hook gets the tree before it is applied; setting "mode" to 2 shows that its edits reach
    // the processor.
    manager->onBeforeStateLoad = [&] (juce::ValueTree& tree)
    {
        seen = tree;
        for (auto child : tree)
            if (child["id"].toString() == "mode")
                child.setProperty ("value", 2.0, nullptr);
    };

    ASSERT_TRUE (manager->loadPreset ("f-high"));
    EXPECT_FLOAT_EQ (processor.value ("mode"), 2.0f);
    EXPECT_TRUE (seen.isValid());

    // Loading again reads the factory XML anew: the stored preset was not changed by the upgrade.
    processor.setValue ("mode", 0.0f);
    // With the hook removed, loading again yields mode 0, so the hook's edit changed a copy and
    // not the stored factory XML.
    manager->onBeforeStateLoad = nullptr;
    ASSERT_TRUE (manager->loadPreset ("f-high"));
    EXPECT_FLOAT_EQ (processor.value ("mode"), 0.0f);
}

TEST_F (PresetLoading, UserPresetIsReadFromDiskOnEveryLoad)
{
    // The file is written after SetUp built the manager, so the list must be rebuilt before the
    // key exists.
    writeText (presetFile ("Disk.preset"), wrappedPreset ("u-disk", "Disk", "", 0.3));
    manager->rebuildPresetList();
    loadAndSettle ("u-disk");
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.3f);

    // The same key now points at a file holding 0.6; the second load applies it, so the file is
    // read on each load.
    writeText (presetFile ("Disk.preset"), wrappedPreset ("u-disk", "Disk", "", 0.6));
    loadAndSettle ("u-disk");
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.6f);

    // With the file gone the load fails, an unknown key fails too, and neither notifies nor
    // changes gain from 0.6.
    presetFile ("Disk.preset").deleteFile();
    EXPECT_FALSE (manager->loadPreset ("u-disk"));
    EXPECT_FALSE (manager->loadPreset ("unknown"));
    tick();
    EXPECT_EQ (changeCount, 0);
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.6f);
}

TEST_F (PresetLoading, StateElementInOtherLetterCaseLoads)
{
    // The state element is "params" in lower case, and the second file has a bare "Params" root
    // carrying the uuid; both load.
    writeText (presetFile ("Odd.preset"),
               R"(<KorvaPreset uuid="u-odd" name="Odd"><params><PARAM id="gain" value="0.2"/></params></KorvaPreset>)");
    writeText (presetFile ("Bare.preset"), R"(<Params uuid="u-bare"><PARAM id="gain" value="0.3"/></Params>)");
    manager->rebuildPresetList();
    loadAndSettle ("f-high");

    EXPECT_TRUE (manager->loadPreset ("u-odd"));
    EXPECT_EQ (current()["uuid"].toString(), "u-odd");
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.2f);
    // The processor's state keeps its own type, PARAMS, whatever case the file used.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMS");

    // The bare file's key is not asserted here, so its record is found by name.
    const auto bare = std::find_if (manager->getPresetList().begin(), manager->getPresetList().end(),
                                    [] (const PresetRecord& r) { return r.name == "Bare"; });
    ASSERT_NE (bare, manager->getPresetList().end());
    EXPECT_TRUE (manager->loadPreset (bare->key));
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.3f);
}

TEST_F (PresetLoading, TreeOfAnotherTypeFailsBeforeItBecomesCurrent)
{
    // Rebuilt with a preset whose root element is "Other", a type the processor's state does not
    // have.
    makeManager ({ factoryPreset ("f-ok", "Ok", "", processor.stateXmlWith ("gain", 0.9)),
                   factoryPreset ("f-other", "Other", "", R"(<Other><PARAM id="gain" value="0.2"/></Other>)") });
    loadAndSettle ("f-ok");

    // The failed load leaves the current key, the notification count and the gain as they were.
    EXPECT_FALSE (manager->loadPreset ("f-other"));
    deliverPostedMessages();
    EXPECT_EQ (current()["uuid"].toString(), "f-ok");
    EXPECT_EQ (changeCount, 0);
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.9f);
}

TEST_F (PresetLoading, AdjacentPresetWrapsAroundTheList)
{
    std::vector<FactoryPreset> five;
    for (int i = 0; i < 5; ++i)
        five.push_back (factoryPreset ("k" + juce::String (i), "P" + juce::String (i), "C",
                                       processor.stateXmlWith ("gain", 0.1 * (i + 1))));
    makeManager (five);

    // A startIndex of -1 means no current preset. From a current preset the target is start plus
    // delta wrapped into 0..4: 1 + 7 = 8 lands on 3, and 1 - 7 = -6 lands on 4. INT_MAX leaves a
    // remainder of 2 when divided by 5, so 1 + INT_MAX lands on 3 and 4 + INT_MAX on 1.
    struct Case { int startIndex; int delta; int expectedIndex; };
    const Case cases[] {
        { -1, 1, 0 }, { -1, -1, 4 }, { -1, 0, 4 }, { 1, 7, 3 }, { 1, -7, 4 }, { 4, 1, 0 }, { 0, -1, 4 }, { 2, 0, 2 },
        // Steps at the int limits, where start + step itself would overflow.
        { 1, INT_MAX, 3 }, { 4, INT_MAX, 1 }, { -1, INT_MAX, 1 }, { 4, INT_MIN, 1 }, { -1, INT_MIN, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startIndex) + " + " + juce::String (c.delta));
        // An empty key clears the current preset for the -1 cases.
        manager->setCurrentPreset (c.startIndex >= 0 ? "k" + juce::String (c.startIndex) : juce::String());
        manager->loadAdjacentPreset (c.delta);
        EXPECT_EQ ((int) current()["index"], c.expectedIndex);
        // Preset i holds gain 0.1 * (i + 1), so the gain confirms which preset was applied and not
        // just the reported index.
        EXPECT_FLOAT_EQ (processor.value ("gain"), 0.1f * (float) (c.expectedIndex + 1));
    }
}

TEST_F (PresetLoading, AdjacentPresetOnEmptyAndOneEntryLists)
{
    // On an empty list a step loads nothing and leaves no current preset.
    makeManager();
    manager->loadAdjacentPreset (1);
    EXPECT_EQ (current()["uuid"].toString(), "");

    makeManager ({ factoryPreset ("only", "Only", "", processor.stateXmlWith ("gain", 0.2)) });
    // With one entry any step lands on it, and the -3 step reloads it, replacing the edited 0.7
    // with its stored 0.2.
    manager->loadAdjacentPreset (1);
    processor.setValue ("gain", 0.7f);
    manager->loadAdjacentPreset (-3);
    EXPECT_EQ (current()["uuid"].toString(), "only");
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.2f);
}

TEST_F (PresetLoading, SyncFactoryLoadAppliesAtOnceWithoutNotification)
{
    writeText (presetFile ("User.preset"), wrappedPreset ("u-1", "User", ""));
    // One valid, one unparsable and one wrongly typed factory preset, plus a user preset.
    makeManager ({ factoryPreset ("f-ok", "Ok", "", processor.stateXmlWith ("gain", 0.35)),
                   factoryPreset ("f-bad", "Bad", "", "<<<not xml"),
                   factoryPreset ("f-other", "Other", "", "<OTHER/>") });

    auto migrations = 0;
    manager->onBeforeStateLoad = [&] (juce::ValueTree&) { ++migrations; };

    // The synchronous load refuses a user key, bad XML, a wrong root type and an unknown key, and
    // runs the hook for none of them.
    EXPECT_FALSE (manager->loadFactoryPresetSync ("u-1"));
    EXPECT_FALSE (manager->loadFactoryPresetSync ("f-bad"));
    EXPECT_FALSE (manager->loadFactoryPresetSync ("f-other"));
    EXPECT_FALSE (manager->loadFactoryPresetSync ("missing"));
    EXPECT_EQ (migrations, 0);

    EXPECT_TRUE (manager->loadFactoryPresetSync ("f-ok"));
    EXPECT_EQ (migrations, 1);
    EXPECT_FLOAT_EQ (processor.value ("gain"), 0.35f);
    EXPECT_EQ (current()["uuid"].toString(), "f-ok");
    // Even after delivery and a check, the synchronous load leaves no notification and no modified
    // flag.
    deliverPostedMessages();
    tick();
    EXPECT_EQ (changeCount, 0);
    EXPECT_FALSE (manager->isModified());
}

TEST_F (PresetLoading, ClearingFromAnotherThreadHappensLaterOnTheMessageThread)
{
    loadAndSettle ("f-low");
    processor.setValue ("gain", 0.5f);
    tick();
    ASSERT_TRUE (manager->isModified());
    changeCount = 0;

    // Called from a worker, the clear is deferred: the current preset stays until the posted
    // message is delivered.
    onOtherThread ([this] { manager->clearCurrentPresetAsync(); });
    EXPECT_EQ (current()["uuid"].toString(), "f-low");

    deliverPostedMessages();
    EXPECT_EQ (current()["uuid"].toString(), "");
    EXPECT_EQ ((int) current()["index"], -1);
    EXPECT_FALSE ((bool) current()["modified"]);
    EXPECT_EQ (changeCount, 1);
    tick();                              // the values now standing are the restored state's own
    EXPECT_EQ (changeCount, 1);

    // On the message thread it happens before the call returns.
    manager->setCurrentPreset ("f-high");
    // On the message thread the clear takes effect before the call returns.
    manager->clearCurrentPresetAsync();
    EXPECT_EQ (current()["uuid"].toString(), "");
}

TEST_F (PresetLoading, WorkPostedBeforeDestructionDoesNothingAfterIt)
{
    // Work is posted from another thread and the manager is destroyed before delivery; the
    // delivered messages then cause no notification.
    onOtherThread ([this]
                   {
                       manager->clearCurrentPresetAsync();
                       manager->markModified();
                   });
    manager.reset();
    deliverPostedMessages();
    EXPECT_EQ (changeCount, 0);

    // Without an editor there is no callback, and notifications are simply dropped.
    makeManager();
    // With no callback set, a notification has nowhere to go; the test passes if marking and
    // delivering fail nothing.
    manager->onChange = nullptr;
    manager->markModified();
    deliverPostedMessages();
}
