// The four target slots beside each LFO and the envelope follower: which targets a source drives,
// with a picker per slot and a chip for the ones that do not fit. The assignment lives only in the
// page and is rebuilt from the depths at every load.
import {
  sliderState, onState, coalesced, scheduleRender, normalised, writeGesture, dragAxis, KNOB_SPAN,
} from "./controls.js";
import { closeAllDropdowns } from "./controls-choices.js";
import { MOD_TARGETS, MOD_CLUSTERS, SLOT_COUNT, SLOT_SOURCES, SLOT_LABEL, depthId } from "./tables.js";

const isOn = (state) => Math.abs(state.getScaledValue()) > 0.0005;
const amountText = (state) => {
  const v = Math.round(100 * state.getScaledValue());
  return (v > 0 ? "+" : "") + v;
};

/** Initial slots: targets that are on, in table order, then targets that are off. */
export function initialSlots(suffixes, on) {
  const first = suffixes.filter(on).slice(0, SLOT_COUNT);
  const rest = suffixes.filter((s) => !first.includes(s));
  return [...first, ...rest].slice(0, SLOT_COUNT);
}

/** Makes every target that is on visible where a slot is empty or shows a target that is off. */
export function placeOnTargets(slots, suffixes, on) {
  for (const s of suffixes) {
    if (!on(s) || slots.includes(s)) continue;
    let free = slots.indexOf(null);
    if (free < 0) free = slots.findIndex((t) => !on(t));
    if (free >= 0) slots[free] = s;
  }
  return slots;
}

/**
 * Builds the slots of one source into container. config: targets (suffix + label rows), clusters,
 * routeId(source, suffix), exclude (suffixes the source cannot reach), hub (the chip's flower label).
 */
export function makeTargetSlots(container, source, config) {
  const suffixes = config.targets.map((t) => t.suffix).filter((s) => !config.exclude.includes(s));
  const state = (s) => sliderState(config.routeId(source, s));
  const on = (s) => s !== null && isOn(state(s));
  const slots = initialSlots(suffixes, on);

  container.replaceChildren();
  const slotEls = slots.map((_, i) => {
    const el = document.createElement("div");
    el.className = "tslot dropdown";
    el.dataset.help = "tslot";
    el.innerHTML = '<button class="tsbtn" type="button"></button><span class="tsamt"></span><div class="tpicker"></div>';
    const amount = el.querySelector(".tsamt");
    el.querySelector(".tsbtn").addEventListener("click", (e) => {
      e.stopPropagation();
      const wasOpen = el.classList.contains("open");
      closeAllDropdowns();
      if (!wasOpen) { buildPicker(i); el.classList.add("open"); }
    });
    let dragged = null;
    dragAxis(amount, {
      span: KNOB_SPAN,
      begin: () => {
        if (slots[i] === null) return null;
        dragged = state(slots[i]);
        dragged.sliderDragStarted();
        return normalised(dragged);
      },
      move: (v) => { dragged.setNormalisedValue(v); scheduleRender(render); },
      end: () => dragged.sliderDragEnded(),
    });
    amount.addEventListener("dblclick", () => {
      if (slots[i] !== null) { writeGesture(state(slots[i]), 0.5); scheduleRender(render); }
    });
    container.append(el);
    return el;
  });
  const chip = document.createElement("div");
  chip.className = "tmore";
  chip.addEventListener("click", () => {
    const hidden = suffixes.filter((s) => on(s) && !slots.includes(s));
    if (!hidden.length || !window.__mapFlower) return;
    window.__mapFlower.openPetals(chip, config.hub, hidden.map((s) => ({
      route: config.routeId(source, s), label: SLOT_LABEL[s] })));
  });
  container.append(chip);

  function choose(i, suffix) {
    initial = false;
    const old = slots[i];
    if (old !== null && old !== suffix) writeGesture(state(old), 0.5);
    slots[i] = suffix;
    closeAllDropdowns();
    render();
  }

  function buildPicker(i) {
    const picker = slotEls[i].querySelector(".tpicker");
    picker.replaceChildren();
    const columns = document.createElement("div");
    columns.className = "tpcols";
    for (const column of config.clusters) {
      const colEl = document.createElement("div");
      colEl.className = "tpcol";
      for (const [heading, group] of column) {
        const items = group.filter((s) => suffixes.includes(s));
        if (!items.length) continue;
        const h = document.createElement("div");
        h.className = "tphead";
        h.textContent = heading;
        colEl.append(h);
        for (const s of items) {
          const item = document.createElement("div");
          item.className = "tpitem";
          item.dataset.suffix = s;
          const label = document.createElement("span");
          label.textContent = SLOT_LABEL[s];
          item.append(label);
          if (s === slots[i]) {
            const amt = document.createElement("span");
            amt.className = "tpamt";
            amt.textContent = amountText(state(s));
            item.append(amt);
            item.classList.toggle("on", on(s));
            item.classList.toggle("neg", on(s) && state(s).getScaledValue() < 0);
          }
          if (slots.includes(s) && s !== slots[i]) item.classList.add("lock");
          else item.addEventListener("click", (e) => { e.stopPropagation(); choose(i, s); });
          colEl.append(item);
        }
      }
      columns.append(colEl);
    }
    const clear = document.createElement("div");
    clear.className = "tpclear";
    clear.textContent = "CLEAR SLOT";
    clear.addEventListener("click", (e) => { e.stopPropagation(); choose(i, null); });
    picker.append(columns, clear);
    picker.addEventListener("click", (e) => e.stopPropagation());
  }

  function render() {
    slots.forEach((s, i) => {
      const el = slotEls[i];
      el.querySelector(".tsbtn").textContent = s === null ? "--" : SLOT_LABEL[s];
      el.querySelector(".tsamt").textContent = s === null ? "--" : amountText(state(s));
      const active = on(s);
      el.classList.toggle("on", active);
      el.classList.toggle("neg", active && state(s).getScaledValue() < 0);
      el.dataset.suffix = s ?? "";
    });
    const hidden = suffixes.filter((s) => on(s) && !slots.includes(s)).length;
    chip.textContent = "+" + hidden;
    chip.classList.toggle("hidden", hidden === 0);
  }

  // The relays answer one by one after boot; until every route has had its first value (and the
  // user has not chosen yet) the layout is the initial one, derived afresh from what is known.
  const awaiting = new Set(suffixes);
  let initial = true;
  const changed = coalesced(() => {
    if (initial) slots.splice(0, slots.length, ...initialSlots(suffixes, on));
    else placeOnTargets(slots, suffixes, on);
    if (awaiting.size === 0) initial = false;
    render();
  });
  for (const s of suffixes) {
    state(s).valueChangedEvent.addListener(() => awaiting.delete(s));
    onState(state(s), changed);
  }
  render();
  return { slots, render };
}

/** The slots of LFO 1, LFO 2 and the envelope follower. */
export function makeAllTargetSlots() {
  SLOT_SOURCES.forEach((source, index) => {
    const selector = index < 2 ? `.lfo-targets[data-lfo="${index}"]` : '.lfo-targets[data-env="1"]';
    const container = document.querySelector(selector);
    if (!container) return;
    makeTargetSlots(container, index, {
      targets: MOD_TARGETS,
      clusters: MOD_CLUSTERS,
      routeId: (i, suffix) => depthId(SLOT_SOURCES[i].prefix, suffix),
      exclude: source.exclude,
      hub: source.hub,
    });
  });
}
