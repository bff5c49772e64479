// Preset bar, preset browser and name dialog. Started by the boot after the page is revealed.
import { callNative } from "./bridge.js";

export function initPresets() {
  callNative("getPresetList");
}
