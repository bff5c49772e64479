// The shared pieces of every control: the page-wide relay table, redraw coalescing, the vertical or
// horizontal drag, value texts and double-click resets. The control kinds themselves live in
// controls-knobs.js, controls-choices.js and controls-faders.js.
import { getSliderState, getToggleState, getComboBoxState } from "juce-framework-frontend";
import { RESET_DEFAULT } from "./tables.js";
export { uiZoom } from "./shellSizing.js";

/** Relay state per parameter id, shared with the modulation display and the flower. */
export const STATES = new Map();
/** id → redraw, id → modulation-ring setter, id → macro-ring setter (read by the modulation display). */
export const KNOB_RENDER = new Map();
export const KNOB_MOD = new Map();
export const KNOB_MACRO = new Map();

export function sliderState(id) {
  if (!STATES.has(id)) STATES.set(id, getSliderState(id));
  return STATES.get(id);
}
export function toggleState(id) {
  if (!STATES.has(id)) STATES.set(id, getToggleState(id));
  return STATES.get(id);
}
export function comboState(id) {
  if (!STATES.has(id)) STATES.set(id, getComboBoxState(id));
  return STATES.get(id);
}

/** Calls fn on the state's value and properties changes. */
export function onState(state, fn) {
  state.valueChangedEvent.addListener(fn);
  state.propertiesChangedEvent.addListener(fn);
}

// A preset load moves every relay at once; each control redraws at most once per animation frame.
const pending = new Set();
let frameRequested = false;
export function scheduleRender(fn) {
  pending.add(fn);
  if (frameRequested) return;
  frameRequested = true;
  requestAnimationFrame(() => {
    frameRequested = false;
    const fns = [...pending];
    pending.clear();
    for (const f of fns) f();
  });
}
/** A redraw function that coalesces itself per animation frame. */
export const coalesced = (fn) => () => scheduleRender(fn);

export const clamp01 = (x) => Math.min(1, Math.max(0, Number.isFinite(x) ? x : 0));

export function normalised(state) {
  return clamp01(state.getNormalisedValue());
}

export function writeGesture(state, norm) {
  state.sliderDragStarted();
  state.setNormalisedValue(clamp01(norm));
  state.sliderDragEnded();
}

/** Normalised position of a plain value within a slider relay's range, clamped. */
export function plainToNorm(state, plain) {
  const { start, end, skew } = state.properties;
  const span = end - start || 1;
  return Math.pow(clamp01((plain - start) / span), skew);
}

export function resetNorm(state, id) {
  if (id === "cutoff") {
    const type = STATES.get("filterType");
    const index = type ? type.getChoiceIndex() : 1;
    if (index === 0) return 0;
    if (index === 2) return 1;
    return plainToNorm(state, 1000);
  }
  if (id in RESET_DEFAULT) return plainToNorm(state, RESET_DEFAULT[id]);
  return state.properties.start < 0 ? 0.5 : 0;
}

export function resetParam(state, id) {
  writeGesture(state, resetNorm(state, id));
}

// ---- Value texts ----

const signed = (v, digits) => (v > 0 ? "+" : "") + v.toFixed(digits);

export function formatSlider(state, unit) {
  const v = state.getScaledValue();
  const { start, end } = state.properties;
  switch (unit) {
    case "hz": return v >= 1000 ? (v / 1000).toFixed(2) + " kHz" : Math.round(v) + " Hz";
    case "ms":
      if (v >= 1000) return (v / 1000).toFixed(2) + " s";
      return (v < 10 ? v.toFixed(1) : String(Math.round(v))) + " ms";
    case "db": return signed(v, 1) + " dB";
    case "pct": return Math.round(100 * v) + "%";
    case "pos": return Math.round(100 * normalised(state)) + "%";
    case "tiltdb": return (v >= 0 ? "+" : "") + (12 * v).toFixed(1) + " dB";
    default:
      if (start === -1 && end === 1) return signed(v, 2);
      if (start === 0 && end === 1) return Math.round(100 * v) + "%";
      return v.toFixed(2);
  }
}

/** The value boxes' shorter texts for "hz" and "ms". */
export function formatValbox(state, unit) {
  const v = state.getScaledValue();
  if (unit === "hz") return v >= 1000 ? (v / 1000).toFixed(1) + "k" : String(Math.round(v));
  if (unit === "ms") return v >= 1000 ? (v / 1000).toFixed(1) + "s" : Math.round(v) + "ms";
  return formatSlider(state, unit);
}

const NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

export function hzToNote(f) {
  if (!(f > 0)) return "--";
  const m = 69 + 12 * Math.log2(f / 440);
  const n = Math.round(m);
  const cents = Math.round(100 * (m - n));
  const name = NOTE_NAMES[((n % 12) + 12) % 12] + (Math.floor(n / 12) - 1);
  return cents === 0 ? name : name + " " + (cents > 0 ? "+" : "") + cents;
}

// ---- Dragging ----

/**
 * Pointer drag along one axis: opts.span(shift) gives the pixels for the whole normalised range,
 * opts.begin() returns the start value (or null to refuse), opts.move(value) applies it, opts.end()
 * closes the gesture; with opts.raw, move gets the unclamped travel instead. The pointer is captured,
 * so a drag that leaves the control still ends.
 */
export function dragAxis(el, opts) {
  let drag = null;
  el.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    const start = opts.begin(e);
    if (start === null || start === undefined) return;
    drag = { pos: opts.horizontal ? e.clientX : e.clientY, value: clamp01(start), id: e.pointerId };
    try { el.setPointerCapture(e.pointerId); } catch (_) { /* synthetic pointers cannot be captured */ }
    e.preventDefault();
  });
  el.addEventListener("pointermove", (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    const pos = opts.horizontal ? e.clientX : e.clientY;
    const delta = opts.horizontal ? pos - drag.pos : drag.pos - pos;
    const moved = delta / opts.span(e.shiftKey);
    opts.move(opts.raw ? moved : clamp01(drag.value + moved));
  });
  const finish = (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    drag = null;
    try { el.releasePointerCapture(e.pointerId); } catch (_) { /* already released */ }
    opts.end();
  };
  el.addEventListener("pointerup", finish);
  el.addEventListener("pointercancel", finish);
}

/** The usual slider drag: a gesture around setNormalisedValue. */
export function dragSlider(el, stateOf, spanOf, horizontal = false) {
  let state = null;
  dragAxis(el, {
    horizontal,
    span: spanOf,
    begin: (e) => {
      state = stateOf(e);
      if (!state) return null;
      state.sliderDragStarted();
      return normalised(state);
    },
    move: (v) => state.setNormalisedValue(v),
    end: () => state.sliderDragEnded(),
  });
}

/** Vertical drag span of knobs and value boxes: window pixels, not scaled by the zoom. */
export const KNOB_SPAN = (shift) => (shift ? 700 : 200);

export function svgEl(tag, attrs = {}) {
  const el = document.createElementNS("http://www.w3.org/2000/svg", tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  return el;
}
