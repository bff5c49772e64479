// The page's entry: everything not owned by keyfocus, presets, flower or tour.
import * as Juce from "juce-framework-frontend";

window.__korvaBootOk = true;
export { Juce };
