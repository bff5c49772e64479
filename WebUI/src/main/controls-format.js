// Pure parts of the controls: value texts, notes and reset positions, over a relay state's value and
// properties. Kept free of the page so that they can be checked on their own.
import { RESET_DEFAULT } from "./tables.js";

export const clamp01 = (x) => Math.min(1, Math.max(0, Number.isFinite(x) ? x : 0));

export function normalised(state) {
  return clamp01(state.getNormalisedValue());
}

/** Normalised position of a plain value within a slider relay's range, clamped. */
export function plainToNorm(state, plain) {
  const { start, end, skew } = state.properties;
  const span = end - start || 1;
  return Math.pow(clamp01((plain - start) / span), skew);
}

/** Where a double-click puts a slider relay; the cutoff's depends on the filter type's choice. */
export function resetNorm(state, id, filterTypeIndex = 1) {
  if (id === "cutoff") {
    if (filterTypeIndex === 0) return 0;
    if (filterTypeIndex === 2) return 1;
    return plainToNorm(state, 1000);
  }
  if (id in RESET_DEFAULT) return plainToNorm(state, RESET_DEFAULT[id]);
  return state.properties.start < 0 ? 0.5 : 0;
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

/** A macro's text: percent, or signed percent around the centre when bipolar. */
export function macroText(n, bipolar) {
  if (!bipolar) return Math.round(100 * n) + "%";
  const v = Math.round(200 * (n - 0.5));
  return (v > 0 ? "+" : "") + v + "%";
}
