// Native calls and events for the page's display modules: a missing function or a thrown error
// is ignored and resolves to undefined, so the page keeps its defaults.
import * as Juce from "juce-framework-frontend";

export function callNative(name, ...args) {
  try {
    return Promise.resolve(Juce.getNativeFunction(name)(...args)).catch(() => undefined);
  } catch {
    return Promise.resolve(undefined);
  }
}

export function onNativeEvent(id, fn) {
  window.__JUCE__?.backend?.addEventListener(id, (payload) => {
    try { fn(payload); } catch (e) { console.error(e); }
  });
}
