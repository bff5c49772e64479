// Text read from outside (a project's chunk and preset files as XML, the settings file and the
// page's messages as JSON) holds whole characters only: the two halves of a UTF-16 pair, each
// written as a reference or an escape of its own, are the one character they stand for; any
// other half reads as U+FFFD and the rest of the text is kept. And whatever a String holds, the
// JSON written from it is UTF-8.
#include "PresetTestSupport.h"

namespace
{
const auto note = juce::String::fromUTF8 ("\xF0\x9F\x8E\xB5");   // U+1F3B5, "\uD83C\uDFB5" in UTF-16
const auto fffd = juce::String::charToString ((juce::juce_wchar) 0xfffd);

struct Case
{
    const char* what;
    const char* written;
    juce::String read;
};
} // namespace

TEST (WholeCharacters, XmlReferencesToHalvesReadAsTheirCharacterOrAsReplacement)
{
    const Case cases[] {
        { "the character itself", "&#x1F3B5;", note },
        { "a pair", "&#xD83C;&#xDFB5;", note },
        { "a pair in decimal", "&#55356;&#57269;", note },
        { "a pair in both ways", "&#xd83c;&#57269;", note },
        { "a pair with leading zeros", "&#x0000D83C;&#x0000DFB5;", note },
        { "a lone high half", "Bad &#xD83C; name", "Bad " + fffd + " name" },
        { "a lone low half", "&#xDFB5;", fffd },
        { "a reversed pair", "&#xDFB5;&#xD83C;", fffd + fffd },
        { "a half at the end", "a&#xD83C;", "a" + fffd },
        { "a high half before another reference", "&#xD83C;&#x41;&amp;", fffd + "A&" },
        { "two high halves, then a low one", "&#xD83C;&#xD83C;&#xDFB5;", fffd + note },
        { "beyond U+10FFFF", "&#x110000;x", fffd + "x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ": " + c.written);
        const auto xml = juce::parseXML ("<a v=\"" + juce::String (c.written) + "\">" + c.written + "<b/></a>");
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("v"), c.read);
        EXPECT_EQ (xml->getAllSubText(), c.read);
        EXPECT_NE (xml->getChildByName ("b"), nullptr) << "the rest of the document is read";
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (c.read.toRawUTF8(), (int) c.read.getNumBytesAsUTF8()));
    }
}

TEST (WholeCharacters, JsonEscapesOfHalvesReadAsTheirCharacterOrAsReplacement)
{
    const Case cases[] {
        { "a pair", R"(\ud83c\udfb5)", note },
        { "a lone high half", R"(Bad \ud83c name)", "Bad " + fffd + " name" },
        { "a lone low half", R"(\uDFB5)", fffd },
        { "a reversed pair", R"(\udfb5\ud83c)", fffd + fffd },
        { "a half at the end", R"(a\ud83c)", "a" + fffd },
        { "a high half before another escape", R"(\ud83c\u00e9\n)", fffd + juce::String::fromUTF8 ("\xC3\xA9\n") },
        { "two high halves, then a low one", R"(\ud83c\ud83c\udfb5)", fffd + note },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ": " + c.written);
        juce::var parsed;
        const auto text = "{\"" + juce::String (c.written) + "\": [\"" + c.written + "\", 7]}";
        ASSERT_TRUE (juce::JSON::parse (text, parsed).wasOk()) << text;
        const auto& properties = parsed.getDynamicObject()->getProperties();
        ASSERT_EQ (properties.size(), 1);
        EXPECT_EQ (properties.getName (0).toString(), c.read);
        EXPECT_EQ (properties.getValueAt (0)[0].toString(), c.read);
        EXPECT_EQ ((int) properties.getValueAt (0)[1], 7) << "the rest of the document is read";
    }

    // A broken escape still makes the document unreadable, after a lone half as anywhere.
    juce::var parsed;
    EXPECT_FALSE (juce::JSON::parse (R"(["\ud83c\uzz41"])", parsed).wasOk());
}

TEST (WholeCharacters, JsonWrittenFromAnyStringIsUtf8)
{
    // Strings as a reader without these rules made them: the halves or a number beyond U+10FFFF
    // held as if they were characters.
    const auto high = juce::String::charToString ((juce::juce_wchar) 0xd83c);
    const auto low = juce::String::charToString ((juce::juce_wchar) 0xdfb5);
    const auto beyond = juce::String::charToString ((juce::juce_wchar) 0x110000);
    const juce::StringArray held { "Bad " + high + " name", low + high, beyond, note + high };
    const juce::StringArray written { "Bad " + fffd + " name", fffd + fffd, fffd, note + fffd };

    for (int i = 0; i < held.size(); ++i)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", held[i]);
        const auto json = juce::JSON::toString (juce::var (object), true);
        SCOPED_TRACE (written[i]);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (json.toRawUTF8(), (int) json.getNumBytesAsUTF8()));
        EXPECT_EQ (juce::JSON::parse (json)["name"].toString(), written[i]);

        const auto ascii = juce::JSON::toString (held[i], juce::JSON::FormatOptions{}.withEncoding (juce::JSON::Encoding::ascii));
        EXPECT_EQ (juce::JSON::parse ("[" + ascii + "]")[0].toString(), written[i]);
    }
}
