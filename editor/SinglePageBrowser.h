#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** The editor's web view. It shows the page served from the resource-provider root and nothing
    else: links or scripts that try to leave it (another site, a file, even another path below the
    root) are refused, so the plug-in window can never turn into a general browser. The page's own
    script and logo are resource requests, not navigations, and are not affected. */
class SinglePageBrowser : public juce::WebBrowserComponent
{
public:
    explicit SinglePageBrowser (const Options& options);

    bool pageAboutToLoad (const juce::String& newURL) override;

    /** The rule itself, apart from any web view. */
    static bool isAllowedNavigation (const juce::String& url);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SinglePageBrowser)
};
