// The page's entry. The imports fix the bundle's order: the framework's library, keyboard
// ownership, the preset and map modules, the tour, then everything else.
import "./bridge.js";
import "./keyfocus.js";
import "./presets.js";
import "./flower.js";
import "./tour.js";
import { boot } from "./main/shellBoot.js";

window.__korvaBootOk = true;
boot();
