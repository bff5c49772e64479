// Zurezid's pixel sprites: a 20 x 22 grid of palette letters, painted as crisp vector squares.
//   O outline, B body, b body highlight, w wing, E eye white, P pupil, R sting, G glint
import { hexToRgb, rgbToHsl, hsl } from "./settings-colour.js";

export const MW = 20;
export const MH = 22;

const FRONT_WINGS = [
  { w: [[5, 8], [5, 9], [4, 9]], O: [[4, 8], [3, 9]] },
  { w: [[4, 7], [5, 7], [4, 8], [5, 8], [4, 9]], O: [[3, 7], [3, 8], [5, 9]] },
  { w: [[3, 5], [4, 5], [3, 6], [4, 6], [5, 6], [4, 7], [5, 7]], O: [[2, 5], [2, 6], [3, 7], [5, 5]] },
  { w: [[2, 4], [3, 4], [2, 5], [3, 5], [4, 5], [3, 6], [4, 6], [4, 7]], O: [[1, 4], [1, 5], [2, 6], [4, 4]] },
  { w: [[2, 3], [3, 3], [1, 4], [2, 4], [3, 4], [1, 5], [2, 5], [3, 5], [2, 6], [3, 6]],
    O: [[1, 3], [0, 4], [0, 5], [1, 6], [4, 4], [4, 5]] },
];

const STING_LENGTH = [2, 5, 9];
const INNER_EDGE = [8, 7, 5];
const bodyHeight = (size) => 3 + 2 * size;

function grid() {
  const g = Array.from({ length: MH }, () => new Array(MW).fill(null));
  const put = (x, y, c) => { if (x >= 0 && x < MW && y >= 0 && y < MH) g[y][x] = c; };
  return { g, put, pair: (x, y, c) => { put(x, y, c); put(MW - 1 - x, y, c); } };
}

export function mbuzz(f) {
  const { g, put, pair } = grid();
  const wing = FRONT_WINGS[f.wing] || FRONT_WINGS[0];
  wing.w.forEach(([x, y]) => pair(x, y, "w"));
  wing.O.forEach(([x, y]) => pair(x, y, "O"));
  (f.wing >= 2 ? [[6, 0], [7, 1]] : [[5, 0], [6, 1], [7, 2]]).forEach(([x, y]) => pair(x, y, "O"));

  const bh = bodyHeight(f.size), xi = INNER_EDGE[f.width] ?? 7;
  for (let x = xi; x <= 9; ++x) pair(x, 5, "O");
  for (let i = 1; i <= bh; ++i) {
    const taper = i === bh ? 1 : 0;
    for (let x = xi + taper; x <= 9; ++x) pair(x, 5 + i, i >= bh - 1 ? "b" : "B");
    pair(xi - 1 + taper, 5 + i, "O");
  }
  pair(9, 5 + bh, "O");

  const arms = [[[xi - 2, 8], [xi - 3, 9]], [[xi - 2, 7], [xi - 3, 7]], [[xi - 2, 6], [xi - 3, 5]]][f.arms] || [];
  arms.forEach(([x, y]) => pair(x, y, "O"));

  for (let x = 7; x <= 9; ++x) pair(x, 2, "O");
  pair(6, 3, "O"); pair(6, 4, "O");

  [[7, 3], [8, 3], [7, 4], [8, 4]].forEach(([x, y]) => pair(x, y, "E"));
  if (f.eye === "wide") [[6, 2], [7, 2], [8, 2], [6, 4]].forEach(([x, y]) => pair(x, y, "E"));
  if (f.blink) {
    pair(7, 3, "B"); pair(8, 3, "B"); pair(7, 4, "O"); pair(8, 4, "O");
  } else {
    pair(8, 4, "P"); pair(7, 3, "G");
    if (f.eye === "wide") pair(8, 3, "P");
  }
  if (f.eye === "angry") [[6, 2], [7, 2], [8, 2]].forEach(([x, y]) => pair(x, y, "O"));

  const len = STING_LENGTH[f.sting] ?? 5, top = 5 + bh + 1;
  for (let i = 0; i < len && top + i < MH; ++i) (i === 0 ? pair : put)(9, top + i, "R");
  put(9, Math.min(MH - 1, 5 + bh + len), "G");
  return g;
}

// The side view faces right; its wings are the front view's left wing moved against the body.
export function mbuzzSide(f) {
  const { g, put } = grid();
  const wing = FRONT_WINGS[f.wing] || FRONT_WINGS[0];
  wing.w.forEach(([x, y]) => put(x + 4, y, "w"));
  wing.O.forEach(([x, y]) => put(x + 4, y, "O"));
  const bh = bodyHeight(f.size);
  [[10, 2], [11, 2], [10, 3], [12, 3], [10, 4], [12, 1], [13, 0]].forEach(([x, y]) => put(x, y, "O"));
  for (let y = 5; y <= 5 + bh; ++y) {
    put(10, y, "O"); put(12, y, "O");
    put(11, y, y >= 5 + bh - 1 ? "b" : "B");
  }
  put(11, 4, "E"); put(12, 4, "E");
  if (f.blink) { put(11, 4, "B"); put(12, 4, "O"); }
  else {
    put(11, 4, "G"); put(12, 4, "P");
    if (f.eye === "wide") put(12, 3, "P");
  }
  if (f.eye === "angry") { put(11, 3, "O"); put(12, 3, "O"); }
  ([[[9, 8], [8, 9]], [[9, 7], [8, 7]], [[9, 6], [8, 5]]][f.arms] || []).forEach(([x, y]) => put(x, y, "O"));
  const len = STING_LENGTH[f.sting] ?? 5, top = 5 + bh + 1;
  for (let i = 0; i < len && top + i < MH; ++i) put(11 + Math.min(i, 2), top + i, "R");
  put(13, Math.min(MH - 1, 5 + bh + len), "G");
  return g;
}

const PUFF_ROWS = {
  4: [[7, "O"], [8, "b"], [9, "b"]],
  5: [[5, "b"], [6, "w"], [7, "w"], [8, "b"], [9, "w"]],
  6: [[3, "O"], [4, "b"], [5, "w"], [6, "w"], [7, "b"], [8, "w"], [9, "w"]],
  7: [[3, "b"], [4, "w"], [5, "w"], [6, "b"], [7, "w"], [8, "w"], [9, "b"]],
  8: [[2, "b"], [3, "w"], [4, "b"], [5, "w"], [6, "w"], [7, "w"], [8, "b"], [9, "w"]],
  9: [[1, "O"], [2, "w"], [3, "w"], [4, "w"], [5, "b"], [6, "w"], [7, "w"], [8, "w"], [9, "w"]],
  10: [[2, "b"], [3, "w"], [4, "w"], [5, "w"], [6, "w"], [7, "b"], [8, "w"], [9, "w"]],
  11: [[2, "b"], [3, "b"], [4, "w"], [5, "w"], [6, "b"], [7, "w"], [8, "w"], [9, "b"]],
  12: [[3, "b"], [4, "w"], [5, "b"], [6, "w"], [7, "w"], [8, "b"], [9, "w"]],
  13: [[2, "O"], [4, "b"], [5, "w"], [6, "w"], [7, "b"], [8, "w"]],
  14: [[5, "b"], [6, "b"], [7, "w"], [8, "b"], [9, "b"]],
  15: [[4, "O"], [7, "b"], [8, "O"]],
};

export function mpuff() {
  const { g, pair } = grid();
  for (const [y, cells] of Object.entries(PUFF_ROWS)) cells.forEach(([x, c]) => pair(x, Number(y), c));
  return g;
}

export function mdust() {
  const { g, pair } = grid();
  [[5, 8], [8, 6], [3, 11], [7, 13]].forEach(([x, y]) => pair(x, y, "O"));
  return g;
}

// Palette (letter -> colour) from the accent and the theme.
export function mascotPalette(accentStops, theme) {
  const hslOf = (hex) => rgbToHsl(hexToRgb(hex));
  const h = hslOf(accentStops[0])[0];
  const solid = theme === "white"
    ? { O: hsl(h, 0.42, 0.28), B: hsl(h, 0.48, 0.52), b: hsl(h, 0.42, 0.66), w: hsl(h, 0.30, 0.74),
        E: hsl(h, 0.15, 0.97), P: hsl(h, 0.35, 0.16), R: hsl(h, 0.42, 0.66), G: hsl(h, 0.42, 0.66) }
    : { O: hsl(h, 0.45, 0.20), B: hsl(h, 0.52, 0.46), b: hsl(h, 0.46, 0.70), w: hsl(h, 0.34, 0.87),
        E: hsl(h, 0.12, 0.95), P: hsl(h, 0.30, 0.12), R: hsl(h, 0.46, 0.70), G: hsl(h, 0.46, 0.70) };
  if (theme === "white" || accentStops.length < 3) return solid;
  const sorted = accentStops.map(hslOf).sort((a, b) => a[2] - b[2]);
  const at = (t) => sorted[Math.round(t * (sorted.length - 1))];
  const B = at(0.32), b = at(0.6);
  const dh = Math.abs(B[0] - b[0]) % 360;
  if (Math.min(dh, 360 - dh) > 70) return solid;
  const w = at(0.92), E = at(1), P = at(0), O = at(0.05);
  const bHex = hsl(...b);
  return { O: hsl(O[0], O[1], 0.2), B: hsl(...B), b: bHex, w: hsl(w[0], Math.min(0.6, w[1]), 0.86),
           E: hsl(E[0], 0.1, 0.95), P: hsl(P[0], 0.35, 0.12), R: bHex, G: bHex };
}

export function spriteSvg(g, pal) {
  let rects = "";
  for (let y = 0; y < MH; ++y)
    for (let x = 0; x < MW; ++x)
      if (g[y][x]) rects += `<rect x="${x}" y="${y}" width="1.03" height="1.03" fill="${pal[g[y][x]]}"/>`;
  return `<svg viewBox="0 0 ${MW} ${MH}" shape-rendering="crispEdges" xmlns="http://www.w3.org/2000/svg">${rects}</svg>`;
}
