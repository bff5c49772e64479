#include "presets/UserDataFolder.h"

namespace korva
{

juce::File userDataRoot()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("TARNOVELA_USER_DATA_DIR", {});

    // A relative override is taken from the working folder rather than asserting inside juce::File.
    if (overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File getPresetsFolder (const juce::String& company, const juce::String& product)
{
    return userDataRoot().getChildFile (company).getChildFile (product).getChildFile ("Presets");
}

} // namespace korva
