// The window's CPU in the situations a musician meets: no window (the reference), the window open
// while silence plays, with the display switched off, while noise plays, and while the host
// automates ten visible controls.
#include "bench/window/WindowBench.h"

#include <cmath>

namespace windowbench
{
namespace
{
void measureWindow (const juce::String& what, const juce::String& settings, AudioPlayer& player)
{
    writePageSettings (settings);
    HostWindow window;
    if (! window.waitUntilBootedAndSettled())
    {
        printFigure (what, "the page never booted");
        return;
    }
    measureAndPrint (what, &player);
}

const Registration noWindow { 0, "no window: silence playing", []
{
    AudioPlayer player (AudioPlayer::Signal::silence);
    runMessageLoop (options().settleSeconds);
    measureAndPrint ("no window: silence playing", &player);
} };

const Registration idle { 10, "idle: silence playing, easy mode, display on", []
{
    AudioPlayer player (AudioPlayer::Signal::silence);
    measureWindow ("idle: silence playing, easy mode, display on",
                   R"({"tourSeen": true, "mode": "easy", "bullseye": true})", player);
} };

const Registration displayOff { 20, "idle: silence playing, easy mode, display off", []
{
    AudioPlayer player (AudioPlayer::Signal::silence);
    measureWindow ("idle: silence playing, easy mode, display off",
                   R"({"tourSeen": true, "mode": "easy", "bullseye": false})", player);
} };

const Registration noise { 30, "noise: -20 dBFS white noise, easy mode, display on", []
{
    AudioPlayer player (AudioPlayer::Signal::whiteNoiseMinus20dBFS);
    measureWindow ("noise: -20 dBFS white noise, easy mode, display on",
                   R"({"tourSeen": true, "mode": "easy", "bullseye": true})", player);
} };

const Registration automation { 40, "automation: 10 visible controls at ~94 Hz, pro mode", []
{
    // Knobs and sliders on the pro page as it opens (the FX tab), moved by the host before every
    // block (48 kHz / 512 = 94 times a second), each on a slow sine of its own as a drawn lane.
    std::vector<juce::AudioProcessorParameter*> lanes;
    for (const auto* id : { "cutoff", "resonance", "amount", "width", "mix", "grMix", "otMix", "ndLevel", "shTilt", "volume" })
        lanes.push_back (&parameter (id));

    AudioPlayer player (AudioPlayer::Signal::silence, [lanes] (int block)
    {
        for (size_t i = 0; i < lanes.size(); ++i)
            lanes[i]->setValue (0.5f + 0.4f * std::sin (0.05f * (float) block + (float) i));
    });
    measureWindow ("automation: 10 visible controls at ~94 Hz, pro mode",
                   R"({"tourSeen": true, "mode": "pro", "bullseye": true})", player);
} };
} // namespace
} // namespace windowbench
