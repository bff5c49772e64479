/*
 * Checks korva::decodeText against hex byte strings in which spaces only separate the characters.
 * An empty optional means the bytes were rejected. UTF-8 is accepted only when it is well formed
 * and holds no NUL, and a leading byte-order mark is dropped. UTF-16 with either byte-order mark
 * is decoded, joining a high and a low surrogate into one character. An odd trailing byte is
 * ignored, and a NUL ends the text early.
 */
#include "PresetTestSupport.h"

#include "presets/TextDecoding.h"

using korva::test::bytesFromHex;

// The boundary cases use the smallest and largest code point of each UTF-8 length. An overlong
// case spends more bytes than its code point needs; c080, for example, is NUL written in two
// bytes.
TEST (TextDecoding, AcceptsOnlyWellFormedUtf8WithoutNul)
{
    struct Case { const char* what; const char* hex; bool valid; };
    const Case cases[] {
        { "ASCII", "616263", true },
        { "two, three and four bytes", "c3bc e282ac f09f9880", true },
        { "lowest and highest of each length", "c280 dfbf e0a080 efbfbf f0908080 f48fbfbf", true },
        { "byte-order mark", "efbbbf 61", true },
        { "lead byte before a lead byte", "d6d6", false },
        { "three lead bytes", "ebebeb", false },
        { "letters after a lead byte", "ef4142", false },
        { "lead byte before NUL", "ef0033", false },
        { "NUL inside", "610062", false },
        { "NUL at the end", "6100", false },
        { "continuation byte alone", "80", false },
        { "overlong", "c080", false }, { "overlong", "c1bf", false }, { "overlong", "e09fbf", false },
        { "overlong", "f08fbfbf", false },
        { "surrogate", "eda080", false }, { "surrogate", "edbfbf", false },
        { "above U+10FFFF", "f4908080", false }, { "above U+10FFFF", "f5808080", false }, { "never a lead byte", "ff", false },
        { "cut at the end", "61e282", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ": " + c.hex);
        const auto bytes = bytesFromHex (c.hex);
        // Only acceptance is checked here; decoded content is compared in the tests below.
        EXPECT_EQ (korva::decodeText (bytes.data(), bytes.size()).has_value(), c.valid);
    }
}

TEST (TextDecoding, DropsTheByteOrderMarkAndReadsUtf16)
{
    const auto marked = bytesFromHex ("efbbbf c3bc");
    // The mark ef bb bf is removed, so the result equals the decoded c3 bc on its own.
    EXPECT_EQ (*korva::decodeText (marked.data(), marked.size()), juce::String::fromUTF8 ("\xC3\xBC"));

    // With fffe the code units are little-endian: 6100 is 'a' and fc00 is U+00FC, the same
    // character as UTF-8 c3 bc.
    const auto utf16 = bytesFromHex ("fffe 6100 fc00");
    EXPECT_EQ (*korva::decodeText (utf16.data(), utf16.size()), juce::String::fromUTF8 ("a\xC3\xBC"));
}

TEST (TextDecoding, Utf16SurrogatePairsAreTheCharactersTheyStandFor)
{
    // A null utf8 field marks input that must be rejected; any other value is the expected text.
    struct Case { const char* what; const char* hex; const char* utf8; };   // nullptr: nothing
    // In UTF-16 a NUL ends the text instead of rejecting it, unlike the UTF-8 rule. A surrogate
    // without its partner, or a pair given low-then-high, rejects the whole input.
    const Case cases[] {
        { "LE emoji", "fffe 3cd8 b5df 2000 5000", "\xF0\x9F\x8E\xB5 P" },
        { "BE emoji", "feff d83c dfb5 0020 0050", "\xF0\x9F\x8E\xB5 P" },
        { "lowest and highest pair", "feff d800 dc00 dbff dfff", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF" },
        { "beside the surrogates", "feff d7ff e000", "\xED\x9F\xBF\xEE\x80\x80" },
        { "odd byte left out", "fffe 6100 62", "a" },
        { "ends at NUL", "fffe 6100 0000 6200", "a" },
        { "lone high", "feff d83c 0041", nullptr },
        { "lone high at the end", "fffe 6100 3cd8", nullptr },
        { "lone low", "feff dfb5", nullptr },
        { "two highs", "feff d83c d83c dfb5", nullptr },
        { "pair in the wrong order", "feff dfb5 d83c", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ": " + c.hex);
        const auto bytes = bytesFromHex (c.hex);
        const auto text = korva::decodeText (bytes.data(), bytes.size());
        // Presence must match first; the text is compared only when both sides expect a value.
        ASSERT_EQ (text.has_value(), c.utf8 != nullptr);
        if (text.has_value())
        {
            EXPECT_EQ (*text, juce::String::fromUTF8 (c.utf8));
        }
    }
}
