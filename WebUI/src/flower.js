// Map mode and the modulation flower: in map mode every modulatable control opens a ring of petals,
// one per source allowed to drive it; a petal sets that source's depth. The flower is the page's
// only place for macro depths. Started by the boot after the page is revealed.
import { hold, isTextInput } from "./keyfocus.js";
import { sliderState, toggleState, normalised, writeGesture, clamp01, svgEl } from "./main/controls.js";
import { arcPath, START_DEG, SWEEP_DEG } from "./main/controls-knobs.js";
import { MOD_SUF, FADER_TARGETS, allowedSources, depthId } from "./main/tables.js";
import { uiZoom, designBox, windowBox } from "./main/boxUnits.js";

const SIZE = 248;
const C = SIZE / 2;
const R = 84;
const PETAL_R = 20;
const ARC_R = 13;
const DESIGN_W = 640;
const EDGE = 8;

/**
 * Petal directions (degrees, 0 = right, 90 = down) for n petals around (kx, ky) in a w × h area:
 * evenly round when every direction fits, else spread over the longest free arc.
 */
export function petalAngles(n, kx, ky, w, h) {
  const usable = [];
  for (let d = -180; d < 180; d += 2) {
    const x = kx + R * Math.cos((d * Math.PI) / 180);
    const y = ky + R * Math.sin((d * Math.PI) / 180);
    const inset = EDGE + PETAL_R;
    usable.push(x >= inset && y >= inset && x <= w - inset && y <= h - inset - 15);
  }
  if (usable.every(Boolean)) return [...Array(n).keys()].map((i) => -90 + (360 * i) / n);
  if (!usable.some(Boolean)) return Array(n).fill(-180);
  // longest circular run of usable directions; of equal runs the first found from -180° upwards
  const count = usable.length;
  let best = { start: 0, length: 0 };
  for (let i = 0; i < count; i++) {
    if (!usable[i] || usable[(i - 1 + count) % count]) continue;
    let length = 0;
    while (length < count && usable[(i + length) % count]) length++;
    if (length > best.length) best = { start: i, length };
  }
  const g = -180 + 2 * best.start;
  const span = 2 * best.length;
  return n === 1 ? [g + span / 2] : [...Array(n).keys()].map((i) => g + (span * (i + 0.5)) / n);
}

let mapOn = false;
let current = null; // { anchor, suffix, el, cleanup }
let overlay = null;

const plugin = () => document.querySelector(".plugin");
const settingsOpen = () => {
  const cfg = document.getElementById("cfgBackdrop");
  return !!cfg && getComputedStyle(cfg).display !== "none" && getComputedStyle(cfg).visibility !== "hidden";
};

function petalText(n) {
  const v = Math.round(200 * (n - 0.5));
  return (v > 0 ? "+" : "") + v;
}

function buildPetal(spec, angle, changed) {
  const state = sliderState(spec.route);
  const rad = (angle * Math.PI) / 180;
  const px = C + R * Math.cos(rad);
  const py = C + R * Math.sin(rad);
  const spoke = svgEl("line", { class: "fspoke", x1: C, y1: C,
    x2: (C + (R - PETAL_R) * Math.cos(rad)).toFixed(2), y2: (C + (R - PETAL_R) * Math.sin(rad)).toFixed(2) });
  const g = svgEl("g", { class: "petal", transform: `translate(${px.toFixed(2)} ${py.toFixed(2)})` });
  g.dataset.route = spec.route;
  g.dataset.source = spec.label;
  const arc = svgEl("path", { class: "parc" });
  const text = svgEl("text", { class: "pval", x: 0, y: 3.5, "text-anchor": "middle" });
  const label = svgEl("text", { class: "plabel" + (spec.macro ? " pmacro" : ""), x: 0, y: 33, "text-anchor": "middle" });
  label.textContent = spec.label;
  g.append(svgEl("circle", { class: "pface", r: PETAL_R }), svgEl("circle", { class: "ptrack", r: ARC_R }), arc, text, label);
  const render = () => {
    const n = clamp01(normalised(state));
    arc.setAttribute("d", arcPath(0, 0, ARC_R, 360, START_DEG + SWEEP_DEG * n));
    text.textContent = petalText(n);
    const active = Math.abs(state.getScaledValue()) > 0.0005;
    g.classList.toggle("petal-active", active);
    g.classList.toggle("petal-neg", n < 0.5 && active);
    if (spec.enable) g.classList.toggle("petal-off", !toggleState(spec.enable).getValue());
  };
  let drag = null;
  g.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    try { g.setPointerCapture(e.pointerId); } catch (_) { /* synthetic pointer */ }
    drag = { y: e.clientY, value: normalised(state), id: e.pointerId };
    state.sliderDragStarted();
  });
  g.addEventListener("pointermove", (e) => {
    if (!drag || drag.id !== e.pointerId) return;
    // The petal's own size on screen: its span grows with the zoom, as the flower does.
    const span = (e.shiftKey ? 700 : 200) * uiZoom();
    state.setNormalisedValue(clamp01(drag.value + (drag.y - e.clientY) / span));
    changed();
  });
  const finish = (e) => {
    if (!drag || drag.id !== e.pointerId) return;
    drag = null;
    state.sliderDragEnded();
  };
  g.addEventListener("pointerup", finish);
  g.addEventListener("pointercancel", finish);
  g.addEventListener("dblclick", (e) => { e.stopPropagation(); writeGesture(state, 0.5); changed(); });
  return { spoke, g, state, render, spec };
}

function applyMacroLocks(petals) {
  const macros = petals.filter((p) => p.spec.macro);
  if (macros.length < 2) return;
  const active = macros.find((p) => Math.abs(normalised(p.state) - 0.5) > 0.001);
  for (const p of macros) p.g.classList.toggle("petal-locked", !!active && p !== active);
}

function ensureOverlay() {
  if (overlay && overlay.isConnected) return overlay;
  overlay = document.createElement("div");
  overlay.className = "flower-overlay";
  plugin()?.append(overlay);
  return overlay;
}

/** Opens a flower at anchor with one petal per spec ({ route, label, enable?, macro? }). */
function openPetals(anchor, hubLabel, specs, suffix = null) {
  close();
  const host = plugin();
  if (!host || !anchor) return;
  const pr = designBox(host);
  const ar = designBox(anchor);
  const kx = ar.left + ar.width / 2 - pr.left;
  const ky = ar.top + ar.height / 2 - pr.top;
  const angles = petalAngles(specs.length, kx, ky, DESIGN_W, pr.height);

  // Placed relative to the overlay it opens in, which lies inside the plug-in's border.
  const ov = ensureOverlay();
  ov.classList.add("open");
  const or = designBox(ov);
  const el = document.createElement("div");
  el.className = "flower";
  el.style.left = kx + pr.left - or.left - C + "px";
  el.style.top = ky + pr.top - or.top - C + "px";
  const svg = svgEl("svg", { width: SIZE, height: SIZE, viewBox: `0 0 ${SIZE} ${SIZE}` });
  const refresh = () => { for (const p of petals) p.render(); applyMacroLocks(petals); };
  const petals = specs.map((spec, i) => buildPetal(spec, angles[i], refresh));
  for (const p of petals) svg.append(p.spoke);
  svg.append(svgEl("circle", { class: "fhub", cx: C, cy: C, r: 6 }));
  const hub = svgEl("text", { class: "fhublabel", x: C, y: C - 12, "text-anchor": "middle" });
  hub.textContent = String(hubLabel).toUpperCase();
  svg.append(hub);
  for (const p of petals) svg.append(p.g);
  el.append(svg);

  const listeners = [];
  for (const p of petals) {
    const ids = [p.state.valueChangedEvent.addListener(refresh), p.state.propertiesChangedEvent.addListener(refresh)];
    listeners.push(() => { p.state.valueChangedEvent.removeListener(ids[0]); p.state.propertiesChangedEvent.removeListener(ids[1]); });
  }
  refresh();

  ov.append(el);
  current = { anchor, suffix, el, cleanup: () => listeners.forEach((f) => f()) };
  hold("flower", true);
}

function close() {
  if (!current) return;
  current.cleanup();
  current.el.remove();
  current = null;
  overlay?.classList.remove("open");
  hold("flower", false);
}

/** The target a hit on a map target names: suffix and hub label. */
function targetOf(el, e) {
  if (el.id === "noiseBand") {
    const rect = windowBox(el);
    const y = clamp01(1 - (e.clientY - rect.top) / (rect.height || 1));
    const lo = normalised(sliderState("noiseLoHz"));
    const hi = normalised(sliderState("noiseHiHz"));
    const a = Math.min(lo, hi);
    const b = Math.max(lo, hi);
    const zones = [[Math.abs(y - (a + b) / 2), "BpLink", "BP SWP"], [Math.abs(y - a), "BpLo", "BP LO"],
      [Math.abs(y - b), "BpHi", "BP HI"]];
    let best = zones[0];
    for (const zone of zones) if (zone[0] < best[0]) best = zone;
    return { suffix: best[1], hub: best[2] };
  }
  const fader = FADER_TARGETS.find((f) => f.id === el.id);
  if (fader) return { suffix: fader.suffix, hub: fader.hub };
  const param = el.dataset.param;
  const label = el.querySelector(".klabel")?.textContent;
  return { suffix: MOD_SUF[param], hub: label || String(param).toUpperCase() };
}

function openTarget(el, e) {
  const { suffix, hub } = targetOf(el, e);
  const specs = allowedSources(suffix).map((s) => ({
    route: depthId(s.prefix, suffix), label: s.label, enable: s.enable, macro: s.macro }));
  openPetals(el, hub, specs, suffix);
}

function onPointer(e) {
  if (settingsOpen()) return;
  if (!current && !mapOn) return;
  if (e.target.closest && e.target.closest(".petal")) return;
  const hit = document.elementsFromPoint(e.clientX, e.clientY).find((el) => el.classList?.contains("mod-target"));
  if (current) {
    e.stopPropagation();
    e.preventDefault();
    const target = mapOn ? hit : null;
    if (!target) { close(); return; }
    if (target === current.anchor && targetOf(target, e).suffix === current.suffix) { close(); return; }
    openTarget(target, e);
    return;
  }
  if (hit) {
    e.stopPropagation();
    e.preventDefault();
    openTarget(hit, e);
  }
}

function markTargets() {
  const seen = new Set();
  for (const el of document.querySelectorAll("[data-param]")) {
    const p = el.dataset.param;
    if (!(p in MOD_SUF) || seen.has(p) || el.classList.contains("phead")) continue;
    seen.add(p);
    el.classList.add("mod-target");
  }
  for (const f of FADER_TARGETS) document.getElementById(f.id)?.classList.add("mod-target");
  document.getElementById("noiseBand")?.classList.add("mod-target");
}

function setMap(on) {
  if (on && document.body.classList.contains("mode-easy")) window.__applyMode?.("pro", true);
  mapOn = on;
  document.body.classList.toggle("mode-map", on);
  document.getElementById("mapBtn")?.classList.toggle("on", on);
  if (!on) close();
}

function exitMap() {
  setMap(false);
}

export function initFlower() {
  markTargets();
  document.addEventListener("pointerdown", onPointer, true);
  // the clicks of a press that opened or closed a flower must not reach the control underneath
  for (const type of ["click", "dblclick"]) {
    document.addEventListener(type, (e) => {
      if ((mapOn || current) && !settingsOpen() && e.target.closest?.(".mod-target")) e.stopPropagation();
    }, true);
  }
  document.getElementById("mapBtn")?.addEventListener("click", () => setMap(!mapOn));
  window.addEventListener("keydown", (e) => {
    if (isTextInput(e.target)) return;
    if (e.key === "m" || e.key === "M") {
      e.preventDefault();
      setMap(!mapOn);
    } else if (e.key === "Escape") close();
  });
  window.__mapFlower = { openPetals, close, isOpen: () => !!current, exitMap };
}
