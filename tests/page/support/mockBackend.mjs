// A stand-in for the editor's side of the web view. installMockBackend runs in the page before any
// of its scripts (as the framework's own start-up script does): it announces the 18 native
// functions and the parameter relays, records every message the page posts, and answers like the
// editor does. Tests steer it through window.__mock:
//   __mock.calls            [{ name, params, at }] native calls in order
//   __mock.relayMessages    [{ id, payload }] messages the relay states posted
//   __mock.settings         the stand-in for the UI settings file
//   __mock.answers[name]    override: { value } answers with value, "never" never answers,
//                           { delay, value } answers later
//   __mock.emit(id, obj)    sends a native event ("viz", "presetState", "macroNames")
//   __mock.setParam(id, v)  sends a relay value as the editor would (plain value for sliders,
//                           normalised for combo boxes, bool for toggles)

export const NATIVE_FUNCTIONS = [
  "setEditorSize", "getUiSettings", "getPluginVersion", "setUiSetting", "setOversampling",
  "autoGain", "randomizePatch", "getPresetList", "loadPreset", "loadAdjacent", "savePreset",
  "deletePreset", "renamePreset", "setFavorite", "getMacroNames", "setMacroName",
  "setKeyboardOwner", "openURL",
];

/** Runs inside the page (serialised by page.addInitScript); keep it self-contained. */
export function installMockBackend(config) {
  const params = config.parameters || [];
  const relayIds = { slider: [], toggle: [], comboBox: [] };
  const byIdentifier = {};
  const values = {};
  for (const p of params) {
    relayIds[p.relay].push(p.id);
    byIdentifier["__juce__" + p.relay + p.id] = p;
    values[p.id] = p.relay === "comboBox" ? p.defaultNormalised : p.relay === "toggle" ? p.default > 0.5 : p.default;
  }

  const mock = {
    calls: [],
    relayMessages: [],
    messages: [],
    settings: JSON.parse(JSON.stringify(config.settings || {})),
    answers: config.answers || {},
    presetState: config.presetState ?? null,
    macroNames: config.macroNames || { m1: "M1", m2: "M2", m3: "M3" },
    values,
  };

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const toInt = (v) => (Number.isFinite(Number(v)) ? Math.trunc(Number(v)) : 0);

  // The editor's answers (null for the setters, the table's nothing-done results otherwise).
  const native = {
    setEditorSize(w, h) {
      if (h === undefined) return null;
      const size = [clamp(toInt(w), 320, 2400), clamp(toInt(h), 320, 2400)];
      if (typeof window.__mockResizeWindow === "function") setTimeout(() => window.__mockResizeWindow(...size), 0);
      return null;
    },
    getUiSettings: () => JSON.parse(JSON.stringify(mock.settings)),
    getPluginVersion: () => "1.1.0",
    setUiSetting(key, value) {
      if (value !== undefined) mock.settings[String(key)] = value;
      return null;
    },
    setOversampling: () => null,
    autoGain: () => false,
    randomizePatch: () => true,
    getPresetList: () => mock.presetState,
    loadPreset: () => false,
    loadAdjacent: () => true,
    savePreset: () => ({ ok: false }),
    deletePreset: () => false,
    renamePreset: () => false,
    setFavorite: () => true,
    getMacroNames: () => ({ ...mock.macroNames }),
    setMacroName(i, name) {
      // Kept as the processor keeps it: trimmed, at most 24 characters, empty for the default.
      const n = toInt(i);
      if (name !== undefined && n >= 0 && n <= 2)
        mock.macroNames["m" + (n + 1)] = Array.from(String(name).trim()).slice(0, 24).join("").trim() || "M" + (n + 1);
      return null;
    },
    setKeyboardOwner: () => null,
    openURL: () => null,
  };

  function deliver(eventId, payload, delay) {
    setTimeout(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload)), delay || 0);
  }

  function invoke({ name, params: args, resultId }) {
    mock.calls.push({ name, params: args, at: performance.now() });
    const override = mock.answers[name];
    if (override === "never") return;
    let result;
    if (override && typeof override === "object" && "value" in override) result = override.value;
    else if (native[name]) result = native[name](...args);
    else return; // the framework's editor never answers an unknown name
    deliver("__juce__complete", { promiseId: resultId, result: result === undefined ? null : result },
            override && override.delay);
  }

  function sendRelay(p) {
    const identifier = "__juce__" + p.relay + p.id;
    let props;
    if (p.relay === "slider") {
      const numSteps = p.interval > 0 ? Math.trunc((p.end - p.start) / p.interval) + 1 : 0x7fffffff;
      props = { eventType: "propertiesChanged", start: p.start, end: p.end, skew: p.skew, name: p.name,
                label: "", numSteps, interval: p.interval, parameterIndex: p.index };
    } else if (p.relay === "comboBox") {
      props = { eventType: "propertiesChanged", name: p.name, parameterIndex: p.index, choices: p.choices };
    } else {
      props = { eventType: "propertiesChanged", name: p.name, parameterIndex: p.index };
    }
    deliver(identifier, props);
    deliver(identifier, { eventType: "valueChanged", value: mock.values[p.id] });
  }

  function relayMessage(eventId, payload) {
    const p = byIdentifier[eventId];
    if (!p) return;
    mock.relayMessages.push({ id: p.id, payload });
    if (payload && payload.eventType === "requestInitialUpdate") sendRelay(p);
    else if (payload && payload.eventType === "valueChanged") mock.values[p.id] = payload.value;
  }

  mock.emit = (eventId, payload) => deliver(eventId, payload);
  mock.setParam = (id, value) => {
    const p = params.find((q) => q.id === id);
    if (!p) throw new Error("no parameter " + id);
    mock.values[id] = value;
    deliver("__juce__" + p.relay + id, { eventType: "valueChanged", value });
  };
  mock.callsOf = (name) => mock.calls.filter((c) => c.name === name);

  window.__mock = mock;
  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: config.functions || [],
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: relayIds.slider,
      __juce__toggles: relayIds.toggle,
      __juce__comboBoxes: relayIds.comboBox,
    },
    postMessage(text) {
      const { eventId, payload } = JSON.parse(text);
      mock.messages.push(eventId);
      if (eventId === "__juce__invoke") invoke(payload);
      else relayMessage(eventId, payload);
    },
  };
}
