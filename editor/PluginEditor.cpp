#include "editor/PluginEditor.h"

#include "editor/NativeFunctions.h"
#include "editor/UiSettingsFile.h"
#include "editor/WebUiResources.h"
#include "editor/WindowVisibility.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

namespace
{
juce::File webViewDataFolder()
{
    // Beside the presets folder, so the web view's own files stay with the plug-in's.
    return korva::getUiSettingsFile().getParentDirectory().getChildFile ("WebView2");
}

/** The values of a "viz" event that the page draws from (band activity and levels; the transient is
    apart), to tell whether a tick brings it anything new. The filter's values it takes from the
    parameters, and the lower end of the modulated range moves with the cutoff noise in every block,
    also in silence. */
std::array<double, 5> drawnValues (const FilterDisplaySnapshot& d)
{
    return { d.low, d.mid, d.high, d.inputLevel, d.outputLevel };
}

int storedSize (const juce::var& settings, const char* key, int fallback)
{
    return korva::intSetting (settings, key, fallback, KorvaLabAudioProcessorEditor::minimumSize,
                              KorvaLabAudioProcessorEditor::maximumSize);
}
} // namespace

KorvaLabAudioProcessorEditor::KorvaLabAudioProcessorEditor (KorvaLabAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      browser (makeBrowserOptions()),
      attachments (p.parameters, relays)
{
    processorRef.trackOpenEditor (true);

    addAndMakeVisible (browser);
    browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    if (processorRef.presetManager != nullptr)
        processorRef.presetManager->onChange = [this] { presetChangeCallback(); };

    // Renames and replaced states change the names without changing the preset's modified flag.
    processorRef.macroNames.onChange = [this] { pushMacroNames(); };

    setConstrainer (&constrainer);
    setResizable (true, false);
    setOpaque (true);

    applySettingsFromFile();
    startTimerHz (30);
}

KorvaLabAudioProcessorEditor::~KorvaLabAudioProcessorEditor()
{
    processorRef.trackOpenEditor (false);

    if (processorRef.presetManager != nullptr)
        processorRef.presetManager->onChange = nullptr;

    processorRef.macroNames.onChange = nullptr;

    stopTimer();
}

juce::WebBrowserComponent::Options KorvaLabAudioProcessorEditor::makeBrowserOptions()
{
    using Options = juce::WebBrowserComponent::Options;

    auto options = Options {}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (Options::WinWebView2 {}.withUserDataFolder (webViewDataFolder()))
                       .withNativeIntegrationEnabled()
                       // The browser is hidden whenever the window is off screen; a page reloaded at
                       // every showing would take seconds and lose what the user had open.
                       .withKeepPageLoadedWhenBrowserIsHidden();

    options = relays.addTo (options).withOptionsFrom (controlParameterIndexReceiver);
    options = korva::withNativeFunctions (options, *this);

    return options.withResourceProvider ([this] (const juce::String& path) { return getResource (path); });
}

void KorvaLabAudioProcessorEditor::applySettingsFromFile()
{
    const auto settings = korva::loadUiSettings();
    whiteTheme = settings.getProperty ("theme", "dark").toString() == "white";

    const auto width = storedSize (settings, "editorW", defaultWidth);
    const auto height = storedSize (settings, "editorH", defaultHeight);
    constrainer.setSizeLimits (width, height, width, height);
    setSize (width, height);
}

//==============================================================================
void KorvaLabAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (whiteTheme ? juce::Colour (0xffe3e5e8) : juce::Colour (0xff000000));
}

void KorvaLabAudioProcessorEditor::resized()
{
    browser.setBounds (getLocalBounds());
}

int KorvaLabAudioProcessorEditor::getControlParameterIndex (juce::Component&)
{
    return controlParameterIndexReceiver.getControlParameterIndex();
}

void KorvaLabAudioProcessorEditor::visibilityChanged()
{
    updatePageVisibility();
}

void KorvaLabAudioProcessorEditor::parentHierarchyChanged()
{
    updatePageVisibility();
}

void KorvaLabAudioProcessorEditor::timerCallback()
{
    updateKeyboardFocus();
    updatePageVisibility();

    const auto display = processorRef.getFilterDisplaySnapshot();
    // Taken at every tick, sent or not, so a peak is reported once and never later as stale.
    const auto hit = processorRef.vizSnapshot.hit.exchange (0.0f);

    // Nobody sees the page: its events are dropped, not queued, so none is even made.
    if (! browser.isVisible())
        return;

    // A tick that brings the page nothing new to draw (silence, a window left open on a stopped host)
    // is not sent: every event costs the host, the web view's helper process and the page a round
    // trip, and the page would only draw what it shows already. A transient always goes.
    const auto values = drawnValues (display);
    if (hit == 0.0f && lastVizSent == values)
        return;

    auto* viz = new juce::DynamicObject();
    viz->setProperty ("sr", display.sampleRate);
    viz->setProperty ("cutoff", (double) display.cutoff);
    viz->setProperty ("reso", (double) display.reso);
    viz->setProperty ("type", display.type);
    viz->setProperty ("amount", (double) display.amount);
    viz->setProperty ("modLow", (double) display.modLow);
    viz->setProperty ("modHigh", (double) display.modHigh);
    viz->setProperty ("low", (double) display.low);
    viz->setProperty ("mid", (double) display.mid);
    viz->setProperty ("high", (double) display.high);
    viz->setProperty ("inLvl", (double) display.inputLevel);
    viz->setProperty ("outLvl", (double) display.outputLevel);
    viz->setProperty ("hit", (double) hit);

    lastVizSent = values;
    browser.emitEventIfBrowserIsVisible ("viz", juce::var (viz));
}

//==============================================================================
bool KorvaLabAudioProcessorEditor::isOnScreen() const
{
    // The component's own flags, then the native window, which also tells a minimised one. (The
    // framework's isShowing asks the window system whether the window is minimised at every call,
    // a second round trip that the native check makes unneeded.)
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    auto* peer = getPeer();
    return peer != nullptr && korva::isWindowOnScreen (peer->getNativeHandle());
}

void KorvaLabAudioProcessorEditor::updatePageVisibility()
{
    const auto onScreen = isOnScreen();
    if (onScreen == browser.isVisible())
        return;

    browser.setVisible (onScreen);

    // What changed while the page was hidden never reached it: every parameter and the preset
    // state go out again, and the display's values at the next tick. The answers held meanwhile go
    // first, so that an answer read while hidden never overwrites what is true now.
    if (onScreen)
    {
        sendHeldAnswers();
        attachments.sendInitialUpdates();
        pushPresetState();
        lastVizSent.reset();
    }
}

juce::WebBrowserComponent::NativeFunctionCompletion
    KorvaLabAudioProcessorEditor::answerWhenShown (juce::WebBrowserComponent::NativeFunctionCompletion done)
{
    return [this, done = std::move (done)] (juce::var result)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        // Showing the page sends every held answer first, so none waits while it is visible.
        if (browser.isVisible())
            done (result);
        else
            heldAnswers.push_back ([done, result] { done (result); });
    };
}

void KorvaLabAudioProcessorEditor::sendHeldAnswers()
{
    for (auto& answer : std::exchange (heldAnswers, {}))
        answer();
}

//==============================================================================
void KorvaLabAudioProcessorEditor::presetChangeCallback()
{
    pushPresetState();
}

void KorvaLabAudioProcessorEditor::pushPresetState()
{
    if (processorRef.presetManager == nullptr)
        return;

    browser.emitEventIfBrowserIsVisible ("presetState", processorRef.presetManager->getPresetStateJson());
    pushMacroNames();
}

void KorvaLabAudioProcessorEditor::pushMacroNames()
{
    browser.emitEventIfBrowserIsVisible ("macroNames", getMacroNamesObject());
}

juce::var KorvaLabAudioProcessorEditor::getMacroNamesObject() const
{
    auto* names = new juce::DynamicObject();
    for (int i = 0; i < 3; ++i)
        names->setProperty ("m" + juce::String (i + 1), processorRef.getMacroName (i));
    return juce::var (names);
}

void KorvaLabAudioProcessorEditor::setWhiteTheme (bool white)
{
    whiteTheme = white;
    repaint();
}

//==============================================================================
void KorvaLabAudioProcessorEditor::applyRequestedSize (int width, int height)
{
    constrainer.setSizeLimits (width, height, width, height);
    if (getWidth() != width || getHeight() != height)
        setSize (width, height);
    korva::saveEditorSize (width, height);
}

void KorvaLabAudioProcessorEditor::applyOversamplingIndex (int index)
{
    processorRef.setOversamplingIndex (index);
}

std::optional<juce::WebBrowserComponent::Resource> KorvaLabAudioProcessorEditor::getResource (const juce::String& path) const
{
    return korva::getResourceForPath (path);
}

//==============================================================================
void KorvaLabAudioProcessorEditor::setKeyboardOwner (bool owns)
{
    pageOwnsKeyboard = owns;
    focusUpdatePending = true;
    updateKeyboardFocus();
}

void KorvaLabAudioProcessorEditor::updateKeyboardFocus()
{
    auto* peer = getPeer();

    // Where the host keeps the keyboard is seen only before the page takes it.
    if (peer != nullptr && ! focusUpdateInProgress)
        hostFocus.noteFocus (peer->getNativeHandle());

    if (! focusUpdatePending || focusUpdateInProgress || peer == nullptr)
        return;

    const juce::ScopedValueSetter<bool> inProgress (focusUpdateInProgress, true);

    if (! pageOwnsKeyboard && browser.hasKeyboardFocus (true))
        browser.giveAwayKeyboardFocus();

    focusUpdatePending = ! handFocusToHostWindow (peer->getNativeHandle(), pageOwnsKeyboard);
}

bool KorvaLabAudioProcessorEditor::handFocusToHostWindow (void* nativeHandle, bool owns)
{
    return hostFocus.handBack (nativeHandle, owns);
}
