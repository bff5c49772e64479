// Which frame each motion is drawn in.
//
// Under software rendering every frame the web view renders costs a few milliseconds whatever it
// holds, plus a repaint of either the few rectangles that changed or, when they are many or cover a
// good part of the box around them, of that whole box. A canvas frame with a star twinkling in the
// header and another on the stage repaints nearly the whole window. So:
// - the glow and the ring (which lie over the canvas) and everything that follows the host's
//   parameters or the "viz" event (controls, rings, meters, mascot) draw in the canvas's frames;
// - the night scenes (stars, fireflies, the mascots' flight, hover and bob) step in frames of their
//   own, one scene per frame, so a frame repaints one corner of the window.
// The loops move so little per step (a pixel, a few percent of opacity, a degree of the glow's turn)
// that these rates show the same motion as drawing them on every display frame.
const GLOW_MS = 133;
const SCENE_MS = 200;
// A canvas frame this close to the next glow step takes it.
const EARLY_MS = 20;
// Without canvas frames for this long the glow and ring step in frames of their own.
const ALONE_MS = GLOW_MS + 40;
// Two steps of their own are at least this far apart, so that they never share a frame.
const APART_MS = 33;
// A scene's step waits at most this many frames for one the canvas does not draw.
const MAX_WAIT_FRAMES = 3;
// Without canvas frames, what follows the host redraws at most this often (one display frame in two).
const FOLLOW_MS = 30;

const overCanvas = new Set();
const scenes = new Map();  // scene name -> its steps
const lastRun = new Map();  // job name -> when it last stepped ("glow" also in canvas frames)
let lastCanvasFrame = -Infinity;
let canvasPending = false;
let timer = null;
let ticking = false;

function stepOverCanvas(now) {
  lastRun.set("glow", now);
  for (const fn of overCanvas) fn(now);
}

/** Called by the canvas when it asks for a frame, and with false when that frame draws nothing. */
export function canvasFrameAsked(asked = true) {
  canvasPending = asked;
}

/** Called by the canvas in each of its frames: takes the glow's and ring's step when one is due. */
export function ambientFrame(now) {
  lastCanvasFrame = now;
  canvasPending = false;
  if (overCanvas.size && now - (lastRun.get("glow") ?? -Infinity) >= GLOW_MS - EARLY_MS) stepOverCanvas(now);
}

// Whether the canvas draws in the animation frame of this time stamp (or has asked for the next one).
const sharesCanvasFrame = (now) => canvasPending || lastCanvasFrame === now;

const following = new Set();
let followAsked = false;
let lastFollow = -Infinity;

function follow(now) {
  if (!sharesCanvasFrame(now) && now - lastFollow < FOLLOW_MS) { requestAnimationFrame(follow); return; }
  followAsked = false;
  lastFollow = now;
  const fns = [...following];
  following.clear();
  for (const fn of fns) fn(now);
}

/** Runs fn (with the frame's time) once in the next frame the canvas draws, or soon without one;
    asking again before then changes nothing. */
export function inSharedFrame(fn) {
  following.add(fn);
  if (followAsked) return;
  followAsked = true;
  requestAnimationFrame(follow);
}

/** A redraw function for changes that come from the host or the "viz" event: however often it is
    called, fn runs once, in the next frame shared with the canvas. */
export function coalesced(fn) {
  const run = () => fn();
  return () => inSharedFrame(run);
}

// Runs fn in the next animation frame the canvas neither draws nor has asked for.
function inFrameOfItsOwn(fn, wait = 0) {
  requestAnimationFrame((now) => {
    if (sharesCanvasFrame(now) && wait < MAX_WAIT_FRAMES) inFrameOfItsOwn(fn, wait + 1);
    else fn(now);
  });
}

function jobs(t) {
  const list = [...scenes].map(([name, steps]) => ({ name, every: SCENE_MS, run: (now) => steps.forEach((fn) => fn(now)) }));
  if (overCanvas.size && t - lastCanvasFrame >= ALONE_MS) list.push({ name: "glow", every: GLOW_MS, run: stepOverCanvas });
  return list;
}

// Takes the most overdue step (one per tick, in a frame of its own) and sleeps until the next is due.
function tick() {
  timer = null;
  if (document.visibilityState === "hidden") return;
  const t = performance.now();
  const dueAt = (job) => (lastRun.get(job.name) ?? -Infinity) + job.every;
  const list = jobs(t).sort((a, b) => dueAt(a) - dueAt(b));
  if (list.length && dueAt(list[0]) <= t + APART_MS / 2) {
    lastRun.set(list[0].name, t);
    inFrameOfItsOwn(list[0].run);
  }
  // The glow's own steps start when the canvas stops, which the ticker notices within a glow step.
  const next = Math.min(GLOW_MS, ...list.map((job) => dueAt(job) - t));
  timer = setTimeout(tick, Math.max(APART_MS, next));
}

function startTicker() {
  if (ticking) return;
  ticking = true;
  document.addEventListener("visibilitychange", () => { if (timer === null) tick(); });
  tick();
}

/** Adds a step for motion drawn over the canvas (the glow, the ring); nothing runs while the window is hidden. */
export function onAmbientStep(fn) {
  overCanvas.add(fn);
  startTicker();
}

/** Adds a step for one night scene's motion, taken in frames where nothing else moves. */
export function onSceneStep(scene, fn) {
  if (!scenes.has(scene)) scenes.set(scene, new Set());
  scenes.get(scene).add(fn);
  startTicker();
}
