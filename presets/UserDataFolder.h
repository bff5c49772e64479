#pragma once

#include <juce_core/juce_core.h>

namespace korva
{

/** The per-user folder under which the maker's and product's folders live.

    Normally the system's application-data folder; the environment variable
    TARNOVELA_USER_DATA_DIR, when set and not empty, takes its place so that tests
    and automated runs never read or write a real user's presets and settings.
*/
juce::File userDataRoot();

/** The folder holding the user preset files: root, company, product, "Presets".
    Forming the path creates nothing.
*/
juce::File getPresetsFolder (const juce::String& company, const juce::String& product);

} // namespace korva
