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
//
// All of it goes through one animation-frame request, the pump, which gives each frame either to the
// canvas or to one step of its own (a scene's, or the glow's while the canvas is stopped), however
// late the frames come: with a request per motion, steps asked apart and the canvas's drawing all
// land in one frame when frames come late. The shared redraws go in the canvas's frames, or in any
// frame at most every FOLLOW_MS. A step that finds its frame taken by the canvas waits for the next
// one, and has it even if the canvas asks again, the canvas drawing a frame later (never two): on a
// slow machine whose every frame the canvas wants, the scenes still move in every other frame; at a
// display's 60 Hz the canvas seldom asks for two frames in a row, and loses nothing.
const GLOW_MS = 133;
const SCENE_MS = 200;
// A canvas frame this close to the next glow step takes it.
const EARLY_MS = 20;
// Without canvas frames for this long the glow and ring step in frames of their own.
const ALONE_MS = GLOW_MS + 40;
// Steps of their own are asked at least this far apart, so that they seldom wait for each other.
const APART_MS = 33;
// Without canvas frames, what follows the host redraws at most this often (one display frame in two).
const FOLLOW_MS = 30;

const overCanvas = new Set();
const scenes = new Map();  // scene name -> its steps
const lastRun = new Map();  // job name -> when it last stepped ("glow" also in canvas frames)
let timer = null;
let ticking = false;

let pumpAsked = false;
let canvasFrame = null;  // the canvas's drawing, waiting for a frame
let canvasWaited = false;  // the canvas gave the last frame up to a step
let canvasDrew = false;  // the canvas drew since the pump last ran: that frame is the canvas's
let lastCanvasFrame = -Infinity;
const own = new Map();  // job name -> { run, waited }: steps waiting for a frame of their own, oldest first
const following = new Set();
let lastFollow = -Infinity;

function stepOverCanvas(now) {
  lastRun.set("glow", now);
  for (const fn of overCanvas) fn(now);
}

// Everything moves through the pump: one motion that throws is reported, and stops neither the
// others in its frame nor the pump.
function runGuarded(fn, now) {
  try {
    fn(now);
  } catch (e) {
    queueMicrotask(() => { throw e; });
  }
}

function pump(now) {
  pumpAsked = false;
  const first = own.values().next().value;
  // The canvas draws unless a step has waited through one of its frames and it did not wait itself.
  const canvasTurn = canvasFrame && !(first?.waited && !canvasWaited);
  canvasWaited = Boolean(canvasFrame) && !canvasTurn;
  if (canvasTurn) {
    const draw = canvasFrame;
    canvasFrame = null;
    runGuarded(draw, now);
  }
  if (following.size && (canvasDrew || now - lastFollow >= FOLLOW_MS)) {
    lastFollow = now;
    const fns = [...following];
    following.clear();
    for (const fn of fns) runGuarded(fn, now);
  }
  // Last, so that it knows whether anything before it in this frame drew the canvas.
  if (canvasDrew) for (const step of own.values()) step.waited = true;
  else if (first) {
    own.delete(first.name);
    runGuarded(first.run, now);
  }
  canvasDrew = false;
  if (canvasFrame || own.size || following.size) askPump();
}

function askPump() {
  if (pumpAsked) return;
  pumpAsked = true;
  requestAnimationFrame(pump);
}

/** Runs the canvas's drawing (with the frame's time) in the next frame the canvas is given. */
export function inCanvasFrame(draw) {
  canvasFrame = draw;
  askPump();
}

/** Called by the canvas whenever it draws, in a frame or not: takes the glow's and ring's step when
    one is due or waiting for a frame of its own (they lie over the canvas). */
export function ambientFrame(now) {
  canvasDrew = true;
  lastCanvasFrame = now;
  const glowWaits = own.delete("glow");
  if (overCanvas.size && (glowWaits || now - (lastRun.get("glow") ?? -Infinity) >= GLOW_MS - EARLY_MS)) stepOverCanvas(now);
}

/** Runs fn (with the frame's time) once in the next frame the canvas draws, or soon without one;
    asking again before then changes nothing. */
export function inSharedFrame(fn) {
  following.add(fn);
  askPump();
}

/** A redraw function for changes that come from the host or the "viz" event: however often it is
    called, fn runs once, in the next frame shared with the canvas. */
export function coalesced(fn) {
  const run = () => fn();
  return () => inSharedFrame(run);
}

// Queues a step for a frame the canvas does not draw; one already waiting is not asked twice.
function inFrameOfItsOwn(name, run) {
  if (own.has(name)) return;
  own.set(name, { name, run, waited: false });
  askPump();
}

function jobs(t) {
  const list = [...scenes].map(([name, steps]) => ({ name, every: SCENE_MS, run: (now) => steps.forEach((fn) => fn(now)) }));
  if (overCanvas.size && t - lastCanvasFrame >= ALONE_MS) list.push({ name: "glow", every: GLOW_MS, run: stepOverCanvas });
  return list;
}

// Asks for the most overdue step not already waiting for its frame, and sleeps until the next is due.
function tick() {
  timer = null;
  if (document.visibilityState === "hidden") return;
  const t = performance.now();
  const dueAt = (job) => (lastRun.get(job.name) ?? -Infinity) + job.every;
  const list = jobs(t).sort((a, b) => dueAt(a) - dueAt(b));
  const next = list.find((job) => !own.has(job.name));
  if (next && dueAt(next) <= t + APART_MS / 2) {
    lastRun.set(next.name, t);
    inFrameOfItsOwn(next.name, next.run);
  }
  // The glow's own steps start when the canvas stops, which the ticker notices within a glow step.
  const sleep = Math.min(GLOW_MS, ...list.map((job) => dueAt(job) - t));
  timer = setTimeout(tick, Math.max(APART_MS, sleep));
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
