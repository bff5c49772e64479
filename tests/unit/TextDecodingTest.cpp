#include "PresetTestSupport.h"

#include "presets/TextDecoding.h"

using korva::test::bytesFromHex;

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
        EXPECT_EQ (korva::decodeText (bytes.data(), bytes.size()).has_value(), c.valid);
    }
}

TEST (TextDecoding, DropsTheByteOrderMarkAndReadsUtf16)
{
    const auto marked = bytesFromHex ("efbbbf c3bc");
    EXPECT_EQ (*korva::decodeText (marked.data(), marked.size()), juce::String::fromUTF8 ("\xC3\xBC"));

    const auto utf16 = bytesFromHex ("fffe 6100 fc00");
    EXPECT_EQ (*korva::decodeText (utf16.data(), utf16.size()), juce::String::fromUTF8 ("a\xC3\xBC"));
}
