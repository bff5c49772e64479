#include "PresetTestSupport.h"

#include "editor/BrowserLaunch.h"

#include <sys/wait.h>

using korva::test::ScopedUserDataFolder;

namespace
{
// Puts a folder first on PATH for the object's lifetime.
class ScopedPathPrefix
{
public:
    explicit ScopedPathPrefix (const juce::File& folder) : previous (std::getenv ("PATH"))
    {
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previous).toRawUTF8(), 1);
    }

    ~ScopedPathPrefix() { ::setenv ("PATH", previous.toRawUTF8(), 1); }

private:
    juce::String previous;
};

// The framework starts the browser from a process of its own and does not wait for it: waiting
// for every child of the test's process lets everything that was launched finish first.
void waitForLaunchedProcesses()
{
    while (::waitpid (-1, nullptr, 0) > 0 || errno == EINTR)
    {
    }
}
} // namespace

TEST (BrowserLaunch, OnlyHttpsAddressesMadeOfUrlCharactersLeave)
{
    const std::pair<const char*, bool> cases[] {
        { "https://example.org", true }, { "  HTTPS://example.org/a ", true },
        { "https://example.org/a-b_c.d~e/f?g=h&i=%20j#k(l)*'!+,;=:@[::1]", true },
        { "http://example.org", false }, { "file:///etc/passwd", false }, { "javascript:alert(1)", false },
        { "", false }, { "https:/", false },
        { "https://example.org/$(id)", false }, { "https://example.org/`id`", false },
        { "https://example.org/\"", false }, { "https://example.org/\\", false }, { "https://example.org/a b", false },
        { "https://example.org/a\tb", false }, { "https://example.org/a\nb", false }, { "https://example.org/\x7f", false },
        { "https://example.org/<a>{|}^", false }, { "https://example.org/\xC3\xBC", false },
    };
    for (const auto& [address, opens] : cases)
        EXPECT_EQ (korva::isOpenableAddress (juce::String::fromUTF8 (address)), opens) << address;
}

TEST (BrowserLaunch, HandsTheAddressUnchangedToXdgOpenAndRunsNothingElse)
{
    ScopedUserDataFolder folder;
    const auto bin = folder.getRoot().getChildFile ("bin");
    const auto record = folder.getRoot().getChildFile ("arguments.txt");
    const auto marker = folder.getRoot().getChildFile ("marker");
    ASSERT_TRUE (bin.createDirectory());

    // A stand-in for the system's xdg-open that notes each argument it was given on a line.
    const auto standIn = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (standIn.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.getFullPathName() + "'\n",
                                          false, false, "\n"));
    ASSERT_TRUE (standIn.setExecutePermission (true));
    const ScopedPathPrefix path (bin);

    const auto touch = "touch '" + marker.getFullPathName() + "'";
    const juce::String hostile[] {
        "https://example.org/$(" + touch + ")",
        "https://example.org/`" + touch + "`",
        "https://example.org/\"; " + touch + "; \"",
        "https://example.org/\"$(" + touch + ")\"",
    };
    for (const auto& address : hostile)
        EXPECT_FALSE (korva::openInBrowser (address)) << address;

    const juce::String normal ("https://example.org/docs/page-1?lang=en&x=%2F#top");
    EXPECT_TRUE (korva::openInBrowser ("  " + normal + " "));

    waitForLaunchedProcesses();
    EXPECT_EQ (record.loadFileAsString(), normal + "\n");
    EXPECT_FALSE (marker.exists());
}
