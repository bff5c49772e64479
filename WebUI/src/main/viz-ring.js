// The Macro-1 ring around the canvas (both modes), its glow, and the easy-mode ZUREZID/MACROS switch.
import { slider, onRelays, read } from "./moddisplay-relays.js";
import { reducedMotion } from "./viz-state.js";
import { startLoops } from "./ambient-loops.js";
import { onAmbientStep } from "./frame-clock.js";

const C = 123, R = 108, START = 210, SWEEP = 300;
const NS = "http://www.w3.org/2000/svg";

const pt = (deg, r) => {
  const a = ((deg - 90) * Math.PI) / 180;
  return [(C + r * Math.cos(a)).toFixed(2), (C + r * Math.sin(a)).toFixed(2)];
};

export function arcPath(a0, a1, r = R) {
  if (a1 < a0) [a0, a1] = [a1, a0];
  a1 = Math.max(a1, a0 + 0.01);
  const [x0, y0] = pt(a0, r), [x1, y1] = pt(a1, r);
  return `M${x0} ${y0}A${r} ${r} 0 ${a1 - a0 > 180 ? 1 : 0} 1 ${x1} ${y1}`;
}

// Value arc (start and end angles), text and glow intensity of macro 1 at v (0..1).
export function macroRingState(v, bipolar) {
  if (bipolar) {
    const pct = Math.round(200 * (v - 0.5));
    return { from: START + SWEEP / 2, to: START + SWEEP * v, text: (pct > 0 ? "+" : "") + pct + "%",
             glow: Number((Math.abs(v - 0.5) * 2).toFixed(3)) };
  }
  return { from: START, to: START + SWEEP * v, text: Math.round(100 * v) + "%", glow: Number(v.toFixed(3)) };
}

let gradientStops = ["#a98fd6", "#bcd68f"];
let redrawRing = () => {};
let glowLevel = 0;

// The ring gradient's turn (34 s), the glow's turn (36 s) and its breathing between 0.62 and 0.9 of the macro's
// level (7 s, eased) move a fraction of a degree per display frame: stepped with the other ambient motion
// (frame-clock.js) they look the same, while each smooth frame repainted the ring and the canvas under it.
// At a macro level of 0 the arc has no length and the glow no opacity: nothing visible moves, so nothing
// is written. With reduced motion the glow stands still.
function startAmbient(glow, grad) {
  const shown = { rotate: "", opacity: "", turn: "" };
  const set = (key, text, write) => { if (shown[key] !== text) write(shown[key] = text); };
  startLoops();
  onAmbientStep((now) => {
    if (glowLevel === 0) {
      if (glow && shown.opacity !== "") set("opacity", "0.000", (v) => { glow.style.opacity = v; });
      return;
    }
    const t = now / 1000;
    set("turn", `rotate(${(((t / 34) % 1) * 360).toFixed(1)} 123 123)`, (v) => grad.setAttribute("gradientTransform", v));
    if (!glow || reducedMotion()) return;
    const breath = (1 - Math.cos((2 * Math.PI * t) / 7)) / 2;
    set("rotate", (((t / 36) % 1) * 360).toFixed(1) + "deg", (v) => { glow.style.rotate = v; });
    set("opacity", ((0.62 + 0.28 * breath) * glowLevel).toFixed(3), (v) => { glow.style.opacity = v; });
  });
}

// Called by the accent switch with the palette's stops (or accent and complement).
export function setRingStops(stops) {
  gradientStops = stops.slice();
  const grad = document.getElementById("m1grad");
  if (grad) {
    const all = [...stops, stops[0]];
    grad.innerHTML = all.map((c, i) => `<stop offset="${((i / (all.length - 1)) * 100).toFixed(1)}%" stop-color="${c}"/>`).join("");
  }
  const glow = document.getElementById("m1Glow");
  if (glow) {
    const all = [...stops, stops[0]];
    glow.style.setProperty("--m1-conic", "conic-gradient(" +
      all.map((c, i) => `${c} ${((360 * i) / (all.length - 1)).toFixed(1)}deg`).join(", ") + ")");
  }
  redrawRing();
}

export function initMacroRing() {
  const box = document.getElementById("easyRing");
  const label = document.getElementById("easyM1Val");
  const glow = document.getElementById("m1Glow");
  if (!box) return;
  box.dataset.tip = "macro1center";  // hover help explains the ring as Macro 1
  let ticks = "";
  for (let i = 0; i <= 20; ++i) {
    const a = START + (SWEEP * i) / 20, major = i % 5 === 0;
    const [x0, y0] = pt(a, 113), [x1, y1] = pt(a, major ? 120 : 116);
    ticks += `<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y1}" stroke="var(${major ? "--ink3" : "--line2"})" stroke-width="1.1"/>`;
  }
  box.innerHTML = `<svg viewBox="0 0 246 246" xmlns="${NS}"><defs><linearGradient id="m1grad" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="246" y2="246">
    </linearGradient></defs>${ticks}
    <path class="m1track" d="${arcPath(START, START + SWEEP)}" fill="none" stroke="var(--line2)" stroke-width="3"/>
    <path class="m1arc" fill="none" stroke="url(#m1grad)" stroke-width="3.5" stroke-linecap="round"/>
    <line class="m1ptr" x1="${C}" y1="${C}" stroke="var(--ink)" stroke-width="2.5" stroke-linecap="round"/></svg>`;
  const svg = box.querySelector("svg");
  const arc = svg.querySelector(".m1arc"), ptr = svg.querySelector(".m1ptr");
  const value = slider("macro1");

  redrawRing = () => {
    const v = read.norm("macro1", 0), bipolar = read.on("macro1Pol");
    const s = macroRingState(v, bipolar);
    arc.setAttribute("d", arcPath(s.from, s.to));
    const [x, y] = pt(s.to, R);
    ptr.setAttribute("x2", x);
    ptr.setAttribute("y2", y);
    if (label) label.textContent = s.text;
    glow?.style.setProperty("--m1", String(s.glow));
    glowLevel = s.glow;
  };
  setRingStops(gradientStops);
  onRelays(["macro1", "macro1Pol"], redrawRing);
  startAmbient(glow, svg.querySelector("#m1grad"));

  let drag = null;
  svg.addEventListener("pointerdown", (e) => {
    if (!value) return;
    drag = { y: e.clientY, v: read.norm("macro1", 0) };
    value.sliderDragStarted();
    svg.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  svg.addEventListener("pointermove", (e) => {
    if (!drag) return;
    const span = e.shiftKey ? 700 : 200;
    value.setNormalisedValue(Math.min(1, Math.max(0, drag.v + (drag.y - e.clientY) / span)));
    redrawRing();
  });
  const end = (e) => {
    if (!drag) return;
    drag = null;
    value.sliderDragEnded();
    svg.releasePointerCapture?.(e.pointerId);
  };
  svg.addEventListener("pointerup", end);
  svg.addEventListener("pointercancel", end);
  svg.addEventListener("dblclick", () => {
    if (!value) return;
    value.sliderDragStarted();
    value.setNormalisedValue(read.on("macro1Pol") ? 0.5 : 0);
    value.sliderDragEnded();
    redrawRing();
  });
  redrawRing();
}

// ZUREZID shows the mascot stage, MACROS the macro assignments; not stored, ZUREZID at start.
export function initStageSwitch() {
  const buttons = document.querySelectorAll("[data-skview]");
  const label = document.getElementById("skViewLabel");
  const panel = document.querySelector(".easy-zurezid");
  const choose = (view) => {
    buttons.forEach((b) => b.classList.toggle("on", b.dataset.skview === view));
    panel?.classList.toggle("show-macros", view === "macros");
    if (label) label.textContent = view === "macros" ? "MACROS" : "ZUREZID";
    if (view === "macros") window.__engineRefit?.();
  };
  buttons.forEach((b) => b.addEventListener("click", () => choose(b.dataset.skview)));
  choose("zurezid");
}
