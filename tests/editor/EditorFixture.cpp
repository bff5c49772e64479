#include "EditorFixture.h"

#include "editor/UiSettingsFile.h"

namespace juce::detail
{
// The framework's own dispatch step; its public wrapper exists only in builds that allow modal
// loops, which the plug-in does not.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

void EditorFixture::SetUp()
{
    // Each test its own folder below the one the test command gives, so tests may run in parallel.
    previousUserData = juce::SystemStats::getEnvironmentVariable ("TARNOVELA_USER_DATA_DIR", {});
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto base = previousUserData.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (previousUserData)
                                                    : juce::File::getSpecialLocation (juce::File::tempDirectory);
    userData = base.getChildFile ("editor").getChildFile (juce::String (info->test_suite_name()) + "." + info->name());
    userData.deleteRecursively();
    userData.createDirectory();
    setenv ("TARNOVELA_USER_DATA_DIR", userData.getFullPathName().toRawUTF8(), 1);
}

void EditorFixture::TearDown()
{
    openedEditor.reset();
    processorInstance.reset();
    pump (20);
    userData.deleteRecursively();
    setenv ("TARNOVELA_USER_DATA_DIR", previousUserData.toRawUTF8(), 1);
}

KorvaLabAudioProcessor& EditorFixture::processor()
{
    if (processorInstance == nullptr)
        processorInstance = std::make_unique<KorvaLabAudioProcessor>();
    return *processorInstance;
}

KorvaLabAudioProcessorEditor& EditorFixture::openEditor()
{
    openedEditor = std::make_unique<KorvaLabAudioProcessorEditor> (processor());
    return *openedEditor;
}

juce::File EditorFixture::settingsFile() const
{
    return korva::getUiSettingsFile();
}

void EditorFixture::writeSettings (const juce::String& json) const
{
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText (json);
}

void EditorFixture::pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::var EditorFixture::evaluate (const juce::String& script, int timeoutMs)
{
    // Shared with the callback, which may still arrive after a timeout.
    struct Answer { bool done = false; juce::var value; };
    auto answer = std::make_shared<Answer>();

    openedEditor->getBrowser().evaluateJavascript (script, [answer] (juce::WebBrowserComponent::EvaluationResult r)
    {
        if (auto* value = r.getResult())
            answer->value = *value;
        answer->done = true;
    });
    pumpUntil ([&] { return answer->done; }, timeoutMs);
    return answer->value;
}

bool EditorFixture::waitForPage (int timeoutMs)
{
    return pumpUntil ([this] { return (bool) evaluate ("window.__korvaUiAlive === true", 500); }, timeoutMs);
}
