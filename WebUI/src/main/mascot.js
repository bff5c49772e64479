// Zurezid, the page's mascot: its body follows the sound, its mood the audio, and it explodes
// when feedback is pushed hard or the dice rolls a new patch.
import { mbuzz, mbuzzSide, mpuff, mdust, mascotPalette, spriteSvg } from "./mascot-sprites.js";
import { read, onRelays, coalesced } from "./moddisplay-relays.js";
import { effNorm, ringSpans } from "./moddisplay.js";
import { activity, reducedMotion, VIZ, onViz } from "./viz-state.js";
import { buildEasyPanels } from "./moddisplay-stage.js";
import { fillHabitat } from "./mascot-scene.js";

const FLIGHT_MS = 14000;
const FB_BOOM = 0.8;
const FB_BOOM_GAP_MS = 1200;

const DEFAULTS = { cutoff: 0.47, width: 0.5, resonance: 0.3, amount: 0.3, fbAmount: 0 };
const SOUND_IDS = Object.keys(DEFAULTS);
const SUFFIXES = ["Cutoff", "Width", "Reso", "Amount", "FbAmount"];

const m = {
  mood: null, boom: null, orient: "front", greetUntil: 0, blink: false,
  lastFb: 0, lastFbBoom: -Infinity, boomTimers: [], palette: null, cache: new Map(),
  mounts: [], shown: new Map(), flightStart: 0, onRetint: null, explosions: 0,
};

const value = (id) => (read.has(id) ? effNorm(id) : DEFAULTS[id]);
export const q = (v, n) => Math.min(n - 1, Math.max(0, Math.round(v * (n - 1))));

export function mFeatures(now = performance.now()) {
  return {
    size: q(value("cutoff"), 3), width: q(value("width"), 3), sting: q(value("resonance"), 3),
    arms: now < m.greetUntil ? 2 : q(value("amount"), 3), wing: q(value("fbAmount"), 5),
    eye: m.mood === "panik" ? "wide" : m.mood === "wut" ? "angry" : "normal", blink: m.blink,
  };
}

export function moodFor(act, amount, feedback, resonance) {
  if (act > 0.82 && amount > 0.55) return "panik";
  if (amount > 0.55 && (feedback > 0.6 || resonance > 0.6)) return "wut";
  if (act > 0.5) return "party";
  return null;
}

export function mEvalMood() {
  m.mood = moodFor(activity(), value("amount"), value("fbAmount"), value("resonance"));
}

export function mSprite(kind, f) {
  if (!m.palette) setMascotPalette(["#a98fd6", "#bcd68f"], "dark");
  const key = kind + JSON.stringify(f || {});
  if (!m.cache.has(key)) {
    const g = kind === "puff" ? mpuff() : kind === "dust" ? mdust() : kind === "side" ? mbuzzSide(f) : mbuzz(f);
    // As an image, the painted sprite is rasterised once; moving it then only moves a bitmap
    // (a vector image of a few hundred squares would be drawn again on every animation frame).
    const svg = spriteSvg(g, m.palette);
    m.cache.set(key, `<img class="msprite" alt="" draggable="false" src="data:image/svg+xml,${encodeURIComponent(svg)}">`);
  }
  return m.cache.get(key);
}

export function mascotPicture() {
  const kind = m.boom === "puff" ? "puff" : m.boom === "fall" ? "dust" : m.orient;
  const cls = "inner" + (m.boom === "puff" ? " m-boom" : m.boom === "fall" ? " m-fall" : m.boom === "pop" ? " m-pop"
    : m.mood === "party" ? " m-party" : m.mood === "panik" ? " m-shake" : "");
  return { kind, cls, html: mSprite(kind, kind === "puff" || kind === "dust" ? null : mFeatures()) };
}

export function mshow() {
  const pic = mascotPicture();
  for (const el of m.mounts) {
    try {
      const last = m.shown.get(el);
      if (last && last.html === pic.html && last.cls === pic.cls) continue;
      if (!last || last.html !== pic.html) el.innerHTML = pic.html;
      el.className = pic.cls;
      m.shown.set(el, pic);
    } catch (e) {
      console.error(e);
    }
  }
}

export function mExplode() {
  if (reducedMotion()) return;
  m.boomTimers.forEach(clearTimeout);
  ++m.explosions;
  const step = (phase) => { m.boom = phase; mshow(); };
  step("puff");
  m.boomTimers = [setTimeout(() => step("fall"), 320), setTimeout(() => step("pop"), 1500), setTimeout(() => step(null), 1800)];
}

// A feedback explosion needs the effective feedback to cross 0.8 upwards, and not twice within 1.2 s.
export function mFbChanged(now = performance.now()) {
  const fb = value("fbAmount");
  if (fb > FB_BOOM && m.lastFb <= FB_BOOM && now - m.lastFbBoom >= FB_BOOM_GAP_MS) {
    m.lastFbBoom = now;
    mExplode();
  }
  m.lastFb = fb;
}

export function setMascotPalette(stops, theme) {
  m.palette = mascotPalette(stops, theme);
  m.cache.clear();
  m.shown.clear();
  if (m.mounts.length) mshow();
  m.onRetint?.();
}

// The settings overlay and the tour redraw their copies when the palette changes.
export const onMascotRetint = (fn) => { m.onRetint = fn; };
export const mascotState = () => ({ mood: m.mood, boom: m.boom, orient: m.orient, features: mFeatures(),
                                    explosions: m.explosions, palette: { ...m.palette } });

function greet() {
  if (reducedMotion()) return;
  m.greetUntil = performance.now() + 1100;
  mshow();
  setTimeout(mshow, 1150);
}

// The header flight is a CSS loop; the sprite turns sideways while the mosquito flies across.
function orientation() {
  if (m.boom) return;
  let o = "front";
  if (!document.body.classList.contains("mode-easy")) {
    const phase = ((performance.now() - m.flightStart) % FLIGHT_MS) / FLIGHT_MS;
    if ((phase >= 0.43 && phase <= 0.53) || phase >= 0.91) o = "side";
  }
  if (o !== m.orient) { m.orient = o; mshow(); }
}

export function setupMascot() {
  fillHabitat();
  buildEasyPanels();
  // Read-only view of the derived display state, for the page tests.
  window.__korvaLiving = { ringSpans, effNorm, mascot: mascotState, viz: VIZ };
  m.mounts = ["skInner", "skInnerBig"].map((id) => document.getElementById(id)).filter(Boolean);
  const fly = document.getElementById("zurezid");
  m.flightStart = performance.now();
  fly?.addEventListener("animationiteration", () => { m.flightStart = performance.now(); });
  m.lastFb = value("fbAmount");
  mEvalMood();
  mshow();
  const ids = [...SOUND_IDS, "macro1", "macro2", "macro3", "macro1Pol", "macro2Pol", "macro3Pol",
               ...[1, 2, 3].flatMap((n) => SUFFIXES.map((s) => "macro" + n + "To" + s))];
  // A host automating these moves them many times a frame: the feedback crossing is checked at
  // each change, the mood and the picture once per frame.
  const redraw = coalesced(() => { mEvalMood(); mshow(); });
  onRelays(ids, () => { mFbChanged(); redraw(); });
  onViz(mascotOnViz);
  setInterval(() => {
    m.blink = true; mshow();
    setTimeout(() => { m.blink = false; mshow(); }, 150);
  }, 4300);
  if (!reducedMotion()) setInterval(orientation, 120);
  setTimeout(greet, 600);
  window.addEventListener("korva:diceroll", mExplode);
  document.addEventListener("visibilitychange", () => { if (document.visibilityState === "visible") greet(); });
}

// Each "viz" event re-evaluates and redraws.
export function mascotOnViz() {
  mEvalMood();
  mshow();
}
