#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class KorvaLabAudioProcessorEditor;

// The 18 functions the page calls by name. Each runs on the message thread and answers its call
// exactly once before it returns, also when its arguments are too few or what it needs (the
// preset manager, the randomizer) is missing; arguments beyond those it uses are ignored.

namespace korva
{

using NativeFunctionList = std::vector<std::pair<juce::Identifier, juce::WebBrowserComponent::NativeFunction>>;

/** The functions in the order they are registered; all but two act on this editor. */
NativeFunctionList makeNativeFunctions (KorvaLabAudioProcessorEditor&);

juce::WebBrowserComponent::Options withNativeFunctions (juce::WebBrowserComponent::Options,
                                                        KorvaLabAudioProcessorEditor&);

} // namespace korva
