// What the web view is served, where it may navigate, and the relays the page binds to.
#include "editor/ParameterRelays.h"
#include "editor/SinglePageBrowser.h"
#include "editor/WebUiResources.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <set>

namespace
{
// Views a resource's bytes as UTF-8, passing the length explicitly so no terminating NUL is
// needed.
juce::String text (const juce::WebBrowserComponent::Resource& r)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}

// Only exact paths resolve. The empty path and "/" both give index.html, names compare
// case-sensitively, and a query or fragment is not stripped, so it makes the name unknown.
TEST (WebUiResources, PathsMapToTheThreeFilesAndNothingElse)
{
    struct Case { const char* path; const char* file; const char* mime; };
    const Case cases[] {
        { "", "index.html", "text/html" },
        { "/", "index.html", "text/html" },
        { "/index.html", "index.html", "text/html" },
        { "/bundle.js", "bundle.js", "text/javascript" },
        { "/korva-logo.svg", "korva-logo.svg", "image/svg+xml" },
        { "index.html", nullptr, nullptr },         // no leading "/"
        { "/Index.html", nullptr, nullptr },        // names compare with case
        { "/assets/bundle.js", nullptr, nullptr },  // no folders
        { "/bundle.js?v=2", nullptr, nullptr },     // the whole rest is the name
        { "/bundle.js#top", nullptr, nullptr },
        { "//bundle.js", nullptr, nullptr },
        { "/missing.css", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto resource = korva::getResourceForPath (c.path);
        ASSERT_EQ (resource.has_value(), c.file != nullptr);
        if (! resource)
            continue;

        EXPECT_EQ (resource->mimeType, c.mime);
        int size = 0;
        // Embedded names come from the file name with '.' turned into '_' and '-' removed;
        // "korva-logo.svg" becomes "korvalogo_svg", matching the list checked below.
        const auto name = juce::String (c.file).replaceCharacter ('.', '_').removeCharacters ("-");
        const auto* bytes = BinaryData::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (bytes, nullptr);
        // Equal size and bytes show the resource holds the whole embedded file.
        ASSERT_EQ ((int) resource->data.size(), size);
        EXPECT_EQ (std::memcmp (resource->data.data(), bytes, (size_t) size), 0);
    }

    // The page served at "/" must refer to the script, or the script would never load.
    EXPECT_TRUE (text (*korva::getResourceForPath ("/")).contains ("bundle.js"));
}

TEST (WebUiResources, EachRequestGetsItsOwnCopy)
{
    // getWebUiResource takes the bare file name, with no leading "/".
    auto first = korva::getWebUiResource ("bundle.js");
    ASSERT_TRUE (first.has_value());
    // Writing into one result must leave later requests unchanged. This relies on the bundle's
    // first byte not being 0.
    first->data[0] = std::byte { 0 };
    EXPECT_NE (korva::getWebUiResource ("bundle.js")->data[0], std::byte { 0 });
}

// The extension is given without its dot and compared without regard to case. Any unlisted
// extension, including "woff" and the empty one, falls back to application/octet-stream.
TEST (WebUiResources, MimeTypesByExtensionWithoutRegardToCase)
{
    const std::pair<const char*, const char*> cases[] {
        { "html", "text/html" }, { "HTML", "text/html" }, { "css", "text/css" }, { "js", "text/javascript" },
        { "svg", "image/svg+xml" }, { "json", "application/json" }, { "png", "image/png" },
        { "woff2", "font/woff2" }, { "woff", "application/octet-stream" }, { "", "application/octet-stream" },
        { "exe", "application/octet-stream" },
    };
    for (const auto& [extension, mime] : cases)
        EXPECT_STREQ (korva::getMimeForExtension (extension), mime) << extension;
}

TEST (WebUiResources, TheResourceSetIsLookedUpByName)
{
    // Exactly three files are embedded, listed in this order, alongside their original names.
    ASSERT_EQ (BinaryData::namedResourceListSize, 3);
    const char* names[] { "index_html", "bundle_js", "korvalogo_svg" };
    const char* files[] { "index.html", "bundle.js", "korva-logo.svg" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], names[i]);
        EXPECT_STREQ (BinaryData::originalFilenames[i], files[i]);
    }

    for (const char* missing : { "index.html", "", "bundle_jsx" })
    {
        // The size starts at 1 so the check shows that a failed lookup writes 0 into it.
        int size = 1;
        // The original file name does not find anything; only the converted name does.
        EXPECT_EQ (BinaryData::getNamedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0);
    }
}

TEST (NavigationRule, OnlyTheResourceRootItselfMayLoad)
{
    // Navigation is allowed for the exact root string only. A file below it, a case change, a
    // dropped last character, an outside URL or the empty string are all refused.
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    EXPECT_TRUE (SinglePageBrowser::isAllowedNavigation (root));

    for (const auto& url : { root + "index.html", root + "bundle.js", root.toUpperCase(), root.dropLastCharacters (1),
                             juce::String ("https://example.org/"), juce::String ("file:///etc/passwd"),
                             juce::String ("about:blank"), juce::String() })
        EXPECT_FALSE (SinglePageBrowser::isAllowedNavigation (url)) << url;
}

//==============================================================================
std::vector<juce::String> idsAt (const std::vector<size_t>& positions)
{
    // Turns positions into relayOrder into parameter ids, so the other orders can be checked by
    // name.
    std::vector<juce::String> ids;
    for (auto p : positions)
        ids.push_back (korva::relayOrder()[p].parameterId);
    return ids;
}

size_t indexOf (const std::vector<juce::String>& ids, const char* id)
{
    // Returns ids.size() when the id is absent.
    return (size_t) std::distance (ids.begin(), std::find (ids.begin(), ids.end(), id));
}

// Each parameter gets one relay, no id appears twice, and each relay's kind follows its
// definition's kind. The counts 181 + 14 + 13 total 208, so together with the size check this
// passes only when numParameters is 208.
TEST (ParameterRelays, OneRelayOfTheRightKindPerParameter)
{
    const auto& order = korva::relayOrder();
    ASSERT_EQ ((int) order.size(), korva::numParameters);

    std::set<juce::String> seen;
    int sliders = 0, combos = 0, toggles = 0;
    for (const auto& slot : order)
    {
        EXPECT_TRUE (seen.insert (slot.parameterId).second) << slot.parameterId;
        const auto* definition = korva::findParameterDefinition (slot.parameterId);
        ASSERT_NE (definition, nullptr) << slot.parameterId;
        EXPECT_EQ (slot.kind, korva::relayKindFor (definition->kind)) << slot.parameterId;
        sliders += slot.kind == korva::RelayKind::slider;
        combos += slot.kind == korva::RelayKind::comboBox;
        toggles += slot.kind == korva::RelayKind::toggle;
    }
    EXPECT_EQ (sliders, 181);
    EXPECT_EQ (combos, 14);
    EXPECT_EQ (toggles, 13);
}

TEST (ParameterRelays, RunsOfTheRelayOrder)
{
    std::vector<juce::String> ids;
    for (const auto& slot : korva::relayOrder())
        ids.push_back (slot.parameterId);

    // Spot marks of the thirteen runs, in order.
    const char* marks[] { "cutoff", "amount", "lfoRateHz", "lfoToCutoff", "lfoToAmount", "width", "volume", "noiseLoHz",
                          "noiseDensity", "filterType", "lfoSyncDiv", "lfoSync", "lfoEnable", "fbAmount", "otEnable",
                          "ndLevel", "ndNoiseType", "grFeedback", "grDelay", "lfo2RateHz", "lfo2ToCutoff",
                          "lfo2Enable", "envThresh", "envToAmount", "envMode", "macro1", "macro3Pol",
                          "macro1ToCutoff", "macro1ToEnvDecay", "macro2ToCutoff", "macro3ToEnvDecay" };
    // Each mark must come strictly before the next one, which keeps the runs in the listed order.
    for (size_t i = 1; i < std::size (marks); ++i)
        EXPECT_LT (indexOf (ids, marks[i - 1]), indexOf (ids, marks[i])) << marks[i - 1] << " before " << marks[i];
    EXPECT_EQ (ids.front(), "cutoff");
    EXPECT_EQ (ids.back(), "macro3ToEnvDecay");
}

TEST (ParameterRelays, OptionsAndAttachmentOrdersMoveOnlyWhatTheyMust)
{
    const auto options = idsAt (korva::relayOptionsOrder());
    ASSERT_EQ ((int) options.size(), korva::numParameters);
    // The options order moves envEnable, envMode and envThresh to sit directly after lfo2Enable,
    // in that order.
    EXPECT_EQ (indexOf (options, "envEnable"), indexOf (options, "lfo2Enable") + 1);
    EXPECT_EQ (indexOf (options, "envMode"), indexOf (options, "lfo2Enable") + 2);
    EXPECT_EQ (indexOf (options, "envThresh"), indexOf (options, "lfo2Enable") + 3);

    const auto attachments = idsAt (korva::attachmentOrder());
    ASSERT_EQ ((int) attachments.size(), korva::numParameters);
    // A set no smaller than the list shows that no parameter is attached twice.
    EXPECT_EQ (std::set<juce::String> (attachments.begin(), attachments.end()).size(), attachments.size());
    EXPECT_EQ (attachments[0], "cutoff");
    EXPECT_EQ (indexOf (attachments, "lfoToCutoff"), indexOf (attachments, "grSpray") + 1);
    // The 181 sliders take positions 0 to 180, so the 14 combo boxes take 181 to 194 and the
    // toggles start at 195.
    EXPECT_EQ (attachments[180], "macro3ToEnvDecay");   // the last slider
    EXPECT_EQ (attachments[181], "filterType");         // then the combo boxes
    EXPECT_EQ (attachments[195], "lfoSync");            // then the toggles
    // Besides the grouping by kind, the attachment order moves lfoToCutoff to follow grSpray and
    // lfoEnable to follow ndMode.
    EXPECT_EQ (indexOf (attachments, "lfoEnable"), indexOf (attachments, "ndMode") + 1);
}
} // namespace
