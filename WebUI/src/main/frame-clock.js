// The looping decorations (the ring's and the glow's slow turns, the glow's breathing, the night
// scenes, the mascots' flight, hover and bob) move on about 15 times a second.
//
// Under software rendering the web view repaints, per frame, either the few rectangles that changed
// or, when they are many or cover a good part of the box around them, that whole box. A canvas frame
// with a star twinkling in the header and another on the stage therefore repaints nearly the whole
// window. So each kind of motion gets frames of its own: the glow and the ring (which lie over the
// canvas) move in the canvas's frames, and each night scene moves in a frame where nothing else does.
const AMBIENT_MS = 133;
// A canvas frame this close to the next glow step takes it: at 30 canvas frames a second every
// other one does, at the canvas's idle rate (a frame every 45 ms) about every other one too.
const EARLY_MS = 20;
// Without canvas frames for this long the glow and ring ask for frames of their own.
const ALONE_MS = AMBIENT_MS + 40;
// A scene's step waits at most this many frames for one the canvas does not draw.
const MAX_WAIT_FRAMES = 3;
const SCENE_MS = 200;

const overCanvas = new Set();
const scenes = new Map();  // scene name -> steps
let lastStep = 0;
let lastCanvasFrame = -Infinity;
let canvasPending = false;
let timer = null;

function stepOverCanvas(now) {
  lastStep = now;
  for (const fn of overCanvas) fn(now);
}

/** Called by the canvas when it asks for a frame. */
export function canvasFrameAsked() {
  canvasPending = true;
}

/** Called by the canvas in each of its frames: takes the glow's and ring's step when one is due. */
export function ambientFrame(now) {
  lastCanvasFrame = now;
  canvasPending = false;
  if (overCanvas.size && now - lastStep >= AMBIENT_MS - EARLY_MS) stepOverCanvas(now);
}

/** Whether the canvas draws in the animation frame of this time stamp (or has asked for the next one). */
export const sharesCanvasFrame = (now) => canvasPending || lastCanvasFrame === now;

// Redraws that follow the host (a parameter automated a hundred times a second, a preset load) join
// the canvas's frames; when none is coming they run at most every FOLLOW_MS, one frame in two.
const FOLLOW_MS = 30;
const following = new Set();
let followAsked = false;
let lastFollow = -Infinity;

function follow(now) {
  if (!sharesCanvasFrame(now) && now - lastFollow < FOLLOW_MS) { requestAnimationFrame(follow); return; }
  followAsked = false;
  lastFollow = now;
  const fns = [...following];
  following.clear();
  for (const fn of fns) fn();
}

/** Runs fn once in the next frame the canvas draws, or soon without one; asking again before then changes nothing. */
export function inSharedFrame(fn) {
  following.add(fn);
  if (followAsked) return;
  followAsked = true;
  requestAnimationFrame(follow);
}

// Runs fn in the next animation frame the canvas neither draws nor has asked for.
function inFrameOfItsOwn(fn, wait = 0) {
  requestAnimationFrame((now) => {
    if (sharesCanvasFrame(now) && wait < MAX_WAIT_FRAMES) inFrameOfItsOwn(fn, wait + 1);
    else fn(now);
  });
}

// The ticker visits, in turn, the glow and ring (only while the canvas does not run) and each scene,
// one per tick, so every kind of motion keeps its rate in frames of its own.
const TICK_MS = 33;
function jobs() {
  const list = [];
  if (overCanvas.size && performance.now() - lastCanvasFrame >= ALONE_MS)
    list.push({ key: "overCanvas", every: AMBIENT_MS, run: () => inFrameOfItsOwn(stepOverCanvas) });
  for (const [name, steps] of scenes)
    list.push({ key: name, every: SCENE_MS, run: () => inFrameOfItsOwn((now) => steps.forEach((fn) => fn(now))) });
  return list;
}
const lastRun = new Map();

function watch() {
  timer = null;
  if (document.visibilityState === "hidden") return;
  const list = jobs();
  if (!list.length && !overCanvas.size) return;
  timer = setTimeout(watch, TICK_MS);
  const t = performance.now();
  const due = list.filter((j) => t - (lastRun.get(j.key) ?? -Infinity) >= j.every - TICK_MS / 2)
                  .sort((a, b) => (lastRun.get(a.key) ?? -Infinity) - (lastRun.get(b.key) ?? -Infinity));
  if (!due.length) return;
  lastRun.set(due[0].key, t);
  due[0].run();
}

function ensureTicker() {
  if (ensureTicker.started) return;
  ensureTicker.started = true;
  document.addEventListener("visibilitychange", () => { if (timer === null) watch(); });
  watch();
}

/** Adds a step for motion drawn over the canvas (the glow, the ring); nothing runs while the window is hidden. */
export function onAmbientStep(fn) {
  overCanvas.add(fn);
  ensureTicker();
}

/** Adds a step for one night scene's motion, taken in frames where nothing else moves. */
export function onSceneStep(scene, fn) {
  if (!scenes.has(scene)) scenes.set(scene, new Set());
  scenes.get(scene).add(fn);
  ensureTicker();
}
