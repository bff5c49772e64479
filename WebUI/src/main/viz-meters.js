// Easy-mode level meters: a linear dB scale from -48 dB to 0 dB with a decaying peak tick.
import { VIZ, onViz } from "./viz-state.js";
import { inSharedFrame } from "./frame-clock.js";

export const DB_FLOOR = -48;
// The tick is placed to a tenth of a percent: below that the peak is at the floor.
const PEAK_FLOOR = 5e-4;
// The peak falls by 4 % per 60 Hz frame's worth of time, at whatever rate the meters are drawn: they
// move in the frames shared with the canvas (frame-clock.js).
const PEAK_FALL = 0.96, FRAME_60_MS = 1000 / 60;

export function meterHeight(rms) {
  if (!(rms > 0)) return 0;
  return Math.min(1, Math.max(0, (20 * Math.log10(rms) - DB_FLOOR) / -DB_FLOOR));
}

export function initMeters() {
  const meters = [["mtIn", "inLvl"], ["mtOut", "outLvl"]].map(([id, key]) => {
    const el = document.getElementById(id);
    return el && { key, fill: el.querySelector(".mtfill"), peakEl: el.querySelector(".mtpeak"), peak: 0, shown: ["", ""] };
  }).filter(Boolean);
  const panel = document.querySelector(".easy-engine");
  const easy = () => document.body.classList.contains("mode-easy");
  let awake = false;
  let lastDraw = 0;
  // The loop runs only while the meters are shown and something on them moves: a level above the
  // floor or a peak tick still falling. Hidden, or at rest at the floor, it stops; the next "viz"
  // event or the switch back to easy mode wakes it.
  const frame = (now) => {
    if (!easy() || !panel || panel.offsetParent === null) { awake = false; return; }
    const fall = PEAK_FALL ** Math.max(1, (now - lastDraw) / FRAME_60_MS);
    lastDraw = now;
    let moving = false;
    for (const m of meters) {
      const h = meterHeight(VIZ[m.key]);
      m.peak = Math.max(fall * m.peak, h);
      if (m.peak < PEAK_FLOOR) m.peak = 0;
      moving ||= h > 0 || m.peak > 0;
      // An unchanged value is not written again: each write invalidates style and repaints the meter.
      const fill = (h * 100).toFixed(1) + "%", peak = (m.peak * 100).toFixed(1) + "%";
      if (m.fill && fill !== m.shown[0]) m.fill.style.height = m.shown[0] = fill;
      if (m.peakEl && peak !== m.shown[1]) m.peakEl.style.bottom = m.shown[1] = peak;
    }
    awake = moving;
    if (awake) inSharedFrame(frame);
  };
  // Each "viz" event wakes the loop: it sleeps while the meters show silence and nothing falls.
  const wake = () => {
    if (awake || !easy()) return;
    awake = true;
    inSharedFrame(frame);
  };
  // Read-only, for the page tests.
  if (window.__korvaLiving) window.__korvaLiving.meters = () => ({ awake, peaks: meters.map((m) => m.peak) });
  new MutationObserver(() => wake()).observe(document.body, { attributes: true, attributeFilter: ["class"] });
  onViz(wake);
  wake();
}
