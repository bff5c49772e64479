// The accent palettes and the colour arithmetic that derives the page's accent set per theme.

export const ACCENTS = {
  lavender: { accent: "#a98fd6", line: "#3a2f55", bg: "#161028", ink: "#1a1030" },
  cyan: { accent: "#35e0d0", line: "#1f4a47", bg: "#06201e", ink: "#04201d" },
  green: { accent: "#35e07a", line: "#2a4a38", bg: "#0f1a14", ink: "#06210f" },
  amber: { accent: "#e0b020", line: "#4a3a12", bg: "#221903", ink: "#201700" },
  rose: { accent: "#e06a90", line: "#4a2030", bg: "#220a12", ink: "#200810" },
  rainbow: { stops: ["#ffadad", "#ffd6a5", "#fdffb6", "#caffbf", "#9bf6ff", "#a0c4ff", "#bdb2ff", "#ffc6ff", "#fffffc"] },
  meadow: { stops: ["#d9ed92", "#b5e48c", "#99d98c", "#76c893", "#52b69a", "#34a0a4", "#168aad", "#1a759f", "#1e6091", "#184e77"] },
  aurora: { stops: ["#7400b8", "#6930c3", "#5e60ce", "#5390d9", "#4ea8de", "#48bfe3", "#56cfe1", "#64dfdf", "#72efdd", "#80ffdb"] },
  dream: { stops: ["#ffcbf2", "#f3c4fb", "#ecbcfd", "#e5b3fe", "#e2afff", "#deaaff", "#d8bbff", "#d0d1ff", "#c8e7ff", "#c0fdff"] },
  sunset: { stops: ["#ff7b00", "#ff8800", "#ff9500", "#ffa200", "#ffaa00", "#ffb700", "#ffc300", "#ffd000", "#ffdd00", "#ffea00"] },
  cascade: { stops: ["#2d00f7", "#6a00f4", "#8900f2", "#a100f2", "#b100e8", "#bc00dd", "#d100d1", "#db00b6", "#e500a4", "#f20089"] },
  magenta: { stops: ["#b7094c", "#a01a58", "#892b64", "#723c70", "#5c4d7d", "#455e89", "#2e6f95", "#1780a1", "#0091ad"] },
  summer: { stops: ["#ff69eb", "#ff86c8", "#ffa3a5", "#ffbf81", "#ffdc5e"] },
  spring: { stops: ["#007f5f", "#2b9348", "#55a630", "#80b918", "#aacc00", "#bfd200", "#d4d700", "#dddf00", "#eeef20", "#ffff3f"] },
};

export const WHITE_PAGE = "#f4f5f7";
export const MIN_CONTRAST = 3;

export function hexToRgb(hex) {
  const h = hex.replace("#", "");
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
}

export const rgbToHex = (rgb) =>
  "#" + rgb.map((c) => Math.min(255, Math.max(0, Math.round(c))).toString(16).padStart(2, "0")).join("");

export function rgbToHsl([r, g, b]) {
  r /= 255; g /= 255; b /= 255;
  const max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return [h * 60, s, l];
}

export function hslToRgb([h, s, l]) {
  h = ((h % 360) + 360) % 360 / 360;
  if (s === 0) return [l * 255, l * 255, l * 255];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  const ch = (t) => {
    t = (t + 1) % 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  return [ch(h + 1 / 3) * 255, ch(h) * 255, ch(h - 1 / 3) * 255];
}

export const hsl = (h, s, l) => rgbToHex(hslToRgb([h, s, l]));
export const hueOf = (hex) => rgbToHsl(hexToRgb(hex))[0];

// Relative luminance as WCAG 2 defines it.
export function luminance(hex) {
  const [r, g, b] = hexToRgb(hex).map((c) => {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export const contrastOnLight = (hex) => (luminance(WHITE_PAGE) + 0.05) / (luminance(hex) + 0.05);

// Keeps the hue, darkens until the colour reads on the white page: the lightest lightness that
// still reaches the minimum contrast, found by bisection.
export function ensureContrastOnLight(hex) {
  if (contrastOnLight(hex) >= MIN_CONTRAST) return hex;
  const [h, s0, l0] = rgbToHsl(hexToRgb(hex));
  const s = Math.max(s0, 0.45);
  let lo = 0, hi = l0, best = hsl(h, s, 0);
  for (let i = 0; i < 12; ++i) {
    const mid = (lo + hi) / 2, c = hsl(h, s, mid);
    if (contrastOnLight(c) >= MIN_CONTRAST) { best = c; lo = mid; } else hi = mid;
  }
  return best;
}

export const paletteKey = (key) => (Object.prototype.hasOwnProperty.call(ACCENTS, key) ? key : "lavender");

// The five accent tokens and the canvas colours of a palette in a theme.
export function deriveAccent(key, theme) {
  const p = ACCENTS[paletteKey(key)];
  const accent = p.accent || p.stops[0];
  const [h, s, l] = rgbToHsl(hexToRgb(accent));
  const complement = p.stops ? p.stops[p.stops.length - 1] : hsl(h + 180, s, l);
  const stops = p.stops || [accent, complement];
  if (theme === "white") {
    const a = ensureContrastOnLight(accent), neg = ensureContrastOnLight(complement);
    return { accent: a, line: hsl(h, 0.4, 0.8), bg: hsl(h, 0.45, 0.94), ink: hsl(h, 0.4, 0.97), neg, stops };
  }
  if (p.stops)
    return { accent, line: hsl(h, 0.3, 0.245), bg: hsl(h, 0.55, 0.09), ink: hsl(h, 0.6, 0.075), neg: complement, stops };
  return { accent, line: p.line, bg: p.bg, ink: p.ink, neg: complement, stops };
}
