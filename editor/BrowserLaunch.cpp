#include "editor/BrowserLaunch.h"

namespace korva
{
namespace
{
// The characters of a URL (letters, digits, and the unreserved, reserved and percent signs) except
// "$", the one among them that the shell still reads inside double quotes.
bool isSafeUrlCharacter (juce::juce_wchar c)
{
    if (c >= 128)
        return false;

    return juce::CharacterFunctions::isLetterOrDigit (c) || juce::String ("-._~:/?#[]@!&'()*+,;=%").containsChar (c);
}
} // namespace

bool isOpenableAddress (const juce::String& address)
{
    const auto trimmed = address.trim();
    if (! trimmed.substring (0, 8).equalsIgnoreCase ("https://"))
        return false;

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
        if (! isSafeUrlCharacter (p.getAndAdvance()))
            return false;

    return true;
}

bool openInBrowser (const juce::String& address)
{
    if (! isOpenableAddress (address))
        return false;

    juce::URL (address.trim()).launchInDefaultBrowser();
    return true;
}

} // namespace korva
