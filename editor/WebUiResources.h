#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// The page's three files (index.html, bundle.js, korva-logo.svg), compiled into the plug-in as
// the web-UI resource set, and what the web view is served from it.

namespace korva
{

/** The file with exactly this name (case-sensitive) with its MIME type, or nothing. */
std::optional<juce::WebBrowserComponent::Resource> getWebUiResource (const juce::String& fileName);

/** The MIME type of a file extension, compared without regard to case; "application/octet-stream"
    for any extension the page does not use. */
const char* getMimeForExtension (const juce::String& extension);

/** Maps a path requested below the resource-provider root to a file of the set: "" and "/" give
    index.html, anything else must be "/" followed by exactly a file name. */
std::optional<juce::WebBrowserComponent::Resource> getResourceForPath (const juce::String& path);

} // namespace korva
