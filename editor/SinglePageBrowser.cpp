/*
 * Refuses every navigation except to the resource-provider root, checked by exact URL string
 * equality; pageAboutToLoad defers to that static test.
 */
#include "editor/SinglePageBrowser.h"

SinglePageBrowser::SinglePageBrowser (const Options& options)
    : juce::WebBrowserComponent (options)
{
}

bool SinglePageBrowser::pageAboutToLoad (const juce::String& newURL)
{
    return isAllowedNavigation (newURL);
}

bool SinglePageBrowser::isAllowedNavigation (const juce::String& url)
{
    return url == getResourceProviderRoot();
}
