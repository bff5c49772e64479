#pragma once

#include "editor/HostWindowFocus.h"
#include "editor/ParameterRelays.h"
#include "editor/SinglePageBrowser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class KorvaLabAudioProcessor;

/** The plug-in window: one web view showing the page compiled into the plug-in, bound to the
    processor. Every parameter reaches the page through its relay and attachment; the page calls
    the native functions and receives the events "viz" (30 times a second), "presetState" and
    "macroNames". The page alone decides the window's size; the host cannot resize it.
    Everything here runs on the message thread. */
class KorvaLabAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit KorvaLabAudioProcessorEditor (KorvaLabAudioProcessor&);
    ~KorvaLabAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    int getControlParameterIndex (juce::Component&) override;
    void timerCallback() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    /** Sends "presetState", then "macroNames". */
    void pushPresetState();

    /** Sends "macroNames"; the processor's names call it whenever they change. */
    void pushMacroNames();

    void setWhiteTheme (bool white);
    bool isWhiteTheme() const noexcept { return whiteTheme; }

    /** The page says whether it needs the keyboard; when it doesn't, focus goes back to the host. */
    void setKeyboardOwner (bool owns);
    void updateKeyboardFocus();
    bool isKeyboardFocusUpdatePending() const noexcept { return focusUpdatePending; }

    /** The page runs only while the window is on screen: otherwise the browser is hidden, which
        pauses the page and drops the events sent to it. Showing it again brings the page up to
        date at once. Checked at every tick, and at once when the editor's own place changes. */
    void updatePageVisibility();
    bool isOnScreen() const;

    /** Wraps the answer to one of the page's calls. The framework sends answers as events, and
        drops those sent while the browser is hidden: the call's promise would then stay pending
        for ever, and a page hidden during its boot would never finish it. While hidden, answers
        are held, and sent in the order they were given as soon as the page shows again. */
    juce::WebBrowserComponent::NativeFunctionCompletion answerWhenShown (juce::WebBrowserComponent::NativeFunctionCompletion);
    size_t getNumHeldAnswers() const noexcept { return heldAnswers.size(); }

    /** Pins the window to exactly this size (already limited), resizes and stores it. */
    void applyRequestedSize (int width, int height);

    /** Hands an oversampling choice from the page to the processor. */
    void applyOversamplingIndex (int index);

    /** The macro names as the page reads them: "m1", "m2", "m3". */
    juce::var getMacroNamesObject() const;

    /** The page's files, for requests below the web view's resource-provider root. */
    std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path) const;

    /** Hands the keyboard from the plug-in window back to the host; false only without a handle. */
    bool handFocusToHostWindow (void* nativeHandle, bool pageOwnsKeyboard);

    KorvaLabAudioProcessor& getProcessor() const noexcept { return processorRef; }
    SinglePageBrowser& getBrowser() noexcept { return browser; }
    juce::ComponentBoundsConstrainer& getSizeConstrainer() noexcept { return constrainer; }

    static constexpr int minimumSize = 320, maximumSize = 2400;
    static constexpr int defaultWidth = 640, defaultHeight = 535;

private:
    juce::WebBrowserComponent::Options makeBrowserOptions();
    void applySettingsFromFile();
    void presetChangeCallback();
    void sendHeldAnswers();

    bool whiteTheme = false;
    bool pageOwnsKeyboard = false;
    bool focusUpdatePending = false;
    bool focusUpdateInProgress = false;
    korva::HostWindowFocus hostFocus;
    juce::ComponentBoundsConstrainer constrainer;
    KorvaLabAudioProcessor& processorRef;
    korva::ParameterRelays relays;
    juce::WebControlParameterIndexReceiver controlParameterIndexReceiver;
    SinglePageBrowser browser;
    korva::ParameterAttachments attachments;
    std::optional<std::array<double, 5>> lastVizSent;  // what the page drew from in the last "viz" it got
    std::vector<std::function<void()>> heldAnswers;     // after the browser: never outlives it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaLabAudioProcessorEditor)
};
