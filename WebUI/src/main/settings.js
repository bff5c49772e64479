// The settings overlay (opened from the header's night scene) and the apply operations of the
// settings that live there. User actions persist through the shell's saveSetting; applying the
// stored settings at boot does not.
import { ACCENTS, deriveAccent, hexToRgb, paletteKey } from "./settings-colour.js";
import { refreshVizColors, setVizAccent, switchViz } from "./viz.js";
import { setRingStops } from "./viz-ring.js";
import { setMascotPalette, mSprite, onMascotRetint } from "./mascot.js";
import { setLang, LANGS } from "./i18n.js";
import { refreshTip } from "./help.js";
import { callNative } from "../bridge.js";
import { setCutoffNoteMode } from "./controls-knobs.js";
import { hold } from "../keyfocus.js";
import { saveSetting } from "./shellSettings.js";
import { getUserScale, setUserScaleValue, applyFit, requestHostSize } from "./shellSizing.js";

const cap = (s) => s.charAt(0).toUpperCase() + s.slice(1);

const ROWS = [
  { group: "look", caption: "THEME", id: "themeSeg", cells: [["DARK", "dark"], ["WHITE", "white"]] },
  { group: "look", caption: "ACCENT COLOR", id: "accentSeg", swatches: true },
  { group: "look", caption: "CONTRAST", id: "contrastSeg", cells: [["LOW", "normal"], ["NORMAL", "high"]] },
  { group: "look", caption: "UI SIZE", id: "sizeSeg", cells: [["NORMAL", "1"], ["LARGE", "1.3"]] },
  { group: "look", caption: "VISUALIZER", id: "vizSeg", cells: [["ON", "true"], ["OFF", "false"]] },
  { group: "values", caption: "LANGUAGE", id: "langSeg", cells: LANGS.map((l) => [l.toUpperCase(), l]) },
  { group: "values", caption: "COMB VALUE", id: "combValSeg", cells: [["FREQ", "freq"], ["NOTE", "note"]] },
  { group: "values", caption: "OVERSAMPLING", id: "osSeg", cells: [["OFF", "0"], ["2X", "1"], ["4X", "2"]] },
  { group: "actions", caption: "PLUGIN TOUR", id: "cfgTourStart", button: "START" },
];

const ctx = {
  startTour: () => {},
  accentKey: "lavender", theme: "dark", accentRgb: "169,143,214", negRgb: "188,214,143", cfgMascotDrawn: false,
};

const persistIf = (persist, key, value) => { if (persist) saveSetting(key, value); };

export const currentAccent = () => ({ key: ctx.accentKey, rgb: ctx.accentRgb, neg: ctx.negRgb });

function mark(segId, v) {
  document.querySelectorAll(`#${segId} [data-v]`).forEach((c) => c.classList.toggle("on", c.dataset.v === String(v)));
}

export function applyTheme(theme, persist) {
  ctx.theme = theme === "white" ? "white" : "dark";
  document.body.classList.toggle("white", ctx.theme === "white");
  mark("themeSeg", ctx.theme);
  applyAccent(ctx.accentKey, false);
  refreshVizColors();
  persistIf(persist, "theme", ctx.theme);
}

export function applyAccent(key, persist) {
  key = paletteKey(key);
  const a = deriveAccent(key, ctx.theme);
  const root = document.documentElement.style;
  root.setProperty("--accent", a.accent);
  root.setProperty("--accent-line", a.line);
  root.setProperty("--accent-bg", a.bg);
  root.setProperty("--accent-ink", a.ink);
  root.setProperty("--accent-neg", a.neg);
  ctx.accentRgb = hexToRgb(a.accent).join(",");
  ctx.negRgb = hexToRgb(a.neg).join(",");
  ctx.accentKey = key;
  setVizAccent(ctx.accentRgb);
  setMascotPalette(ACCENTS[key].stops || [ACCENTS[key].accent], ctx.theme);
  setRingStops(a.stops);
  mark("accentSeg", key);
  persistIf(persist, "accent", key);
}

export function applyContrast(v, persist) {
  const high = v !== "normal";
  document.body.classList.toggle("hc", high);
  mark("contrastSeg", high ? "high" : "normal");
  persistIf(persist, "contrast", high ? "high" : "normal");
}

/** Marks the UI SIZE cell of the current user scale. */
export function markSizeCells() {
  const scale = getUserScale();
  document.querySelectorAll("#sizeSeg [data-v]").forEach((c) => c.classList.toggle("on", Math.abs(Number(c.dataset.v) - scale) < 0.001));
}

export function setUserScale(step, persist) {
  setUserScaleValue(step);
  applyFit();
  requestHostSize();
  markSizeCells();
  persistIf(persist, "uiScale", step);
}

export function setViz(on, persist) {
  switchViz(on !== false);
  persistIf(persist, "bullseye", on !== false);
}

export function applyLang(code, persist) {
  const lang = setLang(code);
  mark("langSeg", lang);
  refreshTip();
  persistIf(persist, "lang", lang);
}

export function applyCombValue(v, persist) {
  const value = v === "note" ? "note" : "freq";
  setCutoffNoteMode(value === "note");
  mark("combValSeg", value);
  persistIf(persist, "combValue", value);
}

// Only a number counts (a stored text is not one); whole steps 0..2.
export function oversamplingIndex(v) {
  return typeof v === "number" && Number.isFinite(v) ? Math.min(2, Math.max(0, Math.trunc(v))) : 0;
}

export function applyOversampling(v, persist) {
  const index = oversamplingIndex(v);
  mark("osSeg", index);
  callNative("setOversampling", index);
  persistIf(persist, "oversampling", index);
}

function buildOverlay(backdrop) {
  const rows = ROWS.map((r, i) => {
    const sep = i > 0 && ROWS[i - 1].group !== r.group ? " grp" : "";
    let control;
    if (r.swatches)
      control = `<div class="cfgseg swatches" id="${r.id}">` + Object.entries(ACCENTS).map(([k, p]) =>
        `<button class="swatch" data-v="${k}" title="${cap(k)}" style="--sw:${p.accent || p.stops[0]}"></button>`).join("") + "</div>";
    else if (r.button) control = `<button class="cfgbtn" id="${r.id}">${r.button}</button>`;
    else control = `<div class="cfgseg" id="${r.id}">` + r.cells.map(([t, v]) => `<button data-v="${v}">${t}</button>`).join("") + "</div>";
    return `<div class="cfgrow${sep}"><span class="cfgcap">${r.caption}</span>${control}</div>`;
  }).join("");
  backdrop.innerHTML = `<div class="cfgpanel" role="dialog">
    <div class="cfghead"><span class="cfgmascot" id="cfgMascot"></span>
      <span class="cfgtitle"><b>TARNOVELA</b><i>SETTINGS</i></span>
      <button class="cfgclose" id="cfgClose" title="Close">×</button></div>
    <div class="cfgrows">${rows}</div>
    <div class="cfgfoot">THE TEXTURE MACHINE · NOISE–FM FILTER<span id="cfgVersion"></span></div></div>`;
}

const CFG_POSE = { size: 1, width: 1, sting: 1, arms: 1, wing: 0, eye: "normal", blink: false };

export function drawCfgMascot() {
  const el = document.getElementById("cfgMascot");
  if (el) el.innerHTML = mSprite("front", CFG_POSE);
}

export function isCfgOpen() {
  return !!document.getElementById("cfgBackdrop")?.classList.contains("open");
}

export function openCfg() {
  const bd = document.getElementById("cfgBackdrop");
  if (!bd) return;
  bd.classList.add("open");
  hold("cfg", true);
  if (!ctx.cfgMascotDrawn) { ctx.cfgMascotDrawn = true; drawCfgMascot(); }
  markSizeCells();
}

export function closeCfg() {
  if (!isCfgOpen()) return;
  document.getElementById("cfgBackdrop").classList.remove("open");
  hold("cfg", false);
}

const isTextField = (t) => t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable);

// The tour's start comes from its own module.
export function setSettingsHooks(hooks) {
  Object.assign(ctx, hooks);
}

export function setupSettings() {
  const bd = document.getElementById("cfgBackdrop");
  if (!bd) return;
  buildOverlay(bd);
  onMascotRetint(() => { if (ctx.cfgMascotDrawn) drawCfgMascot(); });
  document.getElementById("habitat")?.addEventListener("click", (e) => {
    e.stopPropagation();
    isCfgOpen() ? closeCfg() : openCfg();
  });
  bd.addEventListener("click", (e) => { if (e.target === bd) closeCfg(); });
  document.getElementById("cfgClose").addEventListener("click", closeCfg);
  document.addEventListener("keydown", (e) => { if (e.key === "Escape" && !isTextField(e.target)) closeCfg(); });
  const on = (id, fn) => document.getElementById(id).addEventListener("click", (e) => {
    const cell = e.target.closest("[data-v]");
    if (cell) fn(cell.dataset.v);
  });
  on("themeSeg", (v) => applyTheme(v, true));
  on("accentSeg", (v) => applyAccent(v, true));
  on("contrastSeg", (v) => applyContrast(v, true));
  on("sizeSeg", (v) => setUserScale(Number(v), true));
  on("vizSeg", (v) => setViz(v === "true", true));
  on("langSeg", (v) => applyLang(v, true));
  on("combValSeg", (v) => applyCombValue(v, true));
  on("osSeg", (v) => applyOversampling(Number(v), true));
  document.getElementById("cfgTourStart").addEventListener("click", () => { closeCfg(); ctx.startTour(); });
}
