// The looping decorations (stars, fireflies, the mascots' flight, hover and bob, the map's pulse) move a
// pixel or a few percent of opacity per second. Run by the style sheet they would be repainted on every
// display frame; here they are paused and moved on by the ticker of frame-clock.js (five times a second), each
// from its own place in its loop, so their keyframes, durations and staggering stay the style sheet's.
// The header's scene and everything else step in different frames (frame-clock.js), so a frame repaints
// one corner of the window and not the box spanning both.
import { onSceneStep } from "./frame-clock.js";

const STEPPED = new Set(["twinkle", "drift", "hover", "bob", "flight", "tmbob", "mapPulse"]);

const sceneOf = (a) => (a.effect?.target?.closest?.("#habitat") ? "header" : "rest");

export function stepLoops(now, scene) {
  if (typeof document.getAnimations !== "function") return;
  for (const a of document.getAnimations()) {
    if (!STEPPED.has(a.animationName)) continue;
    if ((a.__loopScene ??= sceneOf(a)) !== scene) continue;
    if (a.playState === "running") {
      a.__loopOrigin = now - (Number(a.currentTime) || 0);
      a.pause();
    }
    if (a.playState === "paused" && a.__loopOrigin !== undefined) a.currentTime = now - a.__loopOrigin;
  }
}

export function startLoops() {
  for (const scene of ["header", "rest"]) onSceneStep(scene, (now) => stepLoops(now, scene));
}
