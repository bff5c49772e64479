#pragma once

#include <juce_core/juce_core.h>

// The web views the tests start (they inherit this process's environment) and the framework's own
// text see only the tests' fonts, the font configuration TARNOVELA_TEST_FONTS names, given to them
// as FONTCONFIG_FILE. With the machine's own fonts, every height the page measures, every size it
// asks for and every place a click lands follow whatever else is installed (a DAW brings Noto Sans
// Mono, which then stands for monospace), and a test that passes on one machine fails on another.

namespace testfonts
{

/** Empty when this process runs with the tests' fonts; otherwise what is wrong, to fail with. */
inline juce::String whatIsMissing()
{
    const juce::File wanted (TARNOVELA_TEST_FONTS);
    const auto named = juce::SystemStats::getEnvironmentVariable ("FONTCONFIG_FILE", {});
    const auto howToRun = "; run the tests through ctest, or with the variables in the build folder's test-environment";

    if (named.isEmpty())
        return "FONTCONFIG_FILE is not set, so the machine's own fonts are used" + juce::String (howToRun);

    // Fontconfig looks a relative name up in its own configuration folder and, not finding it
    // there, quietly goes on with the machine's fonts.
    if (! juce::File::isAbsolutePath (named) || juce::File (named) != wanted)
        return "FONTCONFIG_FILE names " + named + ", not the tests' fonts " + wanted.getFullPathName() + howToRun;

    if (! wanted.existsAsFile())
        return "the tests' fonts " + wanted.getFullPathName() + " are missing";

    return {};
}

} // namespace testfonts
