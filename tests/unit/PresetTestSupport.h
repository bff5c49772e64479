#pragma once

// Shared by the preset, UI settings and macro name tests: a private user-data folder and a
// small parameter tree of its own, so the tests never touch a real user's files and do not
// depend on the processor's full parameter set.

#include "presets/PresetManager.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace korva::test
{

/** Points HOME at a fresh temporary folder for the object's lifetime: on Linux the framework's
    per-user application-data folder is $HOME/.config, so the plug-in's presets and settings land
    in the temporary folder, and the plug-in itself needs no setting of its own for tests. */
class ScopedUserDataFolder
{
public:
    ScopedUserDataFolder()
        // Random names, since ctest may run several test processes at once.
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("tarnovela-test-"
                                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                              {}, false))
    {
        if (const auto* old = std::getenv (variable))
            previous = old;
        ::setenv (variable, home.getFullPathName().toRawUTF8(), 1);
        root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        root.createDirectory();
    }

    ~ScopedUserDataFolder()
    {
        if (previous.has_value())
            ::setenv (variable, previous->c_str(), 1);
        else
            ::unsetenv (variable);
        home.deleteRecursively();
    }

    /** The application-data folder inside the temporary home; it exists. */
    juce::File getRoot() const { return root; }
    juce::File presetsFolder() const { return root.getChildFile ("KORVA/Tarnovela/Presets"); }

private:
    static constexpr const char* variable = "HOME";
    juce::File home, root;
    std::optional<std::string> previous;
};

/** A test run once per factory preset (the parameter is the preset's index in the factory set),
    with a user folder of its own for the whole suite: loading presets makes processors, and a
    processor looks at its preset folder. */
class PerFactoryPreset : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { userData = std::make_unique<ScopedUserDataFolder>(); }
    static void TearDownTestSuite() { userData.reset(); }

    static inline std::unique_ptr<ScopedUserDataFolder> userData;
};

/** An audio processor with three parameters, enough for a preset manager to work on. */
class SmallProcessor : public juce::AudioProcessor
{
public:
    SmallProcessor() : parameters (*this, nullptr, "PARAMS", layout()) {}

    float value (const char* id) const { return parameters.getRawParameterValue (id)->load(); }

    void setValue (const char* id, float plain)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    /** The current state with one parameter changed, as a complete XML document. */
    juce::String stateXmlWith (const char* id, double plain)
    {
        auto state = parameters.copyState();
        for (auto child : state)
            if (child["id"].toString() == id)
                child.setProperty ("value", plain, nullptr);
        return state.createXml()->toString();
    }

    juce::AudioProcessorValueTreeState parameters;

    const juce::String getName() const override { return "Small"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                             juce::StringArray { "A", "B", "C" }, 0));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "On", false));
        return l;
    }
};

inline FactoryPreset factoryPreset (juce::String uuid, juce::String name, juce::String category, juce::String xml)
{
    FactoryPreset p;
    p.uuid = std::move (uuid);
    p.name = std::move (name);
    p.category = std::move (category);
    p.xml = std::move (xml);
    return p;
}

} // namespace korva::test

// The framework's own dispatch step. Its public wrapper (runDispatchLoopUntil) exists only with
// modal loops, which plug-in builds switch off, so the tests call the step directly.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace korva::test
{

/** Delivers, on this (the message) thread, every message posted so far and any that those post in
    turn; returns when the queue is empty. No waiting on the clock: work posted by another thread
    that has finished is already in the queue. */
inline void deliverPostedMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Delivers messages until the condition holds; false when it still does not after the timeout,
    which only guards against a hang. */
inline bool deliverMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    for (deliverPostedMessages(); ! condition(); deliverPostedMessages())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::yield();
    }
    return true;
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

/** Bytes given as hexadecimal digits (blanks between them are skipped), as a fuzzer reports them. */
inline std::string bytesFromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** Text as UTF-16 with its byte-order mark, as an editor on another system may save a file. */
inline std::string utf16Bytes (const juce::String& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const auto units = text.toUTF16();
    for (auto* unit = units.getAddress(); *unit != 0; ++unit)
    {
        const auto high = (char) (*unit >> 8), low = (char) (*unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

/** A preset document in the current form, as another version of the plug-in might have written it. */
inline juce::String wrappedPreset (const juce::String& uuid, const juce::String& name,
                                   const juce::String& category, double gain = 0.5)
{
    return "<KorvaPreset format=\"1\" uuid=\"" + uuid + "\" name=\"" + name + "\" category=\"" + category
         + "\"><PARAMS><PARAM id=\"gain\" value=\"" + juce::String (gain) + "\"/></PARAMS></KorvaPreset>";
}

inline juce::String barePreset (double gain)
{
    return "<PARAMS><PARAM id=\"gain\" value=\"" + juce::String (gain) + "\"/></PARAMS>";
}

/** Fresh user folder, a small processor and a manager built on demand. */
class PresetManagerTest : public ::testing::Test
{
protected:
    std::unique_ptr<PresetManager>& makeManager (std::vector<FactoryPreset> factory = {})
    {
        manager = std::make_unique<PresetManager> (processor.parameters, "KORVA", "Tarnovela", "Ktvl", "1.1.0",
                                                   [factory] { return factory; });
        manager->onChange = [this] { ++changeCount; };
        return manager;
    }

    juce::File presetFile (const juce::String& relativePath) const
    {
        return userData.presetsFolder().getChildFile (relativePath);
    }

    juce::StringArray listedKeys() const
    {
        juce::StringArray keys;
        for (const auto& r : manager->getPresetList())
            keys.add (r.key);
        return keys;
    }

    juce::var current() const { return manager->getPresetStateJson()["current"]; }

    ScopedUserDataFolder userData;   // first: everything below must see the private folder
    SmallProcessor processor;
    std::unique_ptr<PresetManager> manager;
    int changeCount = 0;

    void TearDown() override
    {
        manager.reset();
        deliverPostedMessages();   // posted work finds no manager and must do nothing
    }
};

} // namespace korva::test
