// The onboarding tour: fifteen steps that spotlight one area each, switch mode and tab as they
// need, and are accompanied by a flying copy of the mascot.
import { TOUR_TEXTS, TOUR_UI } from "./main/i18n-tour.js";
import { designBox } from "./main/boxUnits.js";

// target selector (or #id), mode, tab, preferred side, mascot move
export const TOUR_STEPS = [
  [".header", "easy", null, "bottom", "wave"],
  [".titleblock", "easy", null, "bottom", null],
  [".vizcanvas", "easy", null, "left", "party"],
  [".easy-macros2", "easy", null, "top", null],
  [".easy-zurezid", "easy", null, "left", null],
  ["#modeToggle", "easy", null, "bottom", null],
  [".col-left", "pro", null, "right", null],
  [".col-right .prow", "pro", null, "left", null],
  [".col-right", "pro", null, "left", null],
  [".viz-wrap", "pro", null, "left", null],
  [".row-bottom", "pro", "fx", "top", "boom"],
  [".row-bottom", "pro", "lfo", "top", "party"],
  [".row-bottom", "pro", "env", "top", null],
  ["#mapBtn", "pro", null, "bottom", null],
  [".presetbar", "pro", null, "bottom", "wave"],
].map(([target, mode, tab, placement, move]) => ({ target, mode, tab, placement, move }));

const POP_W = 248, MARGIN = 8, GAP = 12, HOLE_PAD = 6, MS = 48;
const MPOSE = { size: 1, width: 1, sting: 1, arms: 1, wing: 1, eye: "normal", blink: false };

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

// Where the popover goes: the first side where it fits, in the order preferred, right, left,
// bottom, top; else below. Centred on the spotlight along the other axis, then kept inside.
export function placePopover(hole, pw, ph, W, H, preferred) {
  const fits = {
    right: hole.right + GAP + pw <= W - MARGIN,
    left: hole.left - GAP - pw >= MARGIN,
    bottom: hole.bottom + GAP + ph <= H - MARGIN,
    top: hole.top - GAP - ph >= MARGIN,
  };
  const side = [preferred, "right", "left", "bottom", "top"].find((s) => fits[s]) || "bottom";
  let x, y;
  if (side === "right" || side === "left") {
    x = side === "right" ? hole.right + GAP : hole.left - GAP - pw;
    y = (hole.top + hole.bottom) / 2 - ph / 2;
  } else {
    x = (hole.left + hole.right) / 2 - pw / 2;
    y = side === "bottom" ? hole.bottom + GAP : hole.top - GAP - ph;
  }
  return { side, x: clamp(x, MARGIN, W - pw - MARGIN), y: clamp(y, MARGIN, H - ph - MARGIN) };
}

export function perchFor(hole, placement, W, H) {
  let x = placement === "right" ? hole.left - 0.45 * MS : placement === "left" ? hole.right - 0.55 * MS : hole.right - 0.7 * MS;
  let y = placement === "top" ? hole.bottom - 0.35 * MS : hole.top - 0.65 * MS;
  x = clamp(x, 4, W - MS - 4);
  y = clamp(y, 4, H - MS * (53 / 48) - 4);
  return { x, y, mirrored: x + MS / 2 > (hole.left + hole.right) / 2 };
}

const reduced = () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
const isTextField = (t) => t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable);

// onClose persists "tourSeen"; mSprite paints the mascot; getLang reads the page language;
// hold registers the keyboard holder.
export function initTour(onClose, mSprite, getLang, hold = () => {}) {
  const bd = document.getElementById("tourBackdrop");
  if (!bd) return () => {};
  if (!bd.querySelector("#tourPopover")) {
    bd.innerHTML = `<div class="tour-hole" id="tourHole"></div>
      <div class="tour-pop" id="tourPopover"><button class="tour-x" id="tourClose" title="Close tour">×</button>
        <div class="tour-count" id="tourCount"></div><div class="tour-title" id="tourTitle"></div>
        <div class="tour-body" id="tourBody"></div>
        <div class="tour-btns"><button id="tourBack"></button><button class="tour-next" id="tourNext"></button></div></div>
      <div class="tour-mascot" id="tourMascot"><div class="tm-bob"><div class="tm-move"></div></div></div>`;
  }
  const $ = (id) => document.getElementById(id);
  const hole = $("tourHole"), pop = $("tourPopover"), mascot = $("tourMascot"), sprite = mascot.querySelector(".tm-move");
  const plugin = document.querySelector(".plugin");
  const t = { i: 0, active: false, tab: null, mode: "easy", timers: [], flap: null };

  const text = (texts) => texts[getLang()] || texts.de || texts.en;
  const stopMotion = () => {
    t.timers.forEach(clearTimeout);
    t.timers = [];
    clearInterval(t.flap);
    t.flap = null;
    sprite.className = "tm-move";
  };

  const flap = () => {
    let wing = 1, frame = 0;
    sprite.innerHTML = mSprite("front", MPOSE);
    if (reduced()) return;
    t.flap = setInterval(() => {
      wing = wing === 1 ? 2 : 1;
      ++frame;
      sprite.innerHTML = mSprite("front", { ...MPOSE, wing, blink: frame % 9 === 0 });
    }, 150);
  };

  const animate = (move) => {
    stopMotion();
    flap();
    if (reduced() || !move) return;
    sprite.classList.add("tm-" + move);
    if (move === "boom") {
      t.timers.push(setTimeout(() => { clearInterval(t.flap); sprite.innerHTML = mSprite("puff"); sprite.classList.add("tm-puff"); }, 600));
      t.timers.push(setTimeout(() => { sprite.innerHTML = mSprite("dust"); }, 900));
      t.timers.push(setTimeout(() => { sprite.classList.remove("tm-puff"); sprite.classList.add("tm-popin"); sprite.innerHTML = mSprite("front", MPOSE); }, 1420));
      t.timers.push(setTimeout(() => { sprite.classList.remove("tm-popin"); flap(); }, 1720));
    }
  };

  const position = () => {
    if (!t.active) return;
    const step = TOUR_STEPS[t.i];
    const target = document.querySelector(step.target);
    if (!target) return;
    // Relative to the backdrop, the box the spotlight is placed in (inside the plug-in's border).
    const p = designBox(bd), r = designBox(target);
    const W = plugin.offsetWidth, H = plugin.offsetHeight;
    const h = { left: r.left - p.left - HOLE_PAD, top: r.top - p.top - HOLE_PAD,
                right: r.right - p.left + HOLE_PAD, bottom: r.bottom - p.top + HOLE_PAD };
    Object.assign(hole.style, { left: h.left + "px", top: h.top + "px", width: h.right - h.left + "px", height: h.bottom - h.top + "px" });
    const place = placePopover(h, POP_W, pop.offsetHeight, W, H, step.placement);
    Object.assign(pop.style, { left: place.x + "px", top: place.y + "px" });
    pop.dataset.side = place.side;
    const perch = perchFor(h, step.placement, W, H);
    Object.assign(mascot.style, { left: perch.x + "px", top: perch.y + "px" });
    mascot.classList.toggle("mirrored", perch.mirrored);
  };

  const draw = () => {
    const step = TOUR_STEPS[t.i], last = TOUR_STEPS.length - 1;
    const pro = document.body.classList.contains("mode-pro");
    if ((step.mode === "pro") !== pro) window.__applyMode?.(step.mode, false);
    if (step.tab) {
      const tab = document.querySelector(`.sec-tab[data-sec="${step.tab}"]`);
      if (tab && !tab.classList.contains("on")) tab.click();
    }
    $("tourTitle").textContent = text(TOUR_TEXTS[t.i].title);
    $("tourBody").textContent = text(TOUR_TEXTS[t.i].body);
    $("tourCount").textContent = t.i + 1 + " / " + TOUR_STEPS.length;
    $("tourBack").textContent = text(t.i === 0 ? TOUR_UI.later : TOUR_UI.back);
    $("tourNext").textContent = text(t.i === last ? TOUR_UI.done : t.i === 0 ? TOUR_UI.start : TOUR_UI.next);
    mascot.hidden = false;
    animate(step.move);
    requestAnimationFrame(position);
  };

  const close = () => {
    if (!t.active) return;
    t.active = false;
    hold("tour", false);
    bd.classList.remove("open");
    mascot.hidden = true;
    stopMotion();
    document.getElementById("zurezid")?.classList.remove("tour-hidden");
    const pro = document.body.classList.contains("mode-pro");
    if ((t.mode === "pro") !== pro) window.__applyMode?.(t.mode, false);
    if (t.tab) {
      const tab = document.querySelector(`.sec-tab[data-sec="${t.tab}"]`);
      if (tab && !tab.classList.contains("on")) tab.click();
    }
    onClose();
  };

  const go = (d) => {
    const n = t.i + d;
    if (n < 0 || n >= TOUR_STEPS.length) { close(); return; }
    t.i = n;
    draw();
  };

  $("tourBack").addEventListener("click", () => go(-1));
  $("tourNext").addEventListener("click", () => go(1));
  $("tourClose").addEventListener("click", close);
  document.addEventListener("keydown", (e) => { if (t.active && e.key === "Escape" && !isTextField(e.target)) close(); });
  window.addEventListener("resize", () => requestAnimationFrame(position));
  if (typeof ResizeObserver === "function") new ResizeObserver(() => requestAnimationFrame(position)).observe(plugin);

  return function start() {
    if (t.active) return;
    t.tab = document.querySelector(".sec-tab.on")?.dataset.sec ?? null;
    t.mode = document.body.classList.contains("mode-pro") ? "pro" : "easy";
    window.__mapFlower?.exitMap?.();
    t.i = 0;
    t.active = true;
    document.getElementById("zurezid")?.classList.add("tour-hidden");
    bd.classList.add("open");
    hold("tour", true);
    draw();
  };
}
