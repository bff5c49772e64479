// Reading parameters through the framework's relay states, for the parts of the page that only
// display derived values (rings, canvas, mascot, MACROS view) and bind no control of their own.
import * as Juce from "juce-framework-frontend";

const known = (list, id) => {
  const names = window.__JUCE__?.initialisationData?.[list];
  return !Array.isArray(names) || names.length === 0 || names.includes(id);
};

// A relay the native side never announced would only log warnings and stay at 0, so such ids
// read as "absent" and the callers fall back to their defaults.
export const slider = (id) => (known("__juce__sliders", id) ? Juce.getSliderState(id) : null);
export const toggle = (id) => (known("__juce__toggles", id) ? Juce.getToggleState(id) : null);
export const combo = (id) => (known("__juce__comboBoxes", id) ? Juce.getComboBoxState(id) : null);

const finite = (x, fallback) => (Number.isFinite(x) ? x : fallback);

export const read = {
  value(id, fallback = 0) {
    const s = slider(id);
    return s ? finite(Number(s.getScaledValue()), fallback) : fallback;
  },
  norm(id, fallback = 0) {
    const s = slider(id);
    if (!s) return fallback;
    const n = s.getNormalisedValue();
    return Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : fallback;
  },
  on(id, fallback = false) {
    const t = toggle(id);
    if (!t) return fallback;
    const v = t.getValue();
    return typeof v === "number" ? v > 0.5 : Boolean(v);
  },
  choice(id, fallback = 0) {
    const c = combo(id);
    if (!c) return fallback;
    const n = c.properties?.choices?.length ?? 0;
    return n > 0 ? c.getChoiceIndex() : fallback;
  },
  has(id) {
    return !!(slider(id) || toggle(id) || combo(id));
  },
};

function stateOf(id) {
  for (const [list, get] of [["__juce__sliders", Juce.getSliderState],
                             ["__juce__toggles", Juce.getToggleState],
                             ["__juce__comboBoxes", Juce.getComboBoxState]]) {
    const names = window.__JUCE__?.initialisationData?.[list];
    if (Array.isArray(names) && names.includes(id)) return get(id);
  }
  return null;
}

// Calls fn on value and property changes of every listed relay that exists.
export function onRelays(ids, fn) {
  for (const id of new Set(ids)) {
    const s = stateOf(id);
    if (!s) continue;
    s.valueChangedEvent.addListener(fn);
    s.propertiesChangedEvent.addListener(fn);
  }
}

export { coalesced } from "./frame-clock.js";
