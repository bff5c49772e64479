// Easy-mode level meters: a linear dB scale from -48 dB to 0 dB with a decaying peak tick.
import { VIZ } from "./viz.js";

export const DB_FLOOR = -48;

export function meterHeight(rms) {
  if (!(rms > 0)) return 0;
  return Math.min(1, Math.max(0, (20 * Math.log10(rms) - DB_FLOOR) / -DB_FLOOR));
}

let wake = () => {};
/** Called with each "viz" event: the meters' loop sleeps while they show silence and nothing falls. */
export const wakeMeters = () => wake();

export function initMeters() {
  const meters = [["mtIn", "inLvl"], ["mtOut", "outLvl"]].map(([id, key]) => {
    const el = document.getElementById(id);
    return el && { key, fill: el.querySelector(".mtfill"), peakEl: el.querySelector(".mtpeak"), peak: 0, shown: ["", ""] };
  }).filter(Boolean);
  const panel = document.querySelector(".easy-engine");
  let awake = false;
  const frame = () => {
    awake = meters.some((m) => m.peak > 0 || VIZ[m.key] > 0);
    if (awake) requestAnimationFrame(frame);
    if (!document.body.classList.contains("mode-easy") || !panel || panel.offsetParent === null) return;
    for (const m of meters) {
      const h = meterHeight(VIZ[m.key]);
      m.peak = Math.max(0.96 * m.peak, h);
      if (m.peak < 1e-4) m.peak = 0;  // below the tick's resolution, so the loop can rest
      // An unchanged value is not written again: each write invalidates style and repaints the meter.
      const fill = (h * 100).toFixed(1) + "%", peak = (m.peak * 100).toFixed(1) + "%";
      if (m.fill && fill !== m.shown[0]) m.fill.style.height = m.shown[0] = fill;
      if (m.peakEl && peak !== m.shown[1]) m.peakEl.style.bottom = m.shown[1] = peak;
    }
  };
  wake = () => {
    if (awake) return;
    awake = true;
    requestAnimationFrame(frame);
  };
  wake();
}
