// Applying presets to the parameter tree, the modified flag and change notification.
#include "presets/PresetManager.h"

namespace korva
{

bool PresetManager::loadPreset (const juce::String& key)
{
    const auto idx = indexOfKey (key);   // reads the user presets if that has not happened yet
    if (idx < 0)
        return false;

    const auto& record = presetList[(size_t) idx];
    juce::ValueTree tree;

    // Read anew on every load, so a file changed on disk since the last scan loads as it is now.
    if (record.isUser != 0)
    {
        const auto preset = readUserPreset (juce::File (record.filePath));
        if (! preset.has_value())
            return false;
        tree = preset->state;
    }
    else
    {
        const auto xml = juce::parseXML (record.xml);
        if (xml == nullptr)
            return false;
        tree = juce::ValueTree::fromXml (*xml);
    }

    // A tree the parameter state would not take must not become current or be reported as loaded.
    if (! tree.isValid() || tree.getType() != valueTreeState.state.getType())
        return false;

    applyPresetStateAsync (tree);
    setCurrentPreset (key);
    notifyChanged();
    return true;
}

void PresetManager::loadAdjacentPreset (int delta)
{
    ensureUserPresetsRead();
    const auto n = (int) presetList.size();
    if (n == 0)
        return;

    // The step is reduced to less than one turn of the list first: start + delta itself could
    // overflow for a step near the int limits, and only its remainder matters.
    const auto start = currentIndex >= 0 ? currentIndex : (delta < 0 ? 0 : -1);
    const auto i = (n + (start + delta % n) % n) % n;
    loadPreset (presetList[(size_t) i].key);
}

bool PresetManager::loadFactoryPresetSync (const juce::String& key)
{
    // Without reading the user presets: this runs inside the processor's construction.
    const auto idx = findKey (key);
    if (idx < 0 || presetList[(size_t) idx].isUser != 0)
        return false;

    const auto xml = juce::parseXML (presetList[(size_t) idx].xml);
    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || tree.getType() != valueTreeState.state.getType())
        return false;

    replaceParameterState (tree);
    makeCurrent (key);
    return true;
}

void PresetManager::applyPresetStateAsync (juce::ValueTree tree)
{
    callOnMessageThread ([weakThis = juce::WeakReference<PresetManager> (this), tree]
                         {
                             if (auto* self = weakThis.get())
                                 self->applyPresetState (tree);
                         });
}

void PresetManager::applyPresetState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || tree.getType() != valueTreeState.state.getType())
        return;

    auto copy = tree.createCopy();
    replaceParameterState (copy);
}

// The parameter changes that replacing the state causes must not count as edits: the loading
// flag stays up until the message thread has worked off everything queued meanwhile.
void PresetManager::replaceParameterState (juce::ValueTree& tree)
{
    loading.exchange (true);

    if (onBeforeStateLoad)
        onBeforeStateLoad (tree);

    valueTreeState.replaceState (tree);
    modified.exchange (false);
    postLoadingFinished();
}

// What changed while the flag was up belongs to the load, so the values to compare with are
// taken as it comes down.
void PresetManager::postLoadingFinished()
{
    const auto posted = juce::MessageManager::callAsync ([weakThis = juce::WeakReference<PresetManager> (this)]
                                                         {
                                                             if (auto* self = weakThis.get())
                                                             {
                                                                 self->forgetEdits();
                                                                 self->loading.exchange (false);
                                                             }
                                                         });

    // Without a message loop the flag would stay up for good and no edit would ever count.
    if (! posted)
    {
        forgetEdits();
        loading.exchange (false);
    }
}

// The current values become the preset's own: later differences from them are edits.
void PresetManager::forgetEdits()
{
    valuesAtLastApply.resize (rawValues.size());
    for (size_t i = 0; i < rawValues.size(); ++i)
        valuesAtLastApply[i] = rawValues[i]->load (std::memory_order_relaxed);
    modified.exchange (false);
}

void PresetManager::clearCurrentPresetAsync()
{
    callOnMessageThread ([weakThis = juce::WeakReference<PresetManager> (this)]
                         {
                             if (auto* self = weakThis.get())
                             {
                                 self->makeCurrent ({});
                                 self->forgetEdits();
                                 self->notifyChanged();
                             }
                         });
}

void PresetManager::markModified()
{
    if (loading.load())
        return;

    if (! modified.exchange (true))
        notifyChanged();
}

void PresetManager::checkForEdits()
{
    if (loading.load() || modified.load())
        return;

    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        if (! juce::exactlyEqual (rawValues[i]->load (std::memory_order_relaxed), valuesAtLastApply[i]))
        {
            if (! modified.exchange (true))
                notifyChanged();
            return;
        }
    }
}

void PresetManager::timerCallback()
{
    checkForEdits();
}

void PresetManager::notifyChanged()
{
    callOnMessageThread ([weakThis = juce::WeakReference<PresetManager> (this)]
                         {
                             if (auto* self = weakThis.get(); self != nullptr && self->onChange)
                                 self->onChange();
                         });
}

void PresetManager::callOnMessageThread (std::function<void()> fn)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        fn();
    else
        juce::MessageManager::callAsync (std::move (fn));
}

} // namespace korva
