// Fills the shell's containers with the instrument's panels and binds every control, plus the
// wiring that belongs to a panel rather than to a control kind: the noise model switch, the dimmed
// threshold, section tabs, AUTO GAIN, the dice and the easy-mode M2/M3 boxes.
import { callNative } from "../bridge.js";
import {
  sliderState, toggleState, comboState, onState, coalesced, scheduleRender, normalised, writeGesture,
  dragAxis, KNOB_SPAN, macroText,
} from "./controls.js";
import { makeKnob, makeValueKnob, makeMacro, makeRateKnob, wheelAdjust } from "./controls-knobs.js";
import { makeCombo, makeCycle, makeDropdown, makeToggle, makeEnableDot } from "./controls-choices.js";
import { makeHSlider, makeVFader, makeBandFader } from "./controls-faders.js";
import { makeAllTargetSlots } from "./routing-slots.js";
import { FILTER_PANEL, NOISE_PANEL, MASTER_ROW, MIX_PRO, SECTIONS } from "./panels-layout.js";
import { PRESET_BAR } from "../presets-markup.js";

function fill(selector, html) {
  const el = document.querySelector(selector);
  if (el) el.innerHTML = html;
  return el;
}

/** Writes the panels' markup into the shell's empty containers. */
export function buildPanels() {
  fill(".col-left > .pro-only", FILTER_PANEL);
  fill(".col-right > .pro-only", NOISE_PANEL);
  fill(".masterrow", MASTER_ROW);
  fill(".mix-pro", MIX_PRO);
  fill(".presetbar", PRESET_BAR);
  for (const s of SECTIONS) fill(`.sec-panel[data-sec="${s.sec}"]`, s.html);
  for (const n of [2, 3]) {
    const box = document.getElementById("easyM" + n);
    if (!box) continue;
    box.classList.add("easym");
    box.innerHTML = `<div class="valknob easymbox"><span class="vbtext"></span></div>`
      + `<div class="easymname" data-macrolabel="${n - 1}">M${n}</div>`;
  }
}

const all = (sel) => [...document.querySelectorAll(sel)];
const crackle = () => comboState("noiseModel").getChoiceIndex() === 1;

function bindNoiseModel(redrawSrFader) {
  const model = comboState("noiseModel");
  const apply = () => {
    const on = crackle();
    document.querySelector('[data-param="noiseType"]')?.classList.toggle("hidden", on);
    document.querySelector('[data-param="noiseCrackleType"]')?.classList.toggle("hidden", !on);
    const label = document.getElementById("noiseSrLabel");
    if (label) label.textContent = on ? "DENS" : "SR";
    for (const id of ["noiseSrPosSeg", "noiseSrPosCap"]) document.getElementById(id)?.classList.toggle("disabled", on);
    redrawSrFader();
  };
  onState(model, coalesced(apply));
  apply();
}

function bindThresholdDim() {
  const mode = toggleState("envMode");
  const apply = () => document.getElementById("envThreshCol")?.classList.toggle("kdim", !mode.getValue());
  onState(mode, coalesced(apply));
  apply();
}

function bindSectionTabs() {
  for (const tab of all(".sec-tab")) {
    tab.addEventListener("click", () => {
      for (const t of all(".sec-tab")) t.classList.toggle("on", t === tab);
      for (const p of all(".sec-panel")) p.classList.toggle("on", p.dataset.sec === tab.dataset.sec);
    });
  }
}

function bindAutoGain() {
  const box = document.getElementById("masterAutoGain");
  if (!box) return;
  const volume = sliderState("volume");
  let matched = null;
  let armed = false;
  let armTimer = null;
  let nosigTimer = null;
  const lamp = () => {
    box.classList.remove("synced", "stale");
    if (matched === null) return;
    box.classList.add(Math.abs(normalised(volume) - matched) < 0.0001 ? "synced" : "stale");
  };
  const record = () => { matched = normalised(volume); armed = false; clearTimeout(armTimer); lamp(); };
  volume.valueChangedEvent.addListener(() => { if (armed) record(); else lamp(); });
  volume.propertiesChangedEvent.addListener(lamp);
  box.addEventListener("click", async () => {
    const ok = await callNative("autoGain");
    if (ok !== true) {
      box.classList.add("nosig");
      clearTimeout(nosigTimer);
      nosigTimer = setTimeout(() => box.classList.remove("nosig"), 600);
      return;
    }
    armed = true;
    clearTimeout(armTimer);
    armTimer = setTimeout(() => { if (armed) record(); }, 180);
  });
}

function bindDice() {
  const dice = document.getElementById("diceBtn");
  if (!dice) return;
  dice.title = "Random sound (Shift = undo, Alt = variation)";
  let flash = null;
  dice.addEventListener("click", async (e) => {
    const mode = e.shiftKey ? "undo" : e.altKey ? "variation" : "roll";
    const ok = await callNative("randomizePatch", mode);
    if (ok !== true) return;
    dice.classList.add("flash");
    clearTimeout(flash);
    flash = setTimeout(() => dice.classList.remove("flash"), 180);
    // The mascot listens for this to explode on a fresh roll.
    if (mode === "roll") window.dispatchEvent(new CustomEvent("korva:diceroll"));
  });
}

/** Easy-mode boxes for macros 2 and 3: a percentage, bipolar around the centre. */
export function bindEasyMacroBox(elementId, macroId, polId) {
  const el = document.getElementById(elementId);
  if (!el) return;
  const box = el.querySelector(".easymbox") || el;
  const text = box.querySelector(".vbtext") || box;
  const macro = sliderState(macroId);
  const pol = toggleState(polId);
  const render = () => { text.textContent = macroText(normalised(macro), !!pol.getValue()); };
  const binding = {
    get: () => normalised(macro),
    set: (v) => { macro.setNormalisedValue(v); scheduleRender(render); },
    begin: () => macro.sliderDragStarted(),
    end: () => macro.sliderDragEnded(),
  };
  dragAxis(box, { span: KNOB_SPAN, begin: () => { binding.begin(); return binding.get(); }, move: binding.set,
    end: binding.end });
  box.addEventListener("dblclick", () => { writeGesture(macro, pol.getValue() ? 0.5 : 0); scheduleRender(render); });
  wheelAdjust(box, binding);
  onState(macro, coalesced(render));
  onState(pol, coalesced(render));
  render();
}

/** Writes the panels and binds every control synchronously, in the boot's order. */
export function bindControls() {
  buildPanels();
  const byType = (t) => all(`[data-type="${t}"]`);
  byType("slider").forEach(makeKnob);
  byType("valbox").forEach(makeValueKnob);
  byType("hslider").forEach(makeHSlider);
  byType("combo").forEach(makeCombo);
  byType("cycle").forEach(makeCycle);
  byType("dropdown").forEach(makeDropdown);
  for (const el of byType("macro")) makeMacro(el, el.parentElement.querySelector(".polsw"));
  makeAllTargetSlots();
  makeRateKnob(document.getElementById("rateKnob"), makeToggle(document.querySelector('[data-param="lfoSync"]'),
    "SYNC", "FREE"), "lfoRateHz", "lfoSyncDiv");
  makeRateKnob(document.getElementById("rateKnob2"), makeToggle(document.querySelector('[data-param="lfo2Sync"]'),
    "SYNC", "FREE"), "lfo2RateHz", "lfo2SyncDiv");
  makeBandFader();
  const srFader = makeVFader("noiseSr", ["noiseSrHz", "noiseDensity"], 1,
    () => (crackle() ? "noiseDensity" : "noiseSrHz"));
  makeVFader("filterDrive", "filterDrive", 0);
  makeVFader("feedback", "fbAmount", 0);
  for (const id of ["ndMode", "envMode"]) {
    const el = document.querySelector(`[data-param="${id}"][data-type="toggle"]`);
    makeToggle(el, el.dataset.on, el.dataset.off);
  }
  all(".phead[data-param]").forEach(makeEnableDot);
  bindSectionTabs();
  bindAutoGain();
  bindNoiseModel(srFader);
  bindThresholdDim();
}

/** The M2/M3 value boxes below the canvas. */
export function setupMacroBoxes() {
  bindEasyMacroBox("easyM2", "macro2", "macro2Pol");
  bindEasyMacroBox("easyM3", "macro3", "macro3Pol");
}

export { bindDice as setupDice };
