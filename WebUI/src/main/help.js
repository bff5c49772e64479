// Hover help: while switched on by a click on the title, a bubble explains whatever control the
// pointer is over, in the page language.
import { TIPS, TIP_DEFAULT } from "./i18n-tips.js";
import { pick, getLang } from "./i18n.js";
import { initTour } from "../tour.js";
import { hold } from "../keyfocus.js";
import { saveSetting } from "./shellSettings.js";
import { mSprite } from "./mascot.js";
import { setSettingsHooks } from "./settings.js";
import { designBox } from "./boxUnits.js";

// Panel heads come as enable heads (.phead), line heads (.linehead) and the easy panels' heads.
const TARGETS = "[data-tip],[data-help],[data-param],[data-action],.vfader,.bandfader,#rateKnob,#rateKnob2,.phead,.linehead,.ehead";
const HEADS = ".phead,.linehead,.ehead";
const BUBBLE_WIDTH = 470;
const BUBBLE_LEFT = 150;

let last = null;
let shown = TIP_DEFAULT;

const bubble = () => document.getElementById("tipBubble");
export const isTipOpen = () => !!bubble()?.classList.contains("open");

export function tipKey(el) {
  if (el.dataset.tip) return el.dataset.tip;
  if (el.dataset.help) return el.dataset.help;
  if (el.dataset.param) return el.dataset.param;
  if (el.id) return el.id;
  if (el.matches(HEADS)) return "sec:" + el.textContent.trim().toUpperCase();
  return "";
}

export function tipEntry(el) {
  const entry = TIPS[tipKey(el)];
  return typeof entry === "function" ? entry(el) : entry;
}

function show(entry) {
  const b = bubble();
  shown = entry;
  b.querySelector(".bub-cap").textContent = entry.cap;
  b.querySelector(".bub-body").textContent = pick(entry.body);
}

function apply(el) {
  const entry = tipEntry(el);
  if (!entry) return false;
  show(entry);
  return true;
}

function targetOf(node) {
  const el = node instanceof Element ? node.closest(TARGETS) : null;
  if (!el || !el.closest(".plugin") || el.closest("#tipBubble")) return null;
  return el;
}

function fitWidth() {
  const b = bubble(), header = document.querySelector(".header"), save = document.getElementById("pbSaveAs");
  if (!header) return;
  const w = save ? Math.round(designBox(save).right - designBox(header).left - BUBBLE_LEFT) : 0;
  b.style.width = (w > 80 ? w : BUBBLE_WIDTH) + "px";
}

export function openTip() {
  const b = bubble();
  if (!b) return;
  last = null;
  b.classList.add("open");
  fitWidth();
  show(TIP_DEFAULT);
}

export function closeTip() {
  bubble()?.classList.remove("open");
}

// Called by the language switch.
export function refreshTip() {
  if (!isTipOpen()) return;
  if (last && document.contains(last)) apply(last) || show(shown);
  else show(TIP_DEFAULT);
}

// Wires hover help and the tour; returns the tour's start operation.
export function setupHelpAndTour() {
  initHelp();
  const start = initTour(() => saveSetting("tourSeen", true), mSprite, getLang, hold);
  setSettingsHooks({ startTour: start });
  return start;
}

function initHelp() {
  const b = bubble(), title = document.getElementById("titleTip");
  if (!b || !title) return;
  if (!b.querySelector(".bub-body"))
    b.innerHTML = '<button class="bub-close" id="tipClose" title="Schliessen">×</button><div class="bub-cap"></div><div class="bub-body"></div>';
  title.addEventListener("click", (e) => {
    e.stopPropagation();
    isTipOpen() ? closeTip() : openTip();
  });
  document.getElementById("tipClose")?.addEventListener("click", closeTip);
  document.addEventListener("keydown", (e) => {
    const t = e.target;
    if (e.key === "Escape" && !(t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable))) closeTip();
  });
  document.addEventListener("mouseover", (e) => {
    if (!isTipOpen()) return;
    const el = targetOf(e.target);
    if (!el) return;
    apply(el);
    last = el;
  });
  document.addEventListener("click", (e) => {
    if (!isTipOpen()) return;
    const el = targetOf(e.target);
    if (el) {
      last = el;
      requestAnimationFrame(() => apply(el));
    }
  });
  // A click outside the plug-in closes the bubble.
  document.addEventListener("pointerdown", (e) => {
    if (isTipOpen() && !(e.target instanceof Element && e.target.closest(".plugin"))) closeTip();
  });
}
