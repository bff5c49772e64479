#pragma once

#include <juce_core/juce_core.h>

namespace korva
{

/** The per-user folder under which the maker's and product's folders live: the system's
    application-data folder (on Linux the framework forms it from $HOME, which is how the tests
    and the benchmarks keep to folders of their own).
*/
juce::File userDataRoot();

/** The folder holding the user preset files: root, company, product, "Presets".
    Forming the path creates nothing.
*/
juce::File getPresetsFolder (const juce::String& company, const juce::String& product);

} // namespace korva
