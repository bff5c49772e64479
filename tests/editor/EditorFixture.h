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
    /** Opens the editor in a window of its own on the desktop, shown, as a host shows it. */
    KorvaLabAudioProcessorEditor& openOnDesktop();
    void closeEditor() { openedEditor.reset(); }

    juce::File settingsFile() const;
    void writeSettings (const juce::String& json) const;

    /** How long a wait may take before it counts as hung. Only a guard: waits end when their
        condition holds, and a busy machine may take long to get there. */
    static constexpr int patienceMs = 120000;

    /** Delivers every message already posted, then runs the message loop for a while more. */
    static void pump (int ms);

    /** Runs the message loop until the condition holds (false only after patienceMs). */
    template <typename Condition>
    static bool pumpUntil (Condition condition, int timeoutMs = patienceMs)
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
    juce::var evaluate (const juce::String& script, int timeoutMs = patienceMs);

    /** Waits until the page has revealed itself. */
    bool waitForPage (int timeoutMs = patienceMs);

    /** The framework's web view process of this editor, the child started through its helper
        program; 0 while there is none. */
    static int webProcessOfThisProcess();

    std::unique_ptr<KorvaLabAudioProcessor> processorInstance;
    std::unique_ptr<KorvaLabAudioProcessorEditor> openedEditor;

private:
    juce::File home;
    juce::String previousHome;
};
