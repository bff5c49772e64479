// The page's controls in the hosted window, driven through the X server as a user's mouse would
// (XTest): a drag on a knob reaches the host as one gesture, and host automation moves the knob
// (a drag then starts from the automated value). Also writes pictures of the window in both modes
// at both sizes to screenshots/ for a reviewer, and prints the editor's CPU load while the host
// automates ten parameters.
#include "HostedEditorSupport.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

void pump (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Gestures and values of one hosted parameter, as the host's automation lane would record them. */
struct Lane : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override
    {
        if (events.isEmpty() || events[events.size() - 1] != "change")
            events.add ("change");
        last = v;
    }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::StringArray events;
    float last = -1.0f;
};

/**
    One instance lives for the whole run, as in a DAW's session, so the module stays loaded: with
    windows opened and closed by instances that came and went, a thread left behind by an earlier
    window was seen to crash the process seconds later (in libflite, after the last instance had
    gone and another was made). A run of only the tests that need the host to let go of the module
    with its last instance has none.
*/
struct SessionInstance : ::testing::Environment
{
    void SetUp() override
    {
        if (! runsOnlyLastInstanceTests())
            instance = loadHostedPlugin();
    }
    void TearDown() override { instance.reset(); }
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
[[maybe_unused]] auto* const session = ::testing::AddGlobalTestEnvironment (new SessionInstance);

/** The plug-in's window opened the way a DAW opens it, with the page's stored settings given. */
class HostedControls : public ::testing::Test
{
protected:
    void open (const juce::String& settingsJson, int expectedWidth)
    {
        hostedSettingsFile().getParentDirectory().createDirectory();
        hostedSettingsFile().replaceWithText (settingsJson);

        plugin = loadHostedPlugin();
        ASSERT_NE (plugin, nullptr);

        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<juce::Component>();
        window->setOpaque (true);
        window->addAndMakeVisible (*editor);
        window->setSize (editor->getWidth(), editor->getHeight());
        window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible (true);

        // The page asks for its size once it has booted and applied the stored settings.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == expectedWidth && editor->getHeight() != 535; }))
            << editor->getWidth() << " x " << editor->getHeight();
        window->setSize (editor->getWidth(), editor->getHeight());
        pump (500); // the reveal and the first frames
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->removeChildComponent (editor.get());
        window.reset();
        editor.reset();
        plugin.reset();
        hostedSettingsFile().deleteFile();
    }

    /** A parameter by its id: hosts list them in the table's order. */
    juce::AudioProcessorParameter& parameter (const juce::String& id)
    {
        const auto& definitions = korva::parameterDefinitions();
        for (size_t i = 0; i < definitions.size(); ++i)
            if (definitions[i].id == id)
                return *plugin->getParameters()[(int) i];
        ADD_FAILURE() << "no parameter " << id;
        return *plugin->getParameters()[0];
    }

    /** Sets the parameter as host automation does and waits until the knob centred at `knob` (in
        window pixels) shows it: a drag then starts from the value the page received. */
    void automateKnob (juce::AudioProcessorParameter& p, float value, juce::Point<int> knob)
    {
        const auto area = juce::Rectangle<int> (knob.x - 33, knob.y - 33, 66, 66) + editor->getScreenPosition();
        // Away from the value first, so that arriving at it is a change the screen shows.
        for (const auto v : { value < 0.5f ? 1.0f : 0.0f, value })
        {
            if (juce::exactlyEqual (p.getValue(), v))
                continue;
            const auto before = grab (area);
            p.setValueNotifyingHost (v);
            ASSERT_TRUE (pumpUntil ([&] { return ! samePixels (grab (area), before); })) << "the knob never showed " << v;
        }
    }

    /** Presses at (x, y) of the editor, moves up by `up` pixels in steps, releases. */
    void dragUp (juce::Point<int> at, int up)
    {
        auto* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        const auto origin = editor->getScreenPosition();
        const auto move = [&] (int dy)
        {
            XTestFakeMotionEvent (display, -1, origin.x + at.x, origin.y + at.y - dy, CurrentTime);
            XFlush (display);
            pump (30);
        };
        move (0);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        pump (30);
        for (int dy = 10; dy <= up; dy += 10)
            move (dy);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pump (100);
        XCloseDisplay (display);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::Component> window;
};

// The Width knob's centre in pro mode at NORMAL size (the NOISE panel's second knob), in window
// pixels; the knob is 66 px high, so a few pixels of font difference between engines do not matter.
const juce::Point<int> widthKnob { 594, 201 };
constexpr auto proNormal = R"({"mode":"pro","uiScale":1,"tourSeen":true})";

TEST_F (HostedControls, ADragOnAKnobChangesTheHostParameterInsideOneGesture)
{
    open (proNormal, 640);
    auto& width = parameter ("width");
    automateKnob (width, 0.0f, widthKnob);

    Lane lane;
    width.addListener (&lane);
    dragUp (widthKnob, 100);
    ASSERT_TRUE (pumpUntil ([&] { return lane.events.contains ("end"); }));
    width.removeListener (&lane);

    EXPECT_EQ (lane.events.joinIntoString (","), "begin,change,end");
    EXPECT_NEAR (width.getValue(), 0.5f, 0.03f); // 100 of the knob's 200 px
}

TEST_F (HostedControls, HostAutomationMovesTheKnob)
{
    open (proNormal, 640);
    auto& width = parameter ("width");
    automateKnob (width, 0.25f, widthKnob);

    // The drag starts from the value the knob shows: only a knob that followed the host ends at 0.75.
    Lane lane;
    width.addListener (&lane);
    dragUp (widthKnob, 100);
    ASSERT_TRUE (pumpUntil ([&] { return lane.events.contains ("end"); }));
    width.removeListener (&lane);
    EXPECT_NEAR (width.getValue(), 0.75f, 0.03f);
}

struct Shot
{
    const char* mode;
    const char* size;
    double scale;
};

class Screenshots : public HostedControls, public ::testing::WithParamInterface<Shot> {};

TEST_P (Screenshots, OfTheWindow)
{
    const auto shot = GetParam();
    open ("{\"mode\":\"" + juce::String (shot.mode) + "\",\"uiScale\":" + juce::String (shot.scale) + ",\"tourSeen\":true}",
          juce::roundToInt (640 * shot.scale));

    const auto picture = grab (editor->getScreenBounds());
    ASSERT_TRUE (picture.isValid());
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("editor-") + shot.mode + "-" + shot.size + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (picture, out));
    std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (EasyAndPro, Screenshots,
                          ::testing::Values (Shot { "easy", "normal", 1.0 }, Shot { "easy", "large", 1.3 },
                                             Shot { "pro", "normal", 1.0 }, Shot { "pro", "large", 1.3 }),
                          [] (const auto& test) { return std::string (test.param.mode) + "_" + test.param.size; });

TEST_F (HostedControls, EditorLoadWhileTheHostAutomatesTenParameters)
{
    open (proNormal, 640);
    const juce::StringArray ids { "cutoff", "resonance", "amount", "width", "mix", "grMix", "otMix", "ndLevel", "shTilt", "volume" };

    // Five seconds each: the open window alone, then the host automating at about 100 Hz.
    const auto measure = [&] (bool automate)
    {
        const auto cpuBefore = processTreeCpuSeconds();
        const auto start = Clock::now();
        for (int step = 0; std::chrono::duration<double> (Clock::now() - start).count() < 5.0; ++step)
        {
            if (automate)
                for (int i = 0; i < ids.size(); ++i)
                    parameter (ids[i]).setValueNotifyingHost (0.5f + 0.4f * std::sin (0.05f * (float) step + (float) i));
            pump (10);
        }
        return (processTreeCpuSeconds() - cpuBefore) / std::chrono::duration<double> (Clock::now() - start).count();
    };
    const auto idle = measure (false);
    const auto load = measure (true);
    std::printf ("window open, idle: %.1f %% of one core; host automating 10 parameters at ~100 Hz: %.1f %%\n",
                 100.0 * idle, 100.0 * load);
    EXPECT_GT (load, 0.0);
}
TEST_F (HostedControls, TimeFromAWholeStateChangeToTheWindowShowingIt)
{
    open (proNormal, 640);
    auto& width = parameter ("width");
    automateKnob (width, 0.0f, widthKnob);

    const auto knobArea = juce::Rectangle<int> (widthKnob.x - 33, widthKnob.y - 33, 66, 66) + editor->getScreenPosition();
    const auto before = grab (knobArea);
    ASSERT_TRUE (before.isValid());
    const auto differs = [&] { return ! samePixels (grab (knobArea), before); };

    // Every parameter at once, as a preset load delivers them; the Width knob is among them.
    const auto start = Clock::now();
    for (auto* p : plugin->getParameters())
        p->setValueNotifyingHost (p == &width ? 1.0f : p->getValue());
    const auto shown = pumpUntil (differs);
    const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    EXPECT_TRUE (shown) << "the knob never changed on screen";
    std::printf ("all parameters set to the Width knob redrawn on screen: %.0f ms\n", ms);
}
} // namespace
