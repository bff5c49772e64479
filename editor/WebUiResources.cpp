#include "editor/WebUiResources.h"

#include <BinaryData.h>

#include <unordered_map>

namespace korva
{

const char* getMimeForExtension (const juce::String& extension)
{
    // Built on first use; a function-local static is safe against concurrent first calls.
    static const std::unordered_map<juce::String, const char*> mimeTypes {
        { "html", "text/html" },
        { "css", "text/css" },
        { "js", "text/javascript" },
        { "svg", "image/svg+xml" },
        { "json", "application/json" },
        { "png", "image/png" },
        { "woff2", "font/woff2" },
    };

    const auto found = mimeTypes.find (extension.toLowerCase());
    return found != mimeTypes.end() ? found->second : "application/octet-stream";
}

std::optional<juce::WebBrowserComponent::Resource> getWebUiResource (const juce::String& fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName != BinaryData::originalFilenames[i])
            continue;

        int size = 0;
        const auto* bytes = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (bytes == nullptr)
            continue;

        // A fresh copy per request: the web view owns what it is handed.
        juce::WebBrowserComponent::Resource resource;
        const auto* first = reinterpret_cast<const std::byte*> (bytes);
        resource.data.assign (first, first + size);
        resource.mimeType = getMimeForExtension (fileName.fromLastOccurrenceOf (".", false, false));
        return resource;
    }

    return std::nullopt;
}

std::optional<juce::WebBrowserComponent::Resource> getResourceForPath (const juce::String& path)
{
    if (path.isEmpty() || path == "/")
        return getWebUiResource ("index.html");

    // The whole rest of the path must be a file name of the set: a folder, a query or a fragment
    // makes it a different name, and so does a path without the leading "/".
    return getWebUiResource (path.fromFirstOccurrenceOf ("/", false, false));
}

} // namespace korva
