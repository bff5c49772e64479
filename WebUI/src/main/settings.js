// The settings overlay and the apply operations of the stored settings. Each apply takes the value
// and a persist flag: user actions persist, the boot's application of stored values does not.
import { callNative } from "../bridge.js";
import { saveSetting } from "./shellSettings.js";

export function setupSettings() {}

/** Marks the UI SIZE cell of the current user scale. */
export function markSizeCells() {}

export function applyTheme(theme, persist) {
  const white = theme === "white";
  document.body.classList.toggle("white", white);
  if (persist) saveSetting("theme", white ? "white" : "dark");
}

export function applyContrast(value, persist) {
  const high = value === "high";
  document.body.classList.toggle("hc", high);
  if (persist) saveSetting("contrast", high ? "high" : "normal");
}

export function applyOversampling(value, persist) {
  const index = typeof value === "number" && Number.isFinite(value) ? Math.min(2, Math.max(0, Math.trunc(value))) : 0;
  callNative("setOversampling", index);
  if (persist) saveSetting("oversampling", index);
}

export function setViz(on, persist) {}

export function applyCombValue(value, persist) {}

export function applyAccent(key, persist) {}

export function applyLang(code, persist) {}
