/*
 * Builds per-user data paths: the system's application-data folder, with company, product and
 * "Presets" below it for preset files.
 */
#include "presets/UserDataFolder.h"

namespace korva
{

juce::File userDataRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File getPresetsFolder (const juce::String& company, const juce::String& product)
{
    return userDataRoot().getChildFile (company).getChildFile (product).getChildFile ("Presets");
}

} // namespace korva
