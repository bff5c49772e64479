#pragma once

#include "support/InputCost.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// Documents as they come from outside, for the tests of what the plug-in reads and keeps.

namespace outsidedocs
{

inline juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** A chunk in the framework's binary XML form, whatever the text holds: a host hands back
    whatever bytes it stored. */
inline juce::MemoryBlock chunkOfText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A preset document around a state element, with whatever other attributes a test gives its root. */
inline juce::String presetAround (const juce::String& params, const juce::String& extraAttributes = {})
{
    return "<KorvaPreset format=\"1\" uuid=\"u\" name=\"n\" " + extraAttributes + ">" + params + "</KorvaPreset>";
}

/** Work that reads a new input, made beforehand, in every run of a measurement: names the string
    pool holds already from the run before would cost less. The pool keeps names no longer used
    until it next looks for them, so each run also leaves it as small as it found it, as a host's
    would be after one document. */
template <typename Input>
std::function<void()> newInputEveryRun (const std::function<Input()>& make, std::function<void (const Input&)> read)
{
    auto inputs = std::make_shared<std::vector<Input>>();
    for (int run = 0; run < inputcost::measuredRuns; ++run)
        inputs->push_back (make());

    return [inputs, read = std::move (read)]
    {
        const auto input = inputs->back();
        inputs->pop_back();
        read (input);
        juce::StringPool::getGlobalPool().garbageCollect();
    };
}

} // namespace outsidedocs
