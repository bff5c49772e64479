// The bullseye canvas: stacked ellipses shaped by filter, noise and width, sparks for audio
// activity and bolts for the granular echo, fed by the "viz" event and the parameters.
import { read } from "./moddisplay-relays.js";
import { effNorm as effNormOf } from "./moddisplay-map.js";
import { lfoWaveVal } from "./controls-choices.js";
import { VIZ, onViz, takeHit, reducedMotion } from "./viz-state.js";
import { ambientFrame, inCanvasFrame } from "./frame-clock.js";
import { onScaleChange } from "./shellSizing.js";
import { windowBox } from "./boxUnits.js";

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

export const MAXP = 200;
export const GMAX = 72;
export const MAXBOLT = 18;
const FRAME_CAP = 0.05;
// The canvas is redrawn on the animation frame after each "viz" event (the editor sends 30 a second), not
// on every frame of the display: under software rendering every canvas frame costs a full raster of the
// drawing and a repaint of the window around it. Without events it still moves, every IDLE_MS.
const IDLE_MS = 66;
// The pulse decays per 60 Hz frame's worth of time, so it fades equally fast at any drawing rate.
const POP_FRAME_S = 1 / 60;

const state = {
  canvas: null, ctx: null, on: true, running: false, queued: false, last: 0, clock1: 0, clock2: 0,
  grains: [], bolts: [], spawn: 0, colors: null, accentRgb: [169, 143, 214], flash: 255, still: null,
};

const cssVar = (name) => getComputedStyle(document.body).getPropertyValue(name).trim();

function parseRgb(text) {
  const probe = document.createElement("span");
  probe.style.color = text;
  document.body.appendChild(probe);
  const m = getComputedStyle(probe).color.match(/[\d.]+/g) || [0, 0, 0];
  probe.remove();
  return m.slice(0, 3).map(Number);
}

export function refreshVizColors() {
  state.colors = {
    grid: cssVar("--viz-grid") || "rgba(28,32,38,.38)",
    ring: cssVar("--viz-ring") || "#262b32",
    grain: parseRgb(cssVar("--viz-grain") || "#d2d8dc"),
    neg: cssVar("--accent-neg") || "#bcd68f",
  };
  state.flash = document.body.classList.contains("white") ? 26 : 255;
  if (state.canvas && !state.running) drawOnce();
}

// The canvas takes the applied accent as "r,g,b".
export function setVizAccent(rgbText) {
  state.accentRgb = rgbText.split(",").map(Number);
  state.colors && (state.colors.neg = cssVar("--accent-neg") || state.colors.neg);
}

const layoutWidth = () => state.canvas.clientWidth || 320;

/** Fits the canvas's backing store to the device pixels it covers, after a scale change. */
export function refitCanvas() {
  const c = state.canvas;
  if (!c) return;
  const side = Math.max(1, Math.round(windowBox(c).width * (window.devicePixelRatio || 1)));
  if (c.width !== side) { c.width = side; c.height = side; }
  const k = c.width / layoutWidth();
  state.ctx.setTransform(k, 0, 0, k, 0, 0);
  if (!state.running) drawOnce();
}

function inputs() {
  const has = read.has;
  const eff = (id, d) => (has(id) ? effNormOf(read, id) : d);
  return {
    cut: eff("cutoff", 0.47), reso: eff("resonance", 0.3), amt: eff("amount", 0.3), wid: eff("width", 0.5),
    type: read.choice("filterType", 1), noise: read.choice("noiseType", 0),
    lfos: [["lfoDepth", "lfoToAmount", "lfoWave", "lfoRateHz"], ["lfo2Depth", "lfo2ToAmount", "lfo2Wave", "lfo2RateHz"]]
      .map(([d, r, w, rate]) => ({ depth: read.norm(d, 1), route: read.value(r, 0), wave: read.choice(w, 0),
                                   rate: read.norm(rate, 0.2) })),
    grOn: read.on("grEnable", false), grMix: read.norm("grMix", 0), grFb: read.norm("grFeedback", 0),
    bands: { low: VIZ.low, mid: VIZ.mid, high: VIZ.high },
  };
}

// With reduced motion the canvas shows one still frame, taken when the display starts, and keeps it
// (a resize or a theme change draws the same frame again) until the display is switched off and on.
function stillInputs() {
  if (!state.still) state.still = { inp: inputs(), pop: VIZ.pop, clock1: state.clock1, clock2: state.clock2 };
  return state.still;
}

function lensPoint(x, y, size, well) {
  const cx = size / 2, ox = x - cx, oy = y - cx;
  const d = Math.hypot(ox, oy) / (size / 2);
  const k = 1 - well * 0.5 * Math.exp(-2.2 * d * d);
  return [cx + ox * k, cx + oy * k];
}

function drawGrid(ctx, size, reso) {
  const well = 0.14 + 0.28 * reso;
  ctx.strokeStyle = state.colors.grid;
  ctx.lineWidth = 1;
  for (let axis = 0; axis < 2; ++axis)
    for (let i = 0; i <= 8; ++i) {
      ctx.beginPath();
      for (let j = 0; j <= 8; ++j) {
        const a = (i / 8) * size, b = (j / 8) * size;
        const [x, y] = lensPoint(axis ? a : b, axis ? b : a, size, well);
        j ? ctx.lineTo(x, y) : ctx.moveTo(x, y);
      }
      ctx.stroke();
    }
}

export function filterWeight(type, lat) {
  if (type === 1) return Math.exp(-(lat * lat) / 0.12);
  if (type === 0) return clamp(0.25 + Math.abs(lat), 0, 1);
  return clamp(0.25 + (0.5 - lat), 0, 1);
}

function drawEllipses(ctx, g, inp, popScale) {
  const { low, mid, high } = inp.bands;
  const [r, gg, b] = state.colors.grain;
  ctx.save();
  ctx.translate(g.size / 2, g.size / 2);
  ctx.scale(popScale, popScale);
  ctx.lineWidth = 1;
  for (let k = 0; k < g.lines; ++k) {
    const lat = -1 + (2 * k) / (g.lines - 1);
    const ring = Math.sqrt(Math.max(0, 1 - lat * lat));
    const cy = lat * g.baseR * g.ySquish;
    const jitter = g.jitterAmp * Math.sin(5 * lat * g.noiseFreq + g.clock1);
    const rx = Math.min(g.fit, Math.max(0.5, g.baseR * ring * g.xStretch + jitter));
    const ry = Math.min(g.fit, Math.max(0.5, 0.32 * g.baseR * ring + 0.3 * g.jitterAmp * Math.cos(5 * lat + 0.7 * g.clock1)));
    const w = filterWeight(inp.type, lat);
    const band = low * Math.exp(-(lat * lat) / 0.18) + mid * Math.exp(-((Math.abs(lat) - 0.5) ** 2) / 0.08)
      + high * Math.exp(-((Math.abs(lat) - 1) ** 2) / 0.12);
    const alpha = clamp((0.1 + 0.45 * w) * (0.55 + 0.45 * inp.reso) + 0.55 * band, 0, 0.95);
    ctx.strokeStyle = `rgba(${r},${gg},${b},${alpha})`;
    ctx.beginPath();
    ctx.ellipse(0, cy, rx, ry, g.rot + lat * g.twist, 0, Math.PI * 2);
    ctx.stroke();
  }
  ctx.restore();
}

function spawnBolt(size) {
  const life = 0.4 + 0.5 * Math.random();
  const c = size / 2, a = Math.random() * Math.PI * 2, len = size * (0.12 + 0.2 * Math.random());
  const lines = [];
  const grow = (x, y, ang, length, gen) => {
    const pts = [[x, y]];
    const steps = 6;
    for (let s = 1; s <= steps; ++s) {
      ang += (Math.random() - 0.5) * 0.9;
      x += Math.cos(ang) * (length / steps);
      y += Math.sin(ang) * (length / steps);
      pts.push([x, y]);
      if (gen < 2 && lines.length < 5 && Math.random() < 0.18) grow(x, y, ang + (Math.random() - 0.5) * 1.6, length * 0.5, gen + 1);
    }
    lines.push({ pts, gen });
  };
  const r0 = size * 0.08 * Math.random();
  grow(c + Math.cos(a) * r0, c + Math.sin(a) * r0, a, len, 0);
  state.bolts.push({ lines, life, full: life });
}

function drawBolts(ctx, dt, mix) {
  ctx.save();
  ctx.lineWidth = 0.6;
  ctx.lineJoin = "miter";
  ctx.lineCap = "round";
  ctx.strokeStyle = state.colors.neg;
  for (let i = state.bolts.length - 1; i >= 0; --i) {
    const bolt = state.bolts[i];
    bolt.life -= dt;
    if (bolt.life <= 0) { state.bolts.splice(i, 1); continue; }
    const t = 1 - bolt.life / bolt.full;
    const fade = t < 0.35 ? 1 : 1 - (t - 0.35) / 0.65;
    const alpha = clamp(0.85 * mix * fade, 0, 0.9);
    if (alpha <= 0.003) continue;
    ctx.globalAlpha = alpha;
    for (const line of bolt.lines) {
      const n = Math.max(2, Math.ceil(line.pts.length * Math.min(1, t / 0.35)));
      ctx.beginPath();
      line.pts.slice(0, n).forEach(([x, y], j) => (j ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      ctx.stroke();
    }
  }
  ctx.restore();
}

function accentToward(bright) {
  const k = Math.max(0, bright - 1) * 0.6;
  return state.accentRgb.map((c) => Math.round(c + (state.flash - c) * Math.min(1, k)));
}

function drawSparks(ctx, g, dt, amount, popScale, still) {
  const c = g.size / 2;
  if (still) {
    if (amount <= 0.01) return;
    const n = Math.round(GMAX * amount);
    for (let i = 0; i < n; ++i) {
      const a = i * 2.39963, rad = g.baseR * (0.2 + (0.8 * (i + 1)) / n) * popScale;
      const bright = 0.55 + (0.8 * (i % 7)) / 7;
      const [r, gg, b] = accentToward(bright);
      ctx.fillStyle = `rgba(${r},${gg},${b},${clamp((0.12 + 0.4 * amount) * bright, 0, 0.9)})`;
      ctx.beginPath();
      ctx.arc(c + Math.cos(a) * rad * g.xStretch, c + Math.sin(a) * rad * g.ySquish, 1.2, 0, Math.PI * 2);
      ctx.fill();
    }
    return;
  }
  const wanted = Math.round(GMAX * amount);
  let main = state.grains.reduce((n, p) => n + (p.frag ? 0 : 1), 0);
  while (main < wanted && state.grains.length < MAXP) {
    const a = Math.random() * Math.PI * 2, rad = (0.2 + 0.8 * Math.random()) * g.baseR * popScale;
    const life = 0.35 + 0.6 * Math.random();
    state.grains.push({ x: c + Math.cos(a) * rad * g.xStretch, y: c + Math.sin(a) * rad * g.ySquish, vx: 0, vy: 0,
                        size: 1 + 0.6 * Math.random(), bright: 0.55 + 0.8 * Math.random(), life, full: life, frag: false });
    ++main;
  }
  const grains = state.grains;
  let w = 0;
  for (let i = 0; i < grains.length; ++i) {
    const p = grains[i];
    p.life -= dt;
    if (p.life <= 0) {
      if (!p.frag) {
        const n = 2 + Math.floor(3 * Math.random());
        for (let f = 0; f < n && grains.length < MAXP; ++f) {
          const a = Math.random() * Math.PI * 2, v = 18 + 34 * Math.random(), life = 0.12 + 0.18 * Math.random();
          grains.push({ x: p.x, y: p.y, vx: Math.cos(a) * v, vy: Math.sin(a) * v, size: 0.4 + 0.4 * Math.random(),
                        bright: 0.4 + 0.5 * Math.random(), life, full: life, frag: true });
        }
      }
      continue;
    }
    grains[w++] = p;
    const t = 1 - p.life / p.full, env = Math.sin(Math.PI * t), flicker = p.frag ? 1 : 0.6 + 0.4 * Math.random();
    const [r, gg, b] = accentToward(p.bright);
    ctx.fillStyle = `rgba(${r},${gg},${b},${clamp((0.12 + 0.5 * amount) * p.bright * env * flicker, 0, 0.95)})`;
    if (p.frag) {
      p.x += p.vx * dt; p.y += p.vy * dt;
      const s = p.size * (0.7 + 0.6 * env);
      ctx.fillRect(p.x - s / 2, p.y - s / 2, s, s);
    } else {
      ctx.beginPath();
      ctx.arc(p.x, p.y, p.size * (0.9 + 0.3 * env), 0, Math.PI * 2);
      ctx.fill();
    }
  }
  grains.length = w;
}

function draw(now) {
  if (!state.on || !state.ctx || !state.colors) { state.running = false; return; }
  const still = reducedMotion() ? stillInputs() : null;
  const elapsed = state.last ? Math.max(0, (now - state.last) / 1000) : 0;
  const dt = still ? 0 : Math.min(FRAME_CAP, elapsed);
  state.last = now;
  const inp = still ? still.inp : inputs();
  const [l1, l2] = inp.lfos;
  if (!still) {
    state.clock1 += dt * (0.05 + 0.9 * l1.rate);
    state.clock2 += dt * (0.05 + 0.9 * l2.rate);
    // A hit that came since the last frame shows at its height less one step.
    VIZ.pop *= 0.86 ** (takeHit() ? 1 : Math.max(1, Math.round(elapsed / POP_FRAME_S)));
    if (VIZ.pop < 0.002) VIZ.pop = 0;
  }
  const [clock1, clock2, pop] = still ? [still.clock1, still.clock2, still.pop] : [state.clock1, state.clock2, VIZ.pop];
  const lfo = lfoWaveVal(l1.wave, clock1);
  const modAmt = clamp(inp.amt + l1.route * l1.depth * lfo + l2.route * l2.depth * lfoWaveVal(l2.wave, clock2), 0, 1);
  const popScale = 1 + 0.14 * pop;

  const ctx = state.ctx, size = layoutWidth();
  ctx.clearRect(0, 0, size, size);
  drawGrid(ctx, size, inp.reso);
  const fit = 0.4 * size, wid = inp.wid, xStretch = 1 + 0.45 * wid;
  const baseR = (fit * (0.5 + 0.5 * inp.cut)) / xStretch;
  const g = {
    size, fit, xStretch, baseR, ySquish: 0.58 - 0.24 * wid, lines: 8 + Math.round(16 * inp.reso),
    twist: (0.2 + inp.reso) * (0.5 + 0.5 * inp.cut), rot: 0.22 * clock1, clock1, noiseFreq: 1.2 + 1.6 * inp.noise,
    jitterAmp: baseR * (0.07 * modAmt + 0.1 * inp.bands.high),
  };
  drawEllipses(ctx, g, inp, popScale);

  if (!still && inp.grOn && inp.grMix > 0.01) {
    const rate = (0.5 + 6 * inp.grFb) * (0.5 + 0.9 * 0.5 * (1 + lfo));
    state.spawn = Number.isFinite(state.spawn) ? Math.min(3, state.spawn + rate * dt) : 0;
    while (state.spawn >= 1 && state.bolts.length < MAXBOLT) { state.spawn -= 1; spawnBolt(size); }
  }
  drawBolts(ctx, dt, inp.grMix);
  const amount = clamp(Math.max(modAmt, 0.9 * inp.bands.high) + 0.9 * pop, 0, 1);
  drawSparks(ctx, g, dt, amount, popScale, still);

  ctx.strokeStyle = state.colors.ring;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.arc(size / 2, size / 2, 0.46 * size, 0, Math.PI * 2);
  ctx.stroke();
  VIZ.frame = { lines: g.lines, popScale, grains: state.grains.length, bolts: state.bolts.length };
  ambientFrame(now);

  if (state.running && !still) setTimeout(() => { if (performance.now() - state.last >= IDLE_MS - 5) schedule(); }, IDLE_MS);
  else state.running = false;
}

// One frame at most per animation frame, however many events and timers ask for it; frame-clock.js
// decides which frame (one no night scene steps in).
function schedule() {
  if (state.queued || !state.running) return;
  state.queued = true;
  inCanvasFrame((now) => { state.queued = false; draw(now); });
}

function drawOnce() {
  if (state.running) return;
  state.last = 0;
  draw(performance.now());
}

function start() {
  if (state.running || !state.on) return;
  state.last = 0;
  if (reducedMotion()) { drawOnce(); return; }
  state.running = true;
  schedule();
}

// The VISUALIZER switch's effect on the canvas (the settings overlay stores the choice).
export function switchViz(on) {
  state.on = on !== false;
  const box = state.canvas?.closest(".vizcanvas");
  box?.classList.toggle("viz-off", !state.on);
  document.querySelectorAll("#vizSeg [data-v]").forEach((c) => c.classList.toggle("on", (c.dataset.v === "true") === state.on));
  state.still = null;
  if (state.on) start();
  else {
    state.running = false;
    state.grains.length = 0;
    state.bolts.length = 0;
    state.ctx?.clearRect(0, 0, layoutWidth(), layoutWidth());
  }
}

/** Sets up the canvas, its "viz" listener and its first frame. */
export function setupViz() {
  const canvas = document.getElementById("bullseye");
  onViz(schedule);
  if (!canvas) return;
  state.canvas = canvas;
  state.ctx = canvas.getContext("2d");
  refreshVizColors();
  refitCanvas();
  window.addEventListener("resize", refitCanvas);
  onScaleChange(refitCanvas);
  start();
}
