// The looping decorations (the ring's and the glow's slow turns, the glow's breathing, the night
// scenes, the mascots' flight, hover and bob) move on about 15 times a second. Under software
// rendering every frame the web view renders costs a paint and a copy of the window whatever it
// holds, so they move in the frames the canvas draws anyway; only while the canvas does not run
// (display off, reduced motion) do they ask for frames of their own.
const AMBIENT_MS = 66;
// A canvas frame this close to the next step takes it: at 30 canvas frames a second every other
// one does, at the canvas's idle rate (a frame every 45 ms) about every other one too.
const EARLY_MS = 20;
// Without canvas frames for this long the ticker asks for its own.
const ALONE_MS = AMBIENT_MS + 40;

const steps = new Set();
let lastStep = 0;
let lastCanvasFrame = -Infinity;
let timer = null;

function step(now) {
  lastStep = now;
  for (const fn of steps) fn(now);
}

/** Called by the canvas in each of its frames: takes the ambient step when one is due. */
export function ambientFrame(now) {
  lastCanvasFrame = now;
  if (steps.size && now - lastStep >= AMBIENT_MS - EARLY_MS) step(now);
}

function watch() {
  timer = null;
  if (document.visibilityState === "hidden") return;
  timer = setTimeout(watch, AMBIENT_MS);
  if (performance.now() - lastCanvasFrame >= ALONE_MS) requestAnimationFrame(step);
}

/** Adds a step (called with the frame's time) to the ambient motion. Nothing runs while the window is hidden. */
export function onAmbientStep(fn) {
  steps.add(fn);
  if (steps.size === 1) {
    document.addEventListener("visibilitychange", () => { if (timer === null) watch(); });
    watch();
  }
}
