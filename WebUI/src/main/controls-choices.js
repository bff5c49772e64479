// Choice and switch controls: segmented cells, cycles, dropdowns, toggles and enable dots.
import { comboState, toggleState, onState, coalesced, svgEl } from "./controls.js";
import { shortName } from "./tables.js";

const choicesOf = (state) => state.properties.choices || [];

function displayOrder(el, n) {
  const order = (el.dataset.order || "").split(",").filter((s) => s !== "").map(Number);
  const isPermutation = order.length === n && new Set(order).size === n && order.every((i) => i >= 0 && i < n);
  return isPermutation ? order : [...Array(n).keys()];
}

export function makeCombo(el) {
  const state = comboState(el.dataset.param);
  let built = -1;
  const render = () => {
    const choices = choicesOf(state);
    if (built !== choices.length) {
      built = choices.length;
      el.replaceChildren(...displayOrder(el, choices.length).map((i) => {
        const cell = document.createElement("span");
        cell.className = "cell";
        cell.dataset.index = i;
        cell.textContent = shortName(choices[i]);
        cell.title = choices[i];
        cell.addEventListener("click", () => { state.setChoiceIndex(i); render(); });
        return cell;
      }));
    }
    const current = state.getChoiceIndex();
    for (const cell of el.children) cell.classList.toggle("on", Number(cell.dataset.index) === current);
  };
  onState(state, coalesced(render));
  render();
  return render;
}

export function makeCycle(el) {
  const state = comboState(el.dataset.param);
  const cell = document.createElement("span");
  cell.className = "cell on";
  el.replaceChildren(cell);
  const render = () => {
    const name = choicesOf(state)[state.getChoiceIndex()];
    cell.textContent = name === undefined ? "" : shortName(name);
    cell.title = name === undefined ? "" : name;
  };
  el.addEventListener("click", () => {
    const n = choicesOf(state).length;
    if (n > 0) state.setChoiceIndex((state.getChoiceIndex() + 1) % n);
    render();
  });
  onState(state, coalesced(render));
  render();
  return render;
}

// ---- LFO shapes as the page draws them ----

const frac = (x) => x - Math.floor(x);
const rnd = (n) => 2 * frac(Math.sin(127.1 * n) * 43758.5453) - 1;
const smooth = (t) => t * t * (3 - 2 * t);
const duck = (p, k) => {
  if (p < 0.95) return Math.pow(p / 0.95, k) - 1;
  const u = (p - 0.95) / 0.05;
  return -smooth(u);
};

export function lfoWaveVal(i, t) {
  const p = t - Math.floor(t);
  switch (i) {
    case 1: return 1 - 4 * Math.abs(p - 0.5);
    case 2: return 2 * p - 1;
    case 3: return p < 0.5 ? 1 : -1;
    case 4: return rnd(Math.floor(t));
    case 5: return rnd(Math.floor(t)) + (rnd(Math.floor(t) + 1) - rnd(Math.floor(t))) * smooth(p);
    case 6: return duck(p, 3);
    case 7: return duck(p, 6);
    case 8: return Math.pow(1 - p, 2) - 1;
    case 9: return Math.pow(1 - p, 6) - 1;
    default: return Math.sin(2 * Math.PI * p);
  }
}

/** An inline image of wave shape i, w × h pixels. */
export function waveGlyph(i, w, h) {
  const m = 1.5;
  const X = (f) => (m + f * (w - 2 * m)).toFixed(1);
  const Y = (f) => (m + f * (h - 2 * m)).toFixed(1);
  let d;
  if (i === 6 || i === 7) {
    const s = i === 6 ? 0.74 : 1;
    d = `M${X(0)} ${Y(s)}C${X(0.231)} ${Y(s)} ${X(0.36)} ${Y(0.55 * s)} ${X(0.42)} ${Y(0.22)}`
      + `C${X(0.57)} ${Y(0.04)} ${X(0.8)} ${Y(0)} ${X(1)} ${Y(0)}`;
  } else if (i === 8 || i === 9) {
    const f = i === 8 ? 0.4 : 0.34;
    d = `M${X(0)} ${Y(0)}C${X(0.32 * f)} ${Y(0)} ${X(0.64 * f)} ${Y(1)} ${X(f)} ${Y(1)}`
      + `L${X(0.9)} ${Y(1)}C${X(0.955)} ${Y(1)} ${X(0.965)} ${Y(0)} ${X(1)} ${Y(0)}`;
  } else {
    const cycles = i === 4 || i === 5 ? 4 : 1;
    const points = [];
    for (let k = 0; k <= 72; k++) {
      const x = m + (k / 72) * (w - 2 * m);
      const y = h / 2 - lfoWaveVal(i, (k / 72) * cycles) * (h / 2 - m);
      points.push(x.toFixed(1) + " " + y.toFixed(1));
    }
    d = "M" + points.join("L");
  }
  const svg = svgEl("svg", { width: w, height: h, viewBox: `0 0 ${w} ${h}` });
  svg.append(svgEl("path", { class: "wv-glyph", d }));
  return svg;
}

// ---- Dropdown ----

export function closeAllDropdowns() {
  for (const open of document.querySelectorAll(".dropdown.open")) open.classList.remove("open");
}
document.addEventListener("click", closeAllDropdowns);

export function makeDropdown(el) {
  const state = comboState(el.dataset.param);
  const icons = el.dataset.icons === "wave";
  const button = document.createElement("button");
  button.className = "ddbtn";
  const list = document.createElement("div");
  list.className = "ddlist";
  el.replaceChildren(button, list);
  let built = -1;
  const render = () => {
    const choices = choicesOf(state);
    const current = state.getChoiceIndex();
    if (built !== choices.length) {
      built = choices.length;
      list.replaceChildren(...choices.map((name, i) => {
        const item = document.createElement("div");
        item.className = "dditem";
        item.dataset.index = i;
        item.title = name;
        if (icons) item.append(waveGlyph(i, 38, 15));
        else item.textContent = shortName(name);
        item.addEventListener("click", (e) => {
          e.stopPropagation();
          state.setChoiceIndex(i);
          el.classList.remove("open");
          render();
        });
        return item;
      }));
    }
    for (const item of list.children) item.classList.toggle("on", Number(item.dataset.index) === current);
    const name = choices[current];
    const text = document.createElement("span");
    text.textContent = name === undefined ? "--" : shortName(name);
    button.replaceChildren(...(icons && name !== undefined ? [waveGlyph(current, 26, 12), text] : [text]));
    button.title = name === undefined ? "" : name;
  };
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    const wasOpen = el.classList.contains("open");
    closeAllDropdowns();
    if (!wasOpen) el.classList.add("open");
  });
  onState(state, coalesced(render));
  render();
  return render;
}

// ---- Switches ----

export function makeToggle(el, onText, offText) {
  const state = toggleState(el.dataset.param);
  el.innerHTML = '<span class="lamp"></span><span class="tlabel"></span>';
  const label = el.querySelector(".tlabel");
  const render = () => {
    const on = !!state.getValue();
    el.classList.toggle("on", on);
    label.textContent = on ? onText : offText;
  };
  el.addEventListener("click", () => { state.setValue(!state.getValue()); render(); });
  onState(state, coalesced(render));
  render();
  return state;
}

export function makeEnableDot(el) {
  const state = toggleState(el.dataset.param);
  const render = () => el.classList.toggle("on", !!state.getValue());
  el.addEventListener("click", () => { state.setValue(!state.getValue()); render(); });
  onState(state, coalesced(render));
  render();
  return state;
}
