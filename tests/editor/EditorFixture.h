#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

/** A processor with its own settings and presets folder, and the editor opened on it. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    KorvaLabAudioProcessor& processor();
    KorvaLabAudioProcessorEditor& openEditor();
    void closeEditor() { openedEditor.reset(); }

    juce::File settingsFile() const;
    void writeSettings (const juce::String& json) const;

    /** Runs the message loop for a while, or until the condition holds. */
    static void pump (int ms);
    template <typename Condition>
    static bool pumpUntil (Condition condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump (5);
        }
        return true;
    }

    /** Runs a script in the editor's page and waits for its result (void on error or timeout). */
    juce::var evaluate (const juce::String& script, int timeoutMs = 5000);

    /** Waits until the page has revealed itself. */
    bool waitForPage (int timeoutMs = 10000);

    std::unique_ptr<KorvaLabAudioProcessor> processorInstance;
    std::unique_ptr<KorvaLabAudioProcessorEditor> openedEditor;

private:
    juce::File userData;
    juce::String previousUserData;
};
