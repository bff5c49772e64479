// The boot: bind everything while the page is hidden behind the boot gate, read the stored
// settings, apply them, fit, ask the editor for the size, reveal, and only then start the preset
// and map modules so they do not delay the first frame.
import { callNative } from "../bridge.js";
import { initPresets } from "../presets.js";
import { initFlower } from "../flower.js";
import { bindControls, setupMacroBoxes, setupDice } from "./panels.js";
import { setupHelpAndTour } from "./help.js";
import {
  setupSettings, markSizeCells, setViz, applyOversampling, applyContrast, applyTheme,
  applyCombValue, applyAccent, applyLang,
} from "./settings.js";
import { setupMascot } from "./mascot.js";
import { setupViz } from "./viz.js";
import { setupEasyStage, setupMacrosView } from "./moddisplay.js";
import { UICFG, loadUiSettings } from "./shellSettings.js";
import {
  applyFit, requestHostSize, watchFit, checkLowDpi, captureUpperHeight, nearestScaleStep,
  setUserScaleValue,
} from "./shellSizing.js";
import { applyMode, wireModeToggle } from "./shellModes.js";
import { fillShimmer } from "./shellShimmer.js";

// One failing piece must not keep the rest of the page from starting; its error still reaches
// the diagnostics banner while the page is hidden, and the console always.
function step(fn) {
  try {
    return fn();
  } catch (e) {
    console.error(e);
    if (typeof window.__korvaDiag === "function")
      window.__korvaDiag("ERROR", (e && e.stack) || String(e));
    return undefined;
  }
}

/** Applies the stored settings in a fixed order, none of them persisted. */
export function applyStoredSettings() {
  const cfg = UICFG;
  step(() => {
    if (typeof cfg.uiScale === "number" && Number.isFinite(cfg.uiScale) && cfg.uiScale > 0) {
      setUserScaleValue(nearestScaleStep(cfg.uiScale));
      markSizeCells();
    }
  });
  step(() => setViz(cfg.bullseye !== false, false));
  step(() => applyOversampling(cfg.oversampling ?? 1, false));
  step(() => applyContrast(cfg.contrast === "normal" ? "normal" : "high", false));
  step(() => applyTheme(cfg.theme === "white" ? "white" : "dark", false));
  step(() => applyCombValue(cfg.combValue === "note" ? "note" : "freq", false));
  step(() => applyAccent(typeof cfg.accent === "string" ? cfg.accent : "lavender", false));
  step(() => applyLang(typeof cfg.lang === "string" ? cfg.lang : "en", false));
  step(captureUpperHeight);
  window.__applyMode = applyMode;
  step(() => applyMode(cfg.mode === "pro" ? "pro" : "easy", false));
  step(checkLowDpi);
}

function showVersion(version) {
  const el = document.getElementById("cfgVersion");
  if (el && version !== undefined && version !== null && String(version) !== "")
    el.textContent = " · V" + version;
}

function reveal(startTour) {
  step(applyFit);
  step(requestHostSize);
  document.documentElement.classList.remove("boot");
  window.__korvaUiAlive = true;
  step(initPresets);
  step(initFlower);
  if (UICFG.tourSeen !== true && typeof startTour === "function")
    requestAnimationFrame(() => step(startTour));
}

// The style sheet pauses every looping animation while the window is hidden.
function pauseWhileHidden() {
  const apply = () => document.documentElement.classList.toggle("page-hidden", document.visibilityState === "hidden");
  document.addEventListener("visibilitychange", apply);
  apply();
}

export function boot() {
  step(pauseWhileHidden);
  step(bindControls);
  const startTour = step(setupHelpAndTour);
  step(setupSettings);
  step(watchFit);
  step(fillShimmer);
  step(setupMascot);
  step(setupViz);
  step(setupEasyStage);
  step(setupMacroBoxes);
  step(setupMacrosView);
  step(wireModeToggle);
  step(setupDice);

  const fontsReady = document.fonts && document.fonts.ready ? document.fonts.ready : Promise.resolve();
  fontsReady
    .catch(() => undefined)
    .then(loadUiSettings)
    .then(() => {
      callNative("getPluginVersion").then(showVersion);
      applyStoredSettings();
      requestAnimationFrame(() => reveal(startTour));
    });
}
