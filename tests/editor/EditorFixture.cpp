#include "EditorFixture.h"

#include "editor/UiSettingsFile.h"
#include "support/TestFonts.h"

#include <unistd.h>

namespace juce::detail
{
// The framework's own dispatch step; its public wrapper exists only in builds that allow modal
// loops, which the plug-in does not.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

void EditorFixture::SetUp()
{
    // Every test here starts a web view, whose page lays itself out in the fonts it finds.
    const auto fontsMissing = testfonts::whatIsMissing();
    ASSERT_TRUE (fontsMissing.isEmpty()) << fontsMissing;

    // Each test a home folder of its own below the one the test command gives (the per-user
    // application-data folder follows it), so tests may run in parallel.
    previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = juce::File (previousHome).getChildFile ("editor")
               .getChildFile (juce::String (info->test_suite_name()) + "." + info->name());
    home.deleteRecursively();
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

void EditorFixture::TearDown()
{
    openedEditor.reset();
    processorInstance.reset();
    pump (20);
    home.deleteRecursively();
    setenv ("HOME", previousHome.toRawUTF8(), 1);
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

KorvaLabAudioProcessorEditor& EditorFixture::openOnDesktop()
{
    auto& e = openEditor();
    e.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    e.setVisible (true);
    return e;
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
    // What is posted already is delivered however late this thread gets to run.
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }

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
    return pumpUntil ([this, timeoutMs] { return (bool) evaluate ("window.__korvaUiAlive === true", timeoutMs); }, timeoutMs);
}

int EditorFixture::webProcessOfThisProcess()
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (pid > 0 && fields.size() > 3 && fields[2].getIntValue() == (int) getpid()
            && entry.getFile().getChildFile ("cmdline").loadFileAsString().contains ("juce_linux_subprocess"))
            return pid;
    }
    return 0;
}
