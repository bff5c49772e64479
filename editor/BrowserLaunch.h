#pragma once

#include <juce_core/juce_core.h>

// Web addresses the page asks to show in the system's browser.

namespace korva
{

/** Only addresses starting with "https://" (any case, after trimming) leave for the system browser,
    and only when made of the characters of a URL other than "$".

    On Linux the framework starts the browser through /bin/sh with the address in double quotes,
    where "$", backticks, quotes and backslashes are still read by the shell; none of these, no
    white space and no control character may pass, so no address can run a command there.
*/
bool isOpenableAddress (const juce::String& address);

/** Hands an openable address (trimmed) to the system's default browser; true when it was handed
    over, whatever the browser then does. Any other address is ignored. */
bool openInBrowser (const juce::String& address);

} // namespace korva
