// Modulation rings and effective values on the knobs, the macro names and the easy-mode MACROS
// view. Everything here is derived from the relay states; nothing is stored.
import { MOD_MAP, MOD_SUF2, TGT, mapOffset, modOffsets, macroOffsets, macroCurrentOffset, effNorm as effNormOf } from "./moddisplay-map.js";
import { read, onRelays, coalesced } from "./moddisplay-relays.js";
import { callNative, onNativeEvent } from "../bridge.js";
import { buildEasyPanels } from "./moddisplay-stage.js";
import { initMeters } from "./viz-meters.js";
import { initMacroRing, initStageSwitch } from "./viz-ring.js";
import { fillHabitat } from "./mascot-scene.js";
import { KNOB_MOD, KNOB_MACRO } from "./controls.js";

const RING_EPS = 0.0001;
const LFO_IDS = ["lfoEnable", "lfo2Enable", "lfoDepth", "lfo2Depth", "lfoWave", "lfo2Wave", "envEnable"];
const MACRO_IDS = ["macro1", "macro2", "macro3", "macro1Pol", "macro2Pol", "macro3Pol"];
const routeIds = (sources, suffixes) => sources.flatMap((s) => suffixes.map((x) => s + "To" + x));

export const effNorm = (id) => effNormOf(read, id);

// ---- rings -------------------------------------------------------------------------------

// The modulation ring's ends and the macro ring's ends, position and base, as positions on the
// control; null where there is nothing to draw.
export function ringSpans(id) {
  const m = MOD_MAP[id], suffix = MOD_SUF2[id];
  const base = read.value(id);
  const at = (offset) => mapOffset(m, base, offset);
  const [lo, hi] = modOffsets(read, suffix);
  const [mlo, mhi] = macroOffsets(read, suffix);
  return {
    mod: Math.abs(hi - lo) < RING_EPS ? null : [at(lo), at(hi)],
    macro: Math.abs(mhi - mlo) < RING_EPS ? null
      : [at(mlo), at(mhi), at(macroCurrentOffset(read, suffix)), at(0)],
  };
}

const setterOf = (table, id) => (table instanceof Map ? table.get(id) : table[id]);

// knobMod / knobMacro: parameter id -> ring setter, registered by the controls that can draw
// rings. A setter called without arguments clears its ring.
export function initRings(knobMod, knobMacro) {
  const ringIds = Object.keys(MOD_SUF2);
  const suffixes = Object.values(MOD_SUF2);
  const refreshMod = coalesced(() => {
    for (const id of ringIds) {
      const set = setterOf(knobMod, id);
      if (!set) continue;
      const { mod } = ringSpans(id);
      mod ? set(mod[0], mod[1]) : set();
    }
  });
  const refreshMacro = coalesced(() => {
    for (const id of ringIds) {
      const set = setterOf(knobMacro, id);
      if (!set) continue;
      const { macro } = ringSpans(id);
      macro ? set(...macro) : set();
    }
  });
  onRelays([...LFO_IDS, ...ringIds, ...routeIds(["lfo", "lfo2", "env"], suffixes)], refreshMod);
  onRelays([...MACRO_IDS, ...ringIds, ...routeIds(["macro1", "macro2", "macro3"], suffixes)], refreshMacro);
  refreshMod();
  refreshMacro();
}

// ---- macro names -------------------------------------------------------------------------

const MACRO_NAMES = ["M1", "M2", "M3"];
// Characters as the processor counts them (code points), not UTF-16 units: an emoji is one.
const NAME_MAX = 14;

const SEGMENTER = typeof Intl === "object" && Intl.Segmenter ? new Intl.Segmenter() : null;

/** The text cut to at most NAME_MAX characters, never inside one, nor between a character and the
    marks or joiners that belong to it. */
export function limitName(text) {
  if (Array.from(text).length <= NAME_MAX) return text;
  const parts = SEGMENTER ? Array.from(SEGMENTER.segment(text), (s) => s.segment) : Array.from(text);
  let kept = "", count = 0;
  for (const part of parts) {
    count += Array.from(part).length;
    if (count > NAME_MAX) break;
    kept += part;
  }
  return kept;
}

export const macroLabel = (i) => MACRO_NAMES[i] || "M" + (i + 1);

export function applyMacroLabels(root = document) {
  root.querySelectorAll("[data-macrolabel]").forEach((el) => {
    const i = Number(el.dataset.macrolabel);
    if (i >= 0 && i <= 2) el.textContent = macroLabel(i);
  });
  root.querySelectorAll("[data-macrohead]").forEach((el) => {
    const n = Number(el.dataset.macrohead);
    if (n >= 1 && n <= 3) el.textContent = macroLabel(n - 1);
  });
}

export function applyMacroNames(names) {
  if (!names || typeof names !== "object" || Object.keys(names).length === 0) return;
  for (let i = 0; i < 3; ++i) {
    const v = names["m" + (i + 1)];
    MACRO_NAMES[i] = typeof v === "string" && v !== "" ? v : "M" + (i + 1);
  }
  document.querySelectorAll(".macroname").forEach((field) => {
    const i = Number(field.dataset.macro);
    if (document.activeElement !== field && i >= 0 && i <= 2) field.value = macroLabel(i);
  });
  applyMacroLabels();
}

// The browser's own length limit counts UTF-16 units and the script's slice cut inside
// characters; the field keeps its limit itself, once the text is no longer being composed.
function keepToLimit(field) {
  const text = limitName(field.value);
  if (text === field.value) return;
  const caret = Math.min(field.selectionStart ?? text.length, text.length);
  field.value = text;
  field.setSelectionRange(caret, caret);
}

function bindNameField(field) {
  const i = Number(field.dataset.macro);
  field.spellcheck = false;
  field.title = "Makro umbenennen";
  field.value = macroLabel(i);
  field.addEventListener("input", (e) => { if (!e.isComposing) keepToLimit(field); });
  field.addEventListener("compositionend", () => keepToLimit(field));
  field.addEventListener("keydown", (e) => {
    // Typing a name must not trigger the page's shortcuts ("m" toggles the map).
    e.stopPropagation();
    if (e.key === "Enter" || e.key === "Escape") {
      e.preventDefault();
      field.blur();
    }
  });
  // What the field showed when editing began: a field left showing the same renames nothing, so
  // the preset does not become modified, however long the name it shows.
  let before = field.value;
  field.addEventListener("focus", () => { before = field.value; });
  field.addEventListener("blur", () => {
    const text = field.value.trim();
    if (text === before.trim()) {
      field.value = macroLabel(i);
      return;
    }
    // The labels follow only the processor's answer; an emptied field shows the default at once.
    field.value = text === "" ? "M" + (i + 1) : text;
    // A rename answers nothing of its own: the names are read back, so that a rename that did not
    // arrive leaves the field showing the name the processor holds.
    callNative("setMacroName", i, text).then(() => callNative("getMacroNames")).then(applyMacroNames);
  });
}

export function bindMacroNames() {
  document.querySelectorAll(".macroname").forEach(bindNameField);
  onNativeEvent("macroNames", applyMacroNames);
  callNative("getMacroNames").then(applyMacroNames);
}

// ---- MACROS view -------------------------------------------------------------------------


const DEPTH_SHOWN = 0.001;

export function formatPlain(v, unit) {
  if (unit === "hz") return v >= 1000 ? (v / 1000).toFixed(2) + " kHz" : Math.round(v) + " Hz";
  if (unit === "db") return (v > 0 ? "+" : "") + v.toFixed(1) + " dB";
  return String(v);
}

function rowValue(row) {
  const [suffix, , id, unit] = row.tgt;
  if (id) {
    const n = effNorm(id);
    return { text: unit ? formatPlain(read.value(id), unit) : Math.round(100 * n) + "%", width: n * 100 };
  }
  const p = Math.round(100 * read.value("macro" + row.macro + "To" + suffix));
  return { text: (p > 0 ? "+" : "") + p + "%", width: Math.min(100, Math.abs(p)) };
}

export function initMacrosView(view) {
  if (!view) return;
  let rows = [];

  const refresh = () => {
    for (const row of rows) {
      const { text, width } = rowValue(row);
      row.val.textContent = text;
      row.bar.style.width = width + "%";
    }
  };

  const fit = () => {
    if (view.offsetParent === null || view.clientHeight <= 0) return;
    view.querySelector(".emmore")?.remove();
    view.querySelectorAll(".empatch, .emrow").forEach((el) => { el.style.display = ""; });
    if (view.scrollHeight <= view.clientHeight + 0.5) return;
    const more = document.createElement("div");
    more.className = "emmore";
    view.appendChild(more);
    let hidden = 0;
    for (let r = rows.length - 1; r >= 0 && view.scrollHeight > view.clientHeight + 0.5; --r) {
      rows[r].el.style.display = "none";
      more.textContent = "+ " + ++hidden + " weitere";
    }
    view.querySelectorAll(".empatch:not(.emp-empty)").forEach((card) => {
      if ([...card.querySelectorAll(".emrow")].every((r) => r.style.display === "none")) card.style.display = "none";
    });
    if (hidden === 0) more.remove();
  };

  const build = () => {
    view.textContent = "";
    rows = [];
    for (let n = 1; n <= 3; ++n) {
      const card = document.createElement("div");
      card.className = "empatch";
      const head = document.createElement("div");
      head.className = "emhead";
      head.dataset.macrohead = String(n);
      head.textContent = macroLabel(n - 1);
      card.appendChild(head);
      for (const tgt of TGT) {
        if (Math.abs(read.value("macro" + n + "To" + tgt[0])) < DEPTH_SHOWN) continue;
        const el = document.createElement("div");
        el.className = "emrow";
        el.innerHTML = '<span class="emlabel"></span><span class="embar"><i></i></span><span class="emval"></span>';
        el.querySelector(".emlabel").textContent = tgt[1];
        card.appendChild(el);
        rows.push({ el, tgt, macro: n, bar: el.querySelector(".embar i"), val: el.querySelector(".emval") });
      }
      if (!card.querySelector(".emrow")) {
        card.classList.add("emp-empty");
        const none = document.createElement("div");
        none.className = "emnone";
        none.textContent = "nicht zugewiesen";
        card.appendChild(none);
      }
      view.appendChild(card);
    }
    refresh();
    fit();
  };

  const rebuild = coalesced(build);
  const suffixes = TGT.map((t) => t[0]);
  onRelays(routeIds(["macro1", "macro2", "macro3"], suffixes), rebuild);
  onRelays([...LFO_IDS, ...MACRO_IDS, ...TGT.filter((t) => t[2]).map((t) => t[2])], coalesced(refresh));
  window.__engineRefit = () => requestAnimationFrame(fit);
  build();
}

/** The easy-mode panels: meters, the ZUREZID/MACROS switch with the mascot stage, the Macro-1 ring. */
export function setupEasyStage() {
  fillHabitat();
  buildEasyPanels();
  initMeters();
  initStageSwitch();
  initMacroRing();
}

/** The MACROS view, the macro names and the rings on the knobs bound before. */
export function setupMacrosView() {
  initMacrosView(document.getElementById("easyEngineTele"));
  bindMacroNames();
  initRings(KNOB_MOD, KNOB_MACRO);
}
