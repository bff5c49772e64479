// The latest "viz" values and the modules that draw from them. The event fans out to whoever
// subscribed (the canvas, the meters, the mascot), so they depend on it and it on none of them.
import { onNativeEvent } from "../bridge.js";

// Last "viz" values; kept between events.
export const VIZ = { low: 0, mid: 0, high: 0, pop: 0, inLvl: 0, outLvl: 0, frame: null };
export const activity = () => Math.max(VIZ.low, VIZ.mid, VIZ.high);
export const reducedMotion = () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
const num = (v) => typeof v === "number" && Number.isFinite(v);

let hit = false;
/** Whether a transient raised the pulse since the last call. */
export function takeHit() {
  const was = hit;
  hit = false;
  return was;
}

export function applyVizEvent(p) {
  if (!p || typeof p !== "object") return false;
  for (const k of ["low", "mid", "high"]) if (num(p[k])) VIZ[k] = clamp(p[k], 0, 1);
  if (num(p.hit) && p.hit > VIZ.pop) {
    VIZ.pop = Math.min(1, p.hit);
    hit = true;
  }
  if (num(p.inLvl)) VIZ.inLvl = Math.max(0, p.inLvl);
  if (num(p.outLvl)) VIZ.outLvl = Math.max(0, p.outLvl);
  return true;
}

const listeners = [];
/** Calls fn after each "viz" event has been applied, in the order of subscription. */
export function onViz(fn) {
  listeners.push(fn);
  if (listeners.length > 1) return;
  onNativeEvent("viz", (p) => {
    if (!applyVizEvent(p)) return;
    for (const f of listeners) f();
  });
}
