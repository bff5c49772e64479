// Sizing: the page is designed 640 px wide and scaled as a whole by `zoom` on the stage, so text
// and lines are laid out again at the target size. The page asks the editor for the size it wants
// (640 x design height, times the user scale) and fits itself into whatever window it gets.
import { callNative } from "../bridge.js";
import { designBox } from "./boxUnits.js";

export const DESIGN_W = 640;
export const SCALE_STEPS = [
  { name: "NORMAL", scale: 1 },
  { name: "LARGE", scale: 1.3 },
];

// Changes of the applied scale smaller than this are ignored: a resize observer reacting to its
// own zoom change would otherwise oscillate. Larger steps back and forth, a pixel of rounded height
// apart, are caught by climbsBack.
const DEAD_BAND = 0.0015;
// The time a window gets to take a size asked of it: a mode switch holds the user scale this long at
// most, and a window that has not taken the asked size by then is the one the page has to fill.
const FOLLOW_MS = 500;

let userScale = 1;
let appliedScale = 1;
let modeSwitching = false;
let switchTimer = 0;
let heightsLocked = false;
let asked = null;  // [width, height] last asked of the editor
let askedRecently = false;  // the window may still be taking the size asked last
let followTimer = 0;
let filledTo = 0;  // the height in design pixels the plug-in is stretched to, 0 while it is not
// The scales applied while the window held one size, each with the design height (rounded) the
// plug-in measured at it.
let triedIn = "";
const triedScales = new Map();

const root = document.documentElement;
const plugin = () => document.querySelector(".plugin");

export function getUserScale() {
  return userScale;
}

export function setUserScaleValue(s) {
  userScale = s;
}

export function nearestScaleStep(v) {
  let best = SCALE_STEPS[0].scale;
  for (const step of SCALE_STEPS)
    if (Math.abs(step.scale - v) < Math.abs(best - v)) best = step.scale;
  return best;
}

/** The plug-in's height in design pixels: without the stretch that fills a taller window, which is
    no part of the height the page asks for. */
function designHeight() {
  const el = plugin();
  if (!el) return 0;
  if (filledTo === 0) return designBox(el).height;
  el.style.minHeight = "";
  const h = designBox(el).height;
  el.style.minHeight = filledTo + "px";
  return h;
}

function windowFollowing() {
  return askedRecently && (window.innerWidth !== asked[0] || window.innerHeight !== asked[1]);
}

// A window taller than the plug-in is filled by it, not shown with a band of page ground below: the
// fraction of a pixel left by rounding the scaled height, or the rest of a window that its host keeps
// at a height of its own (one that never shrinks below the size it opened at). Not while the window
// is still following a request: the lower edge then moves with the window, as it always did.
function fillWindow() {
  const el = plugin();
  // Rounded up to the engine's layout unit (1/64 px), which it floors the zoomed length to.
  const h = el && !windowFollowing() ? Math.ceil((window.innerHeight / appliedScale) * 64) / 64 : 0;
  if (!el || h === filledTo) return;
  filledTo = h;
  el.style.minHeight = h > 0 ? h + "px" : "";
}

// The canvas sizes its bitmap to the scale; it subscribes, so the sizing depends on no drawing.
const scaleListeners = [];
/** Calls fn after the page's scale has changed: to fit the window, or to the user scale at a mode
    switch. */
export const onScaleChange = (fn) => scaleListeners.push(fn);

function setScale(s) {
  const changed = s !== appliedScale;
  appliedScale = s;
  root.style.setProperty("--uiscale", String(s));
  fillWindow();
  if (changed) for (const fn of scaleListeners) fn();
}

/** Remembers the design height h (rounded) measured at the applied scale, for `climbsBack`. One
    layout gives one height at one scale: a different height measured at a scale already tried
    means the page's content changed, and what was tried before no longer tells anything; a new
    window size or user scale starts afresh too. */
function rememberHeight(h) {
  const size = window.innerWidth + "x" + window.innerHeight + "@" + userScale;
  if (size !== triedIn || (triedScales.get(appliedScale) ?? h) !== h) {
    triedIn = size;
    triedScales.clear();
  }
  triedScales.set(appliedScale, h);
}

/** Whether fitting to s would only go back up to a scale the page has already left in this window,
    with nothing changed but its own zoom. At each zoom, text and lines snap to other device pixels,
    so the design height measured at one scale may round a pixel or two away from the one measured
    at the next, and each scale then asks for the other: a loop the dead band does not catch. The
    loop ends on its lower scale, where the plug-in fits the window whole. In one window every
    scale the fit gives comes from one formula, so a return meets it exactly. */
const climbsBack = (s) => s > appliedScale && triedScales.has(s);

export function applyFit() {
  // A web view not given its size yet (WebKitGTK's reads 1 x 1 until its window is first shown)
  // has nothing to fit: at the scale it would ask for, 1/640, borders and text no longer shrink
  // with the zoom, and every height measured there (the pinned upper row, the size asked of the
  // host) would come out many times too large.
  if (window.innerWidth <= 1 || window.innerHeight <= 1) return;
  const exact = designHeight();
  const h = Math.round(exact);
  if (h < 1) return;
  // A window of the size requestHostSize asked for (rounded to whole pixels) holds the full user
  // scale: its height divided by the rounded design height may fall a hair below it.
  const asked = window.innerWidth >= Math.round(DESIGN_W * userScale) && window.innerHeight >= Math.round(exact * userScale);
  const free = asked ? userScale : Math.min(userScale, window.innerWidth / DESIGN_W, window.innerHeight / h);
  let s = free;
  if (modeSwitching) {
    // The window is still catching up with the new height: keep the full scale until it has.
    if (free >= userScale - DEAD_BAND) modeSwitching = false;
    else s = userScale;
  }
  rememberHeight(h);
  // The full user scale is reached exactly, even from a hair below it; only other small changes
  // stay inside the dead band.
  if (s === appliedScale || (s !== userScale && Math.abs(s - appliedScale) < DEAD_BAND) || climbsBack(s)) {
    fillWindow();
    return;
  }
  setScale(s);
}

export function requestHostSize() {
  const h = designHeight();
  if (!(h >= 1)) return;
  asked = [Math.round(DESIGN_W * userScale), Math.round(h * userScale)];
  askedRecently = true;
  fillWindow();
  // A window that never takes the size is filled once its time is up.
  clearTimeout(followTimer);
  followTimer = setTimeout(() => {
    askedRecently = false;
    applyFit();
  }, FOLLOW_MS);
  callNative("setEditorSize", asked[0], asked[1]);
}

/** Starts a mode switch: full user scale at once, fitted again once the window followed or after
    half a second at the latest. */
export function beginModeSwitch() {
  setScale(userScale);
  modeSwitching = true;
  clearTimeout(switchTimer);
  switchTimer = setTimeout(() => {
    if (!modeSwitching) return;
    modeSwitching = false;
    applyFit();
  }, FOLLOW_MS);
}

export function heightsAreLocked() {
  return heightsLocked;
}

const round2 = (v) => Math.round(v * 100) / 100;

/** Pins the upper row and the canvas box to their pro-mode heights, once per page load, so that
    the canvas sits at the same place in both modes and easy mode is pro mode minus the bottom. */
export function captureUpperHeight() {
  if (heightsLocked) return;
  const body = document.body;
  const easy = body.classList.contains("mode-easy");
  if (easy) {
    body.classList.remove("mode-easy");
    body.classList.add("mode-pro");
  }
  const col = document.querySelector(".col-left");
  const canvas = document.querySelector(".vizcanvas");
  const colH = col ? designBox(col).height : 0;
  const canvasH = canvas ? designBox(canvas).height : 0;
  if (easy) {
    body.classList.remove("mode-pro");
    body.classList.add("mode-easy");
  }
  // A plug-in that is not laid out yet measures nothing; the next mode switch tries again.
  if (colH > 1) {
    root.style.setProperty("--upper-h", round2(colH) + "px");
    if (canvasH > 1) root.style.setProperty("--canv-flex", "0 0 " + round2(canvasH) + "px");
    heightsLocked = true;
  }
}

export function checkLowDpi() {
  document.body.classList.toggle("lowdpi", (window.devicePixelRatio || 1) < 1.5);
}

function watchPixelRatio() {
  if (!window.matchMedia) return;
  const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  const onChange = () => {
    query.removeEventListener("change", onChange);
    checkLowDpi();
    watchPixelRatio();
  };
  query.addEventListener("change", onChange);
}

/** Fits on every size change of the plug-in or the window, once now, and follows the pixel ratio. */
export function watchFit() {
  const el = plugin();
  if (el && typeof ResizeObserver === "function") new ResizeObserver(() => applyFit()).observe(el);
  window.addEventListener("resize", () => {
    applyFit();
    checkLowDpi();
  });
  applyFit();
  checkLowDpi();
  watchPixelRatio();
}
