// The page's display copy of the LFO shapes (glyphs and canvas), for shape index i at t cycles.
const frac = (x) => x - Math.floor(x);
const rnd = (n) => 2 * frac(Math.sin(127.1 * n) * 43758.5453) - 1;
const duck = (p, k) => {
  if (p < 0.95) return Math.pow(p / 0.95, k) - 1;
  const u = (p - 0.95) / 0.05;
  return -(u * u * (3 - 2 * u));
};

export function lfoWaveVal(i, t) {
  const p = frac(t);
  switch (i) {
    case 1: return 1 - 4 * Math.abs(p - 0.5);
    case 2: return 2 * p - 1;
    case 3: return p < 0.5 ? 1 : -1;
    case 4: return rnd(Math.floor(t));
    case 5: { const a = rnd(Math.floor(t)), b = rnd(Math.floor(t) + 1), s = p * p * (3 - 2 * p); return a + (b - a) * s; }
    case 6: return duck(p, 3);
    case 7: return duck(p, 6);
    case 8: return (1 - p) ** 2 - 1;
    case 9: return (1 - p) ** 6 - 1;
    default: return Math.sin(2 * Math.PI * p);
  }
}
