// Controls whose travel is their own size on screen: the horizontal slider, the vertical faders and
// the noise band fader. Their drag spans follow the zoom; the Shift span of 700 px does not.
import {
  KNOB_MOD, KNOB_MACRO, sliderState, onState, coalesced, scheduleRender, clamp01, normalised, writeGesture,
  resetParam, formatSlider, dragAxis, dragSlider, plainToNorm,
} from "./controls.js";
import { wheelAdjust, sliderBinding } from "./controls-knobs.js";
import { uiZoom, windowBox } from "./boxUnits.js";

export const FADER_HANDLE_H = 12;
export const BAND_MIN_GAP = 0.25;

const place = (el, n) => {
  el.style.bottom = `calc(${(n * 100).toFixed(3)}% + ${(6 - 12 * n).toFixed(3)}px)`;
};
const travelOf = (el) => Math.max(1, el.clientHeight - FADER_HANDLE_H);

export function makeHSlider(el) {
  const id = el.dataset.param;
  const unit = el.dataset.unit;
  const state = sliderState(id);
  el.innerHTML = '<div class="hstrack"><div class="hsfill"></div><div class="hshandle"></div>'
    + '<div class="hsmac"></div><div class="hsmacfill"></div><div class="hsmachead"></div><div class="hsmod"></div>'
    + '</div><div class="hsval"></div>';
  const q = (c) => el.querySelector(c);
  const track = q(".hstrack");
  const render = () => {
    const n = normalised(state);
    q(".hsfill").style.width = n * 100 + "%";
    q(".hshandle").style.left = n * 100 + "%";
    q(".hsval").textContent = unit === "db" ? formatSlider(state, "db") : Math.round(100 * state.getScaledValue()) + "%";
  };
  const bar = (node, lo, hi) => {
    node.style.display = lo === null || lo === undefined ? "none" : "";
    if (lo === null || lo === undefined) return;
    node.style.left = Math.min(lo, hi) * 100 + "%";
    node.style.width = Math.abs(hi - lo) * 100 + "%";
  };
  KNOB_MOD.set(id, (lo, hi) => bar(q(".hsmod"), lo, hi));
  KNOB_MACRO.set(id, (lo, hi, pos, base) => {
    bar(q(".hsmac"), lo, hi);
    const long = lo !== null && lo !== undefined && Math.abs(pos - base) > 0.003;
    bar(q(".hsmacfill"), long ? base : null, pos);
    const head = q(".hsmachead");
    head.style.display = lo === null || lo === undefined ? "none" : "";
    if (lo !== null && lo !== undefined) head.style.left = pos * 100 + "%";
  });
  let width = 1;
  dragSlider(el, () => { width = Math.max(1, track.clientWidth * uiZoom()); return state; },
    (shift) => (shift ? 700 : width), true);
  el.addEventListener("pointermove", () => scheduleRender(render));
  el.addEventListener("dblclick", () => { resetParam(state, id); scheduleRender(render); });
  wheelAdjust(el, sliderBinding(id, () => ""), () => scheduleRender(render));
  onState(state, coalesced(render));
  render();
  return render;
}

/**
 * A vertical fader on one relay, or on the one of several that chooseId names at pointer down.
 * Returns its redraw.
 */
export function makeVFader(elId, ids, resetValue, chooseId) {
  const el = document.getElementById(elId);
  const list = Array.isArray(ids) ? ids : [ids];
  const active = () => (chooseId ? chooseId() : list[0]);
  el.classList.add("vfader");
  el.innerHTML = '<div class="vffill"></div><div class="vfhandle"></div>';
  const fill = el.querySelector(".vffill");
  const handle = el.querySelector(".vfhandle");
  const render = () => {
    const n = normalised(sliderState(active()));
    fill.style.height = `calc(${(n * 100).toFixed(3)}% + ${(6 - 12 * n).toFixed(3)}px)`;
    place(handle, n);
  };
  let travel = 1;
  dragSlider(el, () => { travel = travelOf(el) * uiZoom(); return sliderState(active()); },
    (shift) => (shift ? 700 : travel));
  el.addEventListener("pointermove", () => scheduleRender(render));
  el.addEventListener("dblclick", () => { writeGesture(sliderState(active()), resetValue); scheduleRender(render); });
  wheelAdjust(el, {
    get: () => normalised(sliderState(active())),
    set: (v) => sliderState(active()).setNormalisedValue(v),
    begin: () => sliderState(active()).sliderDragStarted(),
    end: () => sliderState(active()).sliderDragEnded(),
  }, () => scheduleRender(render));
  for (const id of list) onState(sliderState(id), coalesced(render));
  render();
  return render;
}

/** The noise band: two handles kept at least BAND_MIN_GAP apart, or the whole band dragged. */
export function makeBandFader() {
  const el = document.getElementById("noiseBand");
  const lo = sliderState("noiseLoHz");
  const hi = sliderState("noiseHiHz");
  el.classList.add("bandfader");
  el.innerHTML = '<div class="bandfill"></div><div class="bandhandle lo"><i></i></div><div class="bandhandle hi"><i></i></div>';
  const fill = el.querySelector(".bandfill");
  const loHandle = el.querySelector(".bandhandle.lo");
  const hiHandle = el.querySelector(".bandhandle.hi");
  const pair = () => {
    const a = Math.min(normalised(lo), 1 - BAND_MIN_GAP);
    const b = Math.max(normalised(hi), a + BAND_MIN_GAP);
    return [a, b];
  };
  const render = () => {
    const [a, b] = pair();
    place(loHandle, a);
    place(hiHandle, b);
    fill.style.bottom = `calc(${a * 100}% + ${6 - 12 * a}px)`;
    fill.style.top = `calc(${(1 - b) * 100}% - ${6 - 12 * b}px)`;
  };

  let drag = null;
  const pick = (e) => {
    if (e.target.closest(".bandhandle.lo")) return "lo";
    if (e.target.closest(".bandhandle.hi")) return "hi";
    const [a, b] = pair();
    const travel = travelOf(el);
    const yLayout = (e.clientY - windowBox(el).top) / uiZoom();
    const y = clamp01((el.clientHeight - yLayout - 6) / travel);
    const grab = 10 / travel;
    const da = Math.abs(y - a);
    const db = Math.abs(y - b);
    let which = da < db ? "lo" : db < da ? "hi" : ((y >= Math.max(a, b)) === (b >= a) ? "hi" : "lo");
    const canMove = Math.min(a, b) > 0.0005 || Math.max(a, b) < 0.9995;
    if (canMove && y > Math.min(a, b) && y < Math.max(a, b) && da > grab && db > grab) which = "band";
    return which;
  };
  dragAxis(el, {
    raw: true,
    span: () => travelOf(el) * uiZoom(),
    begin: (e) => {
      const which = pick(e);
      const [a, b] = pair();
      const closer = normalised(hi) < normalised(lo) + BAND_MIN_GAP;
      const states = closer || which === "band" ? [lo, hi] : [which === "lo" ? lo : hi];
      for (const s of states) s.sliderDragStarted();
      if (closer) { lo.setNormalisedValue(a); hi.setNormalisedValue(b); }
      drag = { which, a, b, states };
      return a;
    },
    move: (d) => {
      const { which, a, b } = drag;
      if (which === "band") {
        const dd = Math.min(1 - b, Math.max(-a, d));
        lo.setNormalisedValue(a + dd);
        hi.setNormalisedValue(b + dd);
      } else if (which === "lo") {
        lo.setNormalisedValue(Math.min(normalised(hi) - BAND_MIN_GAP, Math.max(0, a + d)));
      } else {
        hi.setNormalisedValue(Math.max(normalised(lo) + BAND_MIN_GAP, Math.min(1, b + d)));
      }
      scheduleRender(render);
    },
    end: () => { for (const s of drag.states) s.sliderDragEnded(); drag = null; },
  });
  el.addEventListener("dblclick", () => {
    writeGesture(lo, plainToNorm(lo, 20));
    writeGesture(hi, plainToNorm(hi, 20000));
    scheduleRender(render);
  });
  onState(lo, coalesced(render));
  onState(hi, coalesced(render));
  render();
  return render;
}
