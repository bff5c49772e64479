// The page's copy of the processor's parameter facts: ids, kinds, ranges, defaults, choice lists and
// the modulation target vocabulary with each source's depth order. The page test compares all of it
// with the table the native side writes, so a change on one side fails there instead of silently
// binding a control to the wrong range or a missing relay.

const LFO_WAVES = ["Sine", "Triangle", "Saw", "Square", "S&H", "Smooth Rnd", "Duck A", "Duck B", "Gate A", "Gate B"];
const SYNC_DIVS = ["1/1", "1/2.", "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16",
  "1/32", "1/64", "1/128"];
const NOISE_TYPES = ["White", "Pink", "Brown"];

// name, label, place (from 1) in the depth block of LFO 1, LFO 2, the envelope and each macro; 0 = none.
export const MOD_TARGET_INFO = [
  ["Cutoff", "Cutoff", 1, 1, 1, 1], ["Reso", "Reso", 2, 2, 2, 2], ["NdLevel", "Decay Lvl", 3, 3, 3, 3],
  ["NdRelease", "Decay Rel", 4, 4, 4, 4], ["FbAmount", "FB Amt", 5, 5, 5, 5], ["Tilt", "Tone", 6, 6, 6, 6],
  ["Depth", "OTT Depth", 7, 7, 7, 7], ["Drive", "Drive", 8, 8, 8, 8], ["Width", "Width", 9, 9, 9, 9],
  ["BpLo", "BP Lo", 10, 10, 10, 10], ["BpHi", "BP Hi", 11, 11, 11, 11], ["BpLink", "BP Sweep", 12, 12, 12, 12],
  ["SrHz", "Sample Rate", 13, 13, 13, 13], ["GrFb", "Grain FB", 14, 14, 14, 14],
  ["GrMix", "Grain Mix", 15, 15, 15, 15], ["GrSpray", "Grain Spray", 16, 16, 16, 16],
  ["Lfo1Rate", "LFO1 Rate", 0, 17, 17, 21], ["Lfo1Depth", "LFO1 Depth", 0, 18, 18, 22],
  ["Lfo2Rate", "LFO2 Rate", 17, 0, 19, 23], ["Lfo2Depth", "LFO2 Depth", 18, 0, 20, 24],
  ["Vol", "Volume", 19, 19, 21, 17], ["Mix", "Dry/Wet", 20, 20, 22, 18], ["OttMix", "OTT Mix", 21, 21, 23, 19],
  ["Amount", "Amount", 22, 22, 24, 20], ["EnvThresh", "Env Thresh", 0, 0, 0, 25],
  ["EnvAttack", "Env Attack", 0, 0, 0, 26], ["EnvDecay", "Env Decay", 0, 0, 0, 27],
].map(([name, label, ...places]) => ({ name, label, places }));

// prefix, label, column of MOD_TARGET_INFO's places
export const MOD_SOURCE_INFO = [
  { prefix: "lfo", label: "LFO", column: 0 }, { prefix: "lfo2", label: "LFO2", column: 1 },
  { prefix: "env", label: "ENV", column: 2 }, { prefix: "macro1", label: "M1", column: 3 },
  { prefix: "macro2", label: "M2", column: 3 }, { prefix: "macro3", label: "M3", column: 3 },
];

/** The target names a source reaches, in the order of its depth block. */
export function sourceTargets(prefix) {
  const source = MOD_SOURCE_INFO.find((s) => s.prefix === prefix);
  if (!source) return [];
  return MOD_TARGET_INFO.filter((t) => t.places[source.column] > 0)
    .sort((a, b) => a.places[source.column] - b.places[source.column])
    .map((t) => t.name);
}

export const depthId = (prefix, target) => prefix + "To" + target;

const float = (id, name, start, end, def, skew = 1, interval = 0) =>
  ({ id, kind: "float", name, start, end, interval, skew, def });
const choice = (id, name, items, def) => ({ id, kind: "choice", name, items, def });
const toggle = (id, name, def) => ({ id, kind: "toggle", name, def: def ? 1 : 0 });

function depths(prefix) {
  const source = MOD_SOURCE_INFO.find((s) => s.prefix === prefix);
  return sourceTargets(prefix).map((t) =>
    float(depthId(prefix, t), source.label + " " + MOD_TARGET_INFO.find((x) => x.name === t).label, -1, 1, 0));
}

function lfo(prefix, label) {
  return [
    choice(prefix + "Wave", label + " Wave", LFO_WAVES, 0),
    float(prefix + "RateHz", label + " Rate", 0.01, 30, 1, 0.35),
    toggle(prefix + "Sync", label + " Sync", false),
    choice(prefix + "SyncDiv", label + " Division", SYNC_DIVS, 5),
    float(prefix + "Depth", label + " Depth", 0, 1, 1),
    toggle(prefix + "Enable", label + " On", true),
    ...depths(prefix),
  ];
}

function macro(prefix, label) {
  return [float(prefix, label, 0, 1, 0), toggle(prefix + "Pol", label + " Polarity", false), ...depths(prefix)];
}

/** Every parameter in layout order. */
export const PARAMS = [
  choice("filterType", "Filter", ["Low Cut", "Bandpass", "High Cut"], 1),
  choice("filterSlope", "Slope", ["12 dB/oct", "24 dB/oct"], 0),
  choice("filterChar", "Filter Model", ["Clean", "Comb", "Bite"], 0),
  float("filterDrive", "Filter Drive", 0, 1, 0),
  float("cutoff", "Cutoff", 20, 20000, 1000, 0.25),
  float("resonance", "Res", 0.1, 10, 0.707, 0.5),
  choice("noiseType", "Noise", NOISE_TYPES, 0),
  choice("noiseModel", "Noise Model", ["Standard", "Crackle"], 0),
  choice("noiseCrackleType", "Crackle Type", ["Dust", "Crackle", "Pops", "Storm"], 0),
  float("noiseDensity", "Crackle Density", 0, 1, 0.4),
  float("noiseLoHz", "Noise Low Cut", 20, 20000, 20, 0.25),
  float("noiseHiHz", "Noise High Cut", 20, 20000, 20000, 0.25),
  float("noiseSrHz", "Noise SR Reduce", 200, 192000, 192000, 0.25),
  choice("noiseSrPos", "Noise SR Pos", ["Pre", "Post"], 0),
  choice("noiseInject", "Inject", ["Soft", "Deep", "Bright", "Aggressive"], 0),
  float("amount", "Amount", 0, 1, 0.3),
  ...lfo("lfo", "LFO"),
  ...lfo("lfo2", "LFO2"),
  toggle("envEnable", "ENV On", true),
  toggle("envMode", "ENV Mode", false),
  float("envThresh", "ENV Threshold", -60, 0, -24),
  float("envAttack", "ENV Attack", 0.1, 200, 5, 0.3),
  float("envHold", "ENV Hold", 0, 500, 0, 0.4),
  float("envDecay", "ENV Decay", 5, 2000, 150, 0.3),
  ...depths("env"),
  ...macro("macro1", "M1"),
  ...macro("macro2", "M2"),
  ...macro("macro3", "M3"),
  float("width", "Width", 0, 1, 0),
  float("mix", "Dry/Wet", 0, 1, 1),
  float("fbAmount", "Feedback", 0, 0.45, 0),
  toggle("otEnable", "Finish On", false),
  float("otMix", "OTT Mix", 0, 1, 0),
  float("otDepth", "OTT Depth", 0, 1, 0.5),
  float("shTilt", "Tone", -1, 1, 0),
  float("shHz", "Shelf Freq", 200, 8000, 1000, 0.3),
  toggle("ndEnable", "Decay On", false),
  float("ndLevel", "Decay Level", 0, 1, 0.5),
  float("ndRelease", "Decay Release", 5, 500, 150, 0.3),
  toggle("ndMode", "Decay Mode", false),
  choice("ndNoiseType", "Decay Noise", NOISE_TYPES, 0),
  toggle("grEnable", "Granular On", false),
  float("grFeedback", "Grain Feedback", 0, 0.95, 0.4),
  float("grMix", "Grain Mix", 0, 1, 0.5),
  float("grSpray", "Grain Spray", 0, 250, 35, 1, 1),
  choice("grDelay", "Grain Delay", ["1/16", "1/8", "1/6", "1/4", "1/3", "1/2"], 1),
  float("volume", "Volume", -36, 12, 0, 1, 0.1),
];

export const PARAM_BY_ID = new Map(PARAMS.map((p) => [p.id, p]));

/** Which relay kind the editor creates for a parameter: sliders for floats, combo boxes for choices. */
export function relayKind(id) {
  const p = PARAM_BY_ID.get(id);
  if (!p) return null;
  return p.kind === "float" ? "slider" : p.kind === "choice" ? "combo" : "toggle";
}

// ---- Routing vocabulary of the page ----

/** The 24 targets of the slots, in the picker's table order, with their slot labels. */
export const MOD_TARGETS = [
  ["Cutoff", "CUT"], ["Reso", "RES"], ["FbAmount", "FB"], ["Tilt", "TONE"], ["Depth", "DEPTH"],
  ["OttMix", "OTT MIX"], ["NdLevel", "DCY LVL"], ["NdRelease", "DCY REL"], ["Drive", "DRV"],
  ["Width", "WIDTH"], ["BpLo", "BP LO"], ["BpHi", "BP HI"], ["BpLink", "BP SWP"], ["SrHz", "SR"],
  ["GrFb", "GR FB"], ["GrMix", "GR MIX"], ["GrSpray", "GR SPRAY"], ["Lfo1Rate", "L1 RATE"],
  ["Lfo1Depth", "L1 DEPTH"], ["Lfo2Rate", "L2 RATE"], ["Lfo2Depth", "L2 DEPTH"], ["Vol", "VOL"],
  ["Mix", "DRY/WET"], ["Amount", "AMT"],
].map(([suffix, label]) => ({ suffix, label }));

export const SLOT_LABEL = Object.fromEntries(MOD_TARGETS.map((t) => [t.suffix, t.label]));

export const MOD_CLUSTERS = [
  [["NOISE INJECT", ["Amount", "Width", "BpLo", "BpHi", "BpLink", "SrHz"]]],
  [["FX", ["FbAmount", "Tilt", "NdLevel", "NdRelease", "GrFb", "GrMix", "GrSpray"]]],
  [["FILTER", ["Cutoff", "Reso", "Drive"]], ["FINISH", ["Depth", "OttMix"]],
    ["LFO", ["Lfo1Rate", "Lfo1Depth", "Lfo2Rate", "Lfo2Depth"]], ["OUTPUT", ["Mix", "Vol"]]],
];

export const SLOT_COUNT = 4;

/** The three slot groups: route prefix, the targets a source cannot reach, the chip's hub label. */
export const SLOT_SOURCES = [
  { prefix: "lfo", exclude: ["Lfo1Rate", "Lfo1Depth"], hub: "LFO 1" },
  { prefix: "lfo2", exclude: ["Lfo2Rate", "Lfo2Depth"], hub: "LFO 2" },
  { prefix: "env", exclude: [], hub: "ENV" },
];

/** The flower's sources in petal order. */
export const SOURCES = [
  { id: "lfo", prefix: "lfo", label: "LFO1", enable: "lfoEnable", macro: false },
  { id: "lfo2", prefix: "lfo2", label: "LFO2", enable: "lfo2Enable", macro: false },
  { id: "env", prefix: "env", label: "ENV", enable: "envEnable", macro: false },
  { id: "m1", prefix: "macro1", label: "M1", enable: null, macro: true },
  { id: "m2", prefix: "macro2", label: "M2", enable: null, macro: true },
  { id: "m3", prefix: "macro3", label: "M3", enable: null, macro: true },
];

/** Controls (by data-param) that are map targets, with their target suffix. */
export const MOD_SUF = {
  cutoff: "Cutoff", resonance: "Reso", amount: "Amount", width: "Width", ndLevel: "NdLevel",
  ndRelease: "NdRelease", shTilt: "Tilt", grFeedback: "GrFb", grMix: "GrMix", grSpray: "GrSpray",
  mix: "Mix", volume: "Vol", otMix: "OttMix", otDepth: "Depth", lfoDepth: "Lfo1Depth", lfo2Depth: "Lfo2Depth",
  envAttack: "EnvAttack", envDecay: "EnvDecay", envThresh: "EnvThresh",
};

/** Faders and rate knobs that are map targets: element id, suffix, hub label. */
export const FADER_TARGETS = [
  ["filterDrive", "Drive", "DRIVE"], ["feedback", "FbAmount", "FEEDBACK"], ["noiseSr", "SrHz", "SR"],
  ["rateKnob", "Lfo1Rate", "LFO1 RATE"], ["rateKnob2", "Lfo2Rate", "LFO2 RATE"],
].map(([id, suffix, hub]) => ({ id, suffix, hub }));

/** The flower sources that may drive a target suffix. */
export function allowedSources(suffix) {
  return SOURCES.filter((s) => sourceTargets(s.prefix).includes(suffix));
}

// ---- Control presentation ----

/** What a double-click resets to, in plain units (not always the parameter's default). */
export const RESET_DEFAULT = {
  resonance: 0.1, amount: 0, lfoDepth: 1, lfo2Depth: 1, envThresh: -24, envDecay: 150, width: 0, mix: 1,
  volume: 0, otMix: 0, otDepth: 0.5, shTilt: 0, ndLevel: 0, ndRelease: 150, noiseLoHz: 20, noiseHiHz: 20000,
  envAttack: 5, shHz: 1000,
};

/** Short texts for choice names in cells, cycles and text dropdowns. */
export const SHORT = {
  "Low Cut": "LCUT", Bandpass: "BP", "High Cut": "HCUT", White: "WHT", Pink: "PNK", Brown: "BRN",
  Standard: "STD", Crackle: "CRKL", Dust: "DUST", Pops: "POPS", Storm: "STORM", Sine: "SIN", Triangle: "TRI",
  Saw: "SAW", Square: "SQR", "S&H": "S/H", "Smooth Rnd": "RND", "Duck A": "DKA", "Duck B": "DKB",
  "Gate A": "GTA", "Gate B": "GTB", Clean: "CLEAN", Comb: "COMB", Bite: "BITE", Soft: "SOFT", Deep: "DEEP",
  Bright: "BRIGHT", Aggressive: "AGGRO", Pre: "PRE", Post: "POST", "12 dB/oct": "12", "24 dB/oct": "24",
};
for (const n of ["1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32", "1/64"]) SHORT[n] = n;

export function shortName(choiceName) {
  const name = String(choiceName);
  return SHORT[name] ?? name.slice(0, 3).toUpperCase();
}
