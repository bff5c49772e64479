// Knobs, value boxes, macro knobs and rate knobs: the controls dragged vertically over a fixed
// number of window pixels.
import {
  STATES, KNOB_RENDER, KNOB_MOD, KNOB_MACRO, sliderState, toggleState, comboState, onState, coalesced, scheduleRender,
  clamp01, normalised, writeGesture, resetParam, formatSlider, formatValbox, hzToNote, macroText, dragAxis,
  KNOB_SPAN, svgEl,
} from "./controls.js";

export const START_DEG = 210;
export const SWEEP_DEG = 300;

const pt = (cx, cy, r, deg) => {
  const a = ((deg - 90) * Math.PI) / 180;
  return [(cx + r * Math.cos(a)).toFixed(2), (cy + r * Math.sin(a)).toFixed(2)];
};

/** SVG path of an arc from a0 to a1 degrees (0 at twelve o'clock, clockwise). */
export function arcPath(cx, cy, r, a0, a1) {
  const lo = Math.min(a0, a1);
  let hi = Math.max(a0, a1);
  if (hi - lo < 0.01) hi = lo + 0.01;
  const [x0, y0] = pt(cx, cy, r, lo);
  const [x1, y1] = pt(cx, cy, r, hi);
  return `M${x0} ${y0}A${r} ${r} 0 ${hi - lo > 180 ? 1 : 0} 1 ${x1} ${y1}`;
}

const angleOf = (n) => START_DEG + SWEEP_DEG * clamp01(n);

export function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}
function setAttr(el, name, value) {
  if (el.getAttribute(name) !== String(value)) el.setAttribute(name, value);
}

// Wheel steps are grouped into one gesture until the wheel rests, so a host records one edit.
const WHEEL_STEP = 0.02;
const WHEEL_FINE = 0.005;
function wheelAdjust(el, binding, changed = () => {}) {
  let idle = null;
  el.addEventListener("wheel", (e) => {
    if (e.ctrlKey || e.metaKey) return;
    const delta = e.deltaY || e.deltaX;
    if (!delta || binding.ready && !binding.ready()) return;
    e.preventDefault();
    if (idle === null) binding.begin();
    else clearTimeout(idle);
    binding.set(clamp01(binding.get() - Math.sign(delta) * (e.shiftKey ? WHEEL_FINE : WHEEL_STEP)));
    changed();
    idle = setTimeout(() => { idle = null; binding.end(); }, 250);
  }, { passive: false });
}
export { wheelAdjust };

/** A binding over one slider relay; text(state) gives the value text. */
export function sliderBinding(id, text) {
  const state = sliderState(id);
  return {
    state,
    get: () => normalised(state),
    set: (v) => state.setNormalisedValue(v),
    text: () => text(state),
    label: () => (state.properties.name || id).toUpperCase(),
    begin: () => state.sliderDragStarted(),
    end: () => state.sliderDragEnded(),
    reset: () => resetParam(state, id),
  };
}

/**
 * Draws a knob into el for any binding: track, value arc, pointer, the two ring layers that the
 * modulation display fills, the value text and the label. Returns render, setMod and setMacro.
 */
export function attachKnob(el, accent, small, binding, bipolar) {
  const s = small ? 54 : 66;
  const c = s / 2;
  const r = s / 2 - 6;
  const svg = svgEl("svg", { width: s, height: s, viewBox: `0 0 ${s} ${s}`, class: "kimg" });
  const track = svgEl("path", { class: "ktrack", d: arcPath(c, c, r, START_DEG, START_DEG + SWEEP_DEG) });
  const mod = svgEl("path", { class: "kmod", d: "" });
  const mac = svgEl("path", { class: "kmac", d: "" });
  const macFill = svgEl("path", { class: "kmacfill", d: "" });
  const macHead = svgEl("circle", { class: "kmachead", r: 2.1, visibility: "hidden" });
  const arc = svgEl("path", { class: "kvarc" + (accent ? " acc" : "") });
  const ptr = svgEl("line", { class: "kptr", x1: c, y1: c });
  svg.append(track, mod, mac, macFill, arc, ptr, macHead);
  const val = document.createElement("div");
  val.className = "kval";
  val.textContent = "--";
  const label = document.createElement("div");
  label.className = "klabel";
  el.replaceChildren(svg, val, label);

  const isBipolar = () => (typeof bipolar === "function" ? bipolar() : !!bipolar);
  // Writes only what changed: an unchanged text written again still costs the page a relayout.
  // The pointer's tip moves on in whole pixels (an even number of steps keeps the centre exact): a
  // host automating a knob in smaller steps would repaint it for nothing.
  const steps = 2 * Math.round((SWEEP_DEG * Math.PI * r) / 360);
  const render = () => {
    const n = Math.round(clamp01(binding.get()) * steps) / steps;
    const a = angleOf(n);
    const [x, y] = pt(c, c, r, a);
    setAttr(arc, "d", isBipolar() ? arcPath(c, c, r, 360, a) : arcPath(c, c, r, START_DEG, a));
    setAttr(ptr, "x2", x);
    setAttr(ptr, "y2", y);
    setText(val, binding.text());
    setText(label, binding.label());
  };
  const setMod = (lo, hi) => {
    mod.setAttribute("d", lo === null || lo === undefined ? "" : arcPath(c, c, r - 4.5, angleOf(lo), angleOf(hi)));
  };
  const setMacro = (lo, hi, pos, base) => {
    if (lo === null || lo === undefined) {
      for (const p of [mac, macFill]) p.setAttribute("d", "");
      macHead.setAttribute("visibility", "hidden");
      return;
    }
    mac.setAttribute("d", arcPath(c, c, r - 9, angleOf(lo), angleOf(hi)));
    const apart = Math.abs(angleOf(pos) - angleOf(base)) > 0.3;
    macFill.setAttribute("d", apart ? arcPath(c, c, r - 9, angleOf(base), angleOf(pos)) : "");
    const [hx, hy] = pt(c, c, r - 9, angleOf(pos));
    macHead.setAttribute("cx", hx);
    macHead.setAttribute("cy", hy);
    macHead.setAttribute("visibility", "visible");
  };

  dragAxis(el, {
    span: (shift) => (binding.span ? binding.span(shift) : KNOB_SPAN(shift)),
    begin: () => { binding.begin(); return binding.get(); },
    move: (v) => { binding.set(v); scheduleRender(render); },
    end: () => binding.end(),
  });
  if (binding.reset) el.addEventListener("dblclick", () => { binding.reset(); scheduleRender(render); });
  if (!binding.noWheel) wheelAdjust(el, binding, () => scheduleRender(render));
  render();
  return { render, setMod, setMacro };
}

let cutoffNoteMode = false;
/** COMB VALUE = NOTE: the cutoff knob shows notes while the filter model is Comb. */
export function setCutoffNoteMode(on) {
  cutoffNoteMode = !!on;
  KNOB_RENDER.get("cutoff")?.();
}

function combModel() {
  const state = STATES.get("filterChar");
  if (!state) return false;
  const choices = state.properties.choices || [];
  if (choices.length) return /comb/i.test(String(choices[state.getChoiceIndex()] ?? ""));
  return Math.round(state.value) === 1;
}

export function makeKnob(el) {
  const id = el.dataset.param;
  const unit = el.dataset.unit;
  const noteOpt = el.dataset.noteOpt === "1";
  const binding = sliderBinding(id, (state) =>
    noteOpt && cutoffNoteMode && combModel() ? hzToNote(state.getScaledValue()) : formatSlider(state, unit));
  const knob = attachKnob(el, el.dataset.accent === "1", el.classList.contains("small"), binding,
    el.dataset.bipolar === "1");
  const redraw = coalesced(knob.render);
  onState(binding.state, redraw);
  if (noteOpt) onState(comboState("filterChar"), redraw);
  KNOB_RENDER.set(id, knob.render);
  KNOB_MOD.set(id, knob.setMod);
  KNOB_MACRO.set(id, knob.setMacro);
  return knob;
}

export function makeValueKnob(el) {
  const id = el.dataset.param;
  const unit = el.dataset.unit;
  const binding = sliderBinding(id, (state) => formatValbox(state, unit));
  const text = document.createElement("span");
  text.className = "vbtext";
  el.replaceChildren(text);
  const render = () => setText(text, binding.text());
  dragAxis(el, {
    span: KNOB_SPAN,
    begin: () => { binding.begin(); return binding.get(); },
    move: (v) => { binding.set(v); scheduleRender(render); },
    end: binding.end,
  });
  el.addEventListener("dblclick", () => { binding.reset(); scheduleRender(render); });
  wheelAdjust(el, binding, () => scheduleRender(render));
  onState(binding.state, coalesced(render));
  render();
  return render;
}


/** Polarity switch: one cell showing a single or a double arrow. */
export function makePolaritySwitch(el, pol, onFlip) {
  el.classList.add("seg", "cyc", "polsw");
  el.title = "Polaritaet: Unipolar (eine Richtung) ↔ Bipolar (beide Richtungen)";
  el.innerHTML = '<span class="cell on"><span class="pl">◂</span><span class="pr">▸</span></span>';
  const render = () => el.classList.toggle("bi", !!pol.getValue());
  el.addEventListener("click", () => {
    pol.setValue(!pol.getValue());
    render();
    onFlip(!!pol.getValue());
  });
  onState(pol, coalesced(render));
  render();
  return render;
}

export function makeMacro(knobEl, polEl) {
  const id = knobEl.dataset.param;
  const pol = toggleState(id + "Pol");
  const bi = () => !!pol.getValue();
  const base = sliderBinding(id, (state) => macroText(normalised(state), bi()));
  const binding = { ...base, reset: () => writeGesture(base.state, bi() ? 0.5 : 0) };
  const knob = attachKnob(knobEl, true, knobEl.classList.contains("small"), binding, bi);
  const redraw = coalesced(knob.render);
  onState(base.state, redraw);
  onState(pol, redraw);
  KNOB_RENDER.set(id, knob.render);
  if (polEl) {
    makePolaritySwitch(polEl, pol, (nowBi) => { writeGesture(base.state, nowBi ? 0.5 : 0); redraw(); });
  }
  return knob;
}

/** The LFO rate knob: free rate in Hz, or the sync division while sync is on. */
export function makeRateKnob(el, sync, rateId, divId) {
  const rate = sliderState(rateId);
  const div = comboState(divId);
  const count = () => (div.properties.choices || []).length;
  const divNorm = () => (count() > 1 ? div.getChoiceIndex() / (count() - 1) : 0);
  let gesture = false;
  const binding = {
    get: () => (sync.getValue() ? divNorm() : normalised(rate)),
    set: (v) => {
      if (!sync.getValue()) { rate.setNormalisedValue(v); return; }
      if (count() < 1) return;
      const index = Math.round(v * (count() - 1));
      if (index !== div.getChoiceIndex()) div.setChoiceIndex(index);
    },
    text: () => {
      if (!sync.getValue()) {
        const v = rate.getScaledValue();
        return v >= 1000 ? (v / 1000).toFixed(2) + " kHz" : v.toFixed(2) + " Hz";
      }
      const name = (div.properties.choices || [])[div.getChoiceIndex()];
      return name === undefined ? "--" : String(name);
    },
    label: () => (sync.getValue() ? "DIVISION" : "RATE"),
    // The division's relay wraps each change in its own gesture; only the free rate needs one here,
    // and the flag keeps start and end paired if sync flips during the drag.
    begin: () => { gesture = !sync.getValue(); if (gesture) rate.sliderDragStarted(); },
    end: () => { if (gesture) rate.sliderDragEnded(); gesture = false; },
    span: (shift) => (shift ? 700 : sync.getValue() ? 240 : 200),
    noWheel: true,
  };
  const knob = attachKnob(el, false, el.classList.contains("small"), binding, false);
  const redraw = coalesced(knob.render);
  onState(rate, redraw);
  onState(div, redraw);
  onState(sync, redraw);
  return knob;
}
