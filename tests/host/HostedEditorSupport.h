#pragma once
// What the tests that open the bundle's window share: the plug-in loaded as a DAW loads it, the
// page's settings file in the test's user-data folder, and a message loop run until a condition.
#include <juce_audio_processors/juce_audio_processors.h>

juce::String tarnovelaBundlePath();

/** The page's settings file as the plug-in finds it: in the per-user application-data folder (which
    follows $HOME, the tests' own), or in the folder TARNOVELA_USER_DATA_DIR names in its place. */
inline juce::File hostedSettingsFile()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("TARNOVELA_USER_DATA_DIR", {});
    const auto root = overridden.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (overridden)
                                              : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return root.getChildFile ("KORVA").getChildFile ("Tarnovela").getChildFile ("ui-settings.json");
}

inline std::unique_ptr<juce::AudioPluginInstance> loadHostedPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, tarnovelaBundlePath());
    if (found.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

/** Runs the message loop until the condition holds or the time is up. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
