// The page's only road to the native side. Every call goes through here so that a function the
// editor does not offer, or one that throws, leaves the page on its defaults instead of stopping
// the boot. A function that is offered but never answers leaves its promise pending, as the
// framework does.
import * as Juce from "juce-framework-frontend";

function announcedFunctions() {
  const data = window.__JUCE__ && window.__JUCE__.initialisationData;
  const list = data && data.__juce__functions;
  return Array.isArray(list) ? list : [];
}

const bound = new Map();

function nativeFunction(name) {
  if (!bound.has(name)) {
    // The framework would post a call to an unknown name and wait for ever; treat it as missing.
    const known = announcedFunctions().includes(name) && typeof Juce.getNativeFunction === "function";
    bound.set(name, known ? Juce.getNativeFunction(name) : null);
  }
  return bound.get(name);
}

// Half of a UTF-16 pair on its own (text cut inside a character, a paste) is no character: it
// goes as U+FFFD, the replacement character, as the native side would read it, so that every text
// the page sends is well-formed and reads the same at both ends.
const HALVES = /[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g;

function wellFormed(value) {
  if (typeof value === "string") return value.replace(HALVES, (m) => (m.length === 2 ? m : "\uFFFD"));
  if (Array.isArray(value)) return value.map(wellFormed);
  if (value && typeof value === "object")
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [wellFormed(k), wellFormed(v)]));
  return value;
}

/** Calls a native function. Resolves to its answer, or to undefined when the function is missing
    or fails; never rejects. */
export function callNative(name, ...args) {
  try {
    const fn = nativeFunction(name);
    if (!fn) return Promise.resolve(undefined);
    return Promise.resolve(fn(...args.map(wellFormed))).catch(() => undefined);
  } catch (e) {
    return Promise.resolve(undefined);
  }
}

/** Subscribes to a native event ("viz", "presetState", "macroNames"); false when there is no bus. */
export function onNativeEvent(eventId, handler) {
  try {
    window.__JUCE__.backend.addEventListener(eventId, handler);
    return true;
  } catch (e) {
    return false;
  }
}

function relay(getter, id) {
  try {
    return typeof getter === "function" ? getter(id) : null;
  } catch (e) {
    return null;
  }
}

/** The framework's relay state of a parameter, or null without the framework library. */
export const sliderState = (id) => relay(Juce.getSliderState, id);
export const toggleState = (id) => relay(Juce.getToggleState, id);
export const comboState = (id) => relay(Juce.getComboBoxState, id);
