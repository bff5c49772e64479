/*
 * Builds the functions the page calls by name and registers them on the web view's options.
 * makeNativeFunctions pairs each name with a lambda that checks how many arguments it got,
 * converts them through PageArguments, and then acts on the editor, the processor or the preset
 * manager. Size and oversampling changes are queued on the message thread behind a SafePointer, so
 * a deleted editor is skipped. withNativeFunctions registers each entry with the completion that
 * answerWhenShown returns in place of the raw one, so every answer passes through the editor.
 */
#include "editor/NativeFunctions.h"

#include "editor/BrowserLaunch.h"
#include "editor/PageArguments.h"
#include "editor/PluginEditor.h"
#include "editor/UiSettingsFile.h"
#include "presets/PatchRandomizer.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

namespace korva
{
namespace
{
using Args = juce::Array<juce::var>;
using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
using Editor = KorvaLabAudioProcessorEditor;

// Both sides of a requested size share the same bounds, Editor::minimumSize to
// Editor::maximumSize; an empty optional means the value gave no usable size.
std::optional<int> limitedSize (const juce::var& v)
{
    return PageArguments::limitedIntFrom (v, Editor::minimumSize, Editor::maximumSize);
}

void setEditorSize (Editor& editor, const Args& args, Completion done)
{
    if (args.size() >= 2)
    {
        // If either side has no usable value, the whole request is dropped, so the editor never
        // gets half a size.
        const auto width = limitedSize (args[0]), height = limitedSize (args[1]);
        if (width.has_value() && height.has_value())
        {
            // The resize runs later, after the page has had its answer; the SafePointer turns it
            // into nothing if the editor was deleted in between.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Editor> (&editor), w = *width, h = *height]
            {
                if (safe != nullptr)
                    safe->applyRequestedSize (w, h);
            });
        }
    }
    // Answers with an empty value whether or not a resize was queued, so the page cannot tell a
    // rejected size from an accepted one.
    done ({});
}

// A setting the file does not keep changes nothing, the window's background included; one it keeps
// is shown even when it could not be written.
void setUiSetting (Editor& editor, const Args& args, Completion done)
{
    // isKeptUiSetting guards both the store and the theme switch, so an unknown key or value
    // touches neither the file nor the window.
    if (args.size() >= 2 && isKeptUiSetting (args[0].toString(), args[1]))
    {
        const auto key = args[0].toString();
        storeUiSetting (key, args[1]);
        // Only "theme" reaches the native window: "white" turns the white theme on, and any other
        // value turns it off.
        if (key == "theme")
            editor.setWhiteTheme (args[1].toString() == "white");
    }
    done ({});
}

void setOversampling (Editor& editor, const Args& args, Completion done)
{
    // Held to the processor's range here already: a page number beyond int range has no int.
    const auto index = args.size() >= 1 ? PageArguments::limitedIntFrom (args[0], 0, 2) : std::nullopt;
    if (index.has_value())
    {
        // Deferred like the size request, with the same SafePointer check; the index is already
        // known to lie in 0 to 2.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Editor> (&editor), i = *index]
        {
            if (safe != nullptr)
                safe->applyOversamplingIndex (i);
        });
    }
    done ({});
}

void randomizePatch (KorvaLabAudioProcessor& processor, const Args& args, Completion done)
{
    auto* randomizer = processor.patchRandomizer.get();
    // No randomizer means the page gets false and no patch changes.
    if (randomizer == nullptr)
    {
        done (false);
        return;
    }

    // A missing argument means "roll", and so does any mode other than "undo" or "variation".
    const auto mode = args.size() >= 1 ? args[0].toString() : juce::String ("roll");
    if (mode == "undo")
        done (randomizer->undo());
    else if (mode == "variation")
        done (randomizer->vary());
    else
        done (randomizer->roll());
}

void savePreset (PresetManager* presets, const Args& args, Completion done)
{
    // "ok" is always set; "error" is added only on failure, and "taken" only for the name-taken
    // error.
    auto* result = new juce::DynamicObject();
    result->setProperty ("ok", false);

    if (presets != nullptr && args.size() >= 2)
    {
        // Tags and description are optional; when missing they become empty strings.
        const auto tags = PresetManager::parseTagList (args.size() >= 3 ? args[2].toString() : juce::String());
        const auto description = args.size() >= 4 ? args[3].toString() : juce::String();
        // The preset the page means to save over: the current one for SAVE, the one holding the
        // name once the user agreed to replace it.
        const auto overKey = args.size() >= 5 ? args[4].toString() : juce::String();
        // args[0] is also the name looked up for "taken" below, so the key the page gets back
        // matches the name it tried.
        const auto saved = presets->savePreset (args[0].toString(), args[1].toString(), tags, description, overKey);

        result->setProperty ("ok", saved.wasOk());
        if (saved.failed())
            result->setProperty ("error", saved.getErrorMessage());

        // Names the preset the page asks about before it saves again with this key.
        if (saved.getErrorMessage() == PresetManager::nameTakenError)
            result->setProperty ("taken", presets->keyHoldingName (args[0].toString()));
    }

    done (juce::var (result));
}
} // namespace

NativeFunctionList makeNativeFunctions (Editor& editor)
{
    auto& processor = editor.getProcessor();
    // The preset manager is fetched again at every call, so one that appears or goes away after
    // these functions were made is still seen.
    const auto presets = [&processor] { return processor.presetManager.get(); };

    return {
        { "setEditorSize", [&editor] (const Args& a, Completion done) { setEditorSize (editor, a, std::move (done)); } },
        { "getUiSettings", [] (const Args&, Completion done) { done (loadUiSettings()); } },
        { "getPluginVersion", [] (const Args&, Completion done) { done ("1.1.0"); } },
        { "setUiSetting", [&editor] (const Args& a, Completion done) { setUiSetting (editor, a, std::move (done)); } },
        { "setOversampling", [&editor] (const Args& a, Completion done) { setOversampling (editor, a, std::move (done)); } },
        { "autoGain", [&processor] (const Args&, Completion done) { done (processor.applyAutoGain()); } },
        { "randomizePatch", [&processor] (const Args& a, Completion done) { randomizePatch (processor, a, std::move (done)); } },
        { "getPresetList", [presets] (const Args&, Completion done)
          {
              done (presets() != nullptr ? presets()->getPresetStateJson() : juce::var());
          } },
        { "loadPreset", [presets] (const Args& a, Completion done)
          {
              // Short-circuits to false when there is no preset manager or no key, without calling
              // loadPreset.
              done (presets() != nullptr && a.size() >= 1 && presets()->loadPreset (a[0].toString()));
          } },
        { "loadAdjacent", [presets] (const Args& a, Completion done)
          {
              // A step with no int (beyond int range, NaN) moves nowhere.
              if (const auto step = a.size() >= 1 ? PageArguments::intFrom (a[0]) : std::nullopt;
                  presets() != nullptr && step.has_value())
                  presets()->loadAdjacentPreset (*step);
              // Answers true whether or not a step was taken.
              done (true);
          } },
        { "savePreset", [presets] (const Args& a, Completion done) { savePreset (presets(), a, std::move (done)); } },
        { "deletePreset", [presets] (const Args& a, Completion done)
          {
              done (presets() != nullptr && a.size() >= 1 && presets()->deletePreset (a[0].toString()));
          } },
        { "renamePreset", [presets] (const Args& a, Completion done)
          {
              done (presets() != nullptr && a.size() >= 2 && presets()->renamePreset (a[0].toString(), a[1].toString()));
          } },
        { "setFavorite", [presets] (const Args& a, Completion done)
          {
              if (presets() != nullptr && a.size() >= 2)
                  presets()->setFavourite (a[0].toString(), PageArguments::flagFrom (a[1]));
              // Answers true even when nothing was marked, for lack of a manager or of arguments.
              done (true);
          } },
        { "getMacroNames", [&editor] (const Args&, Completion done) { done (editor.getMacroNamesObject()); } },
        { "setMacroName", [&processor] (const Args& a, Completion done)
          {
              // An index with no int is out of range like any other: nothing is renamed.
              if (const auto index = a.size() >= 2 ? PageArguments::intFrom (a[0]) : std::nullopt)
                  processor.setMacroName (*index, a[1].toString());
              done ({});
          } },
        { "setKeyboardOwner", [&editor] (const Args& a, Completion done)
          {
              // A call with no argument gives the keyboard back to the host side.
              editor.setKeyboardOwner (a.size() >= 1 && PageArguments::flagFrom (a[0]));
              done ({});
          } },
        { "openURL", [] (const Args& a, Completion done)
          {
              // openInBrowser decides whether the address may leave; its result is dropped, and
              // the page always gets an empty answer.
              if (a.size() >= 1)
                  openInBrowser (a[0].toString());
              done ({});
          } },
    };
}

juce::WebBrowserComponent::Options withNativeFunctions (juce::WebBrowserComponent::Options options, Editor& editor)
{
    // Every answer goes through the editor, which holds it while the page is hidden.
    for (auto& [name, function] : makeNativeFunctions (editor))
        options = options.withNativeFunction (name, [&editor, fn = std::move (function)] (const Args& args, Completion done)
        {
            // fn still answers exactly once, but through the wrapper, which holds the answer until
            // the page is shown.
            fn (args, editor.answerWhenShown (std::move (done)));
        });
    return options;
}

} // namespace korva
