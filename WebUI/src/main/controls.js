// The shared pieces of every control: the page-wide relay table, redraw coalescing, the vertical or
// horizontal drag, value texts and double-click resets. The control kinds themselves live in
// controls-knobs.js, controls-choices.js and controls-faders.js.
import { getSliderState, getToggleState, getComboBoxState } from "juce-framework-frontend";
import { clamp01, normalised, resetNorm } from "./controls-format.js";
export {
  clamp01, normalised, plainToNorm, resetNorm, formatSlider, formatValbox, hzToNote, macroText,
} from "./controls-format.js";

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
// Redraws for changes from the host share the canvas's frames; the user's own drags and wheel turns
// use scheduleRender and redraw on the next frame.
export { coalesced } from "./frame-clock.js";

export function writeGesture(state, norm) {
  state.sliderDragStarted();
  state.setNormalisedValue(clamp01(norm));
  state.sliderDragEnded();
}

/** The double-click reset, written as one gesture. */
export function resetParam(state, id) {
  const type = STATES.get("filterType");
  writeGesture(state, resetNorm(state, id, type ? type.getChoiceIndex() : 1));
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
