// The page's copy of how the engine scales modulation depths, and the arithmetic that turns
// summed depths into positions on a control. The rings must show what the engine does, so the
// table is compared in the page tests against the scaling the processor writes out.

// Parameters that carry rings, with the target suffix of their depth ids ("lfoToCutoff" ...).
export const MOD_SUF2 = {
  cutoff: "Cutoff", resonance: "Reso", amount: "Amount", width: "Width", ndLevel: "NdLevel",
  ndRelease: "NdRelease", shTilt: "Tilt", grFeedback: "GrFb", grMix: "GrMix", grSpray: "GrSpray",
  fbAmount: "FbAmount", mix: "Mix", volume: "Vol", otMix: "OttMix",
};

// start, span and skew in the parameter's plain units; factor = movement per unit of summed depth.
export const MOD_MAP = {
  cutoff:     { type: "octaves", start: 20,  span: 19980, skew: 0.25, factor: 9.966 },
  ndRelease:  { type: "octaves", start: 5,   span: 495,   skew: 0.3,  factor: 2 },
  resonance:  { type: "add",     start: 0.1, span: 9.9,   skew: 0.5,  factor: 9.9 },
  shTilt:     { type: "add",     start: -1,  span: 2,     skew: 1,    factor: 1 },
  grFeedback: { type: "add",     start: 0,   span: 0.95,  skew: 1,    factor: 1 },
  fbAmount:   { type: "add",     start: 0,   span: 0.45,  skew: 1,    factor: 0.45 },
  amount:     { type: "add",     start: 0,   span: 1,     skew: 1,    factor: 1 },
  width:      { type: "add",     start: 0,   span: 1,     skew: 1,    factor: 1 },
  ndLevel:    { type: "add",     start: 0,   span: 1,     skew: 1,    factor: 1 },
  grMix:      { type: "add",     start: 0,   span: 1,     skew: 1,    factor: 1 },
  grSpray:    { type: "add",     start: 0,   span: 250,   skew: 1,    factor: 250 },
  mix:        { type: "add",     start: 0,   span: 1,     skew: 1,    factor: 1 },
  otMix:      { type: "add",     start: 0,   span: 1,     skew: 1,    factor: 1 },
  volume:     { type: "gain",    start: -36, span: 48,    skew: 1,    factor: 1 },
};

// The MACROS view's rows, in this order: suffix, label, parameter whose effective value is shown (or none: the depth is shown), unit
export const TGT = [
  ["Cutoff", "Cutoff", "cutoff", "hz"], ["Reso", "Resonance", "resonance"], ["Amount", "Noise FM", "amount"],
  ["Width", "Width", "width"], ["NdLevel", "ND Level", "ndLevel"], ["NdRelease", "ND Release", "ndRelease"],
  ["Tilt", "Tilt", "shTilt"], ["GrFb", "Grain FB", "grFeedback"], ["GrMix", "Grain Mix", "grMix"],
  ["GrSpray", "Grain Spray", "grSpray"], ["FbAmount", "Feedback", "fbAmount"], ["Mix", "Mix", "mix"],
  ["Vol", "Volume", "volume", "db"], ["OttMix", "OTT Mix", "otMix"],
  ["Drive", "Drive"], ["SrHz", "SR"], ["BpLo", "BP Lo"], ["BpHi", "BP Hi"], ["BpLink", "BP Link"],
  ["Depth", "OTT Depth"], ["Lfo1Rate", "LFO1 Rate"], ["Lfo1Depth", "LFO1 Depth"], ["Lfo2Rate", "LFO2 Rate"],
  ["Lfo2Depth", "LFO2 Depth"], ["EnvThresh", "Env Thresh"], ["EnvAttack", "Env Attack"], ["EnvDecay", "Env Decay"],
];

// LFO shapes that only swing downwards (Duck A, Duck B, Gate A, Gate B).
const ONE_WAY_WAVES = new Set([6, 7, 8, 9]);

// The gain factor's floor: a macro pulling the volume fully down shows -60 dB, not minus infinity.
const GAIN_FLOOR = 0.001;

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

export function normaliseIn(m, x) {
  return Math.pow(clamp((x - m.start) / m.span, 0, 1), m.skew);
}

// Position on the control (0..1) of a base value moved by an offset in units of summed depth.
export function mapOffset(m, base, offset) {
  if (m.type === "octaves")
    return normaliseIn(m, clamp(base * Math.pow(2, m.factor * offset), m.start, m.start + m.span));
  if (m.type === "gain")
    return normaliseIn(m, base + 20 * Math.log10(clamp(1 + offset, GAIN_FLOOR, 2)));
  return normaliseIn(m, clamp(base + m.factor * offset, m.start, m.start + m.span));
}

// `read` answers the relay values: on(id) for switches, value(id) for plain values, norm(id) for
// normalised values, choice(id) for choice indexes.

// Range that the LFOs and the envelope follower sweep, in units of depth.
export function modOffsets(read, suffix) {
  let lo = 0, hi = 0;
  for (const [lfo, depthId, waveId, enableId] of [["lfo", "lfoDepth", "lfoWave", "lfoEnable"],
                                                   ["lfo2", "lfo2Depth", "lfo2Wave", "lfo2Enable"]]) {
    if (!read.on(enableId)) continue;
    const d = read.value(lfo + "To" + suffix) * read.norm(depthId);
    if (d === 0) continue;
    const a = -d, b = ONE_WAY_WAVES.has(read.choice(waveId)) ? 0 : d;
    lo += Math.min(a, b);
    hi += Math.max(a, b);
  }
  if (read.on("envEnable")) {
    const d = read.value("envTo" + suffix);
    lo += Math.min(0, d);
    hi += Math.max(0, d);
  }
  return [lo, hi];
}

function forEachMacro(read, suffix, fn) {
  for (let n = 1; n <= 3; ++n)
    fn(read.value("macro" + n + "To" + suffix), read.on("macro" + n + "Pol"), read.norm("macro" + n));
}

export function macroOffsets(read, suffix) {
  let lo = 0, hi = 0;
  forEachMacro(read, suffix, (d, bipolar) => {
    lo += bipolar ? -Math.abs(d) : Math.min(0, d);
    hi += bipolar ? Math.abs(d) : Math.max(0, d);
  });
  return [lo, hi];
}

export function macroCurrentOffset(read, suffix) {
  let sum = 0;
  forEachMacro(read, suffix, (d, bipolar, v) => { sum += bipolar ? (2 * v - 1) * d : v * d; });
  return sum;
}

// The control's value under the macros' present effect (not the LFOs' or the envelope's).
export function effNorm(read, id) {
  const m = MOD_MAP[id];
  if (!m || !MOD_SUF2[id]) return read.norm(id);
  return clamp(mapOffset(m, read.value(id), macroCurrentOffset(read, MOD_SUF2[id])), 0, 1);
}
