// The instrument's panels as tables: which control of which panel binds which parameter, with its
// caption, kind and value format. panels.js turns the tables into markup and binds them; nothing
// here repeats per-control handlers.

const attrs = (o) => Object.entries(o).filter(([, v]) => v !== undefined && v !== null && v !== false)
  .map(([k, v]) => ` ${k}="${v}"`).join("");

/** Control markup, one builder per kind; the binding reads the data attributes. */
export const C = {
  knob: (param, o = {}) => `<div${attrs({ class: "knob" + (o.small ? " small" : ""), "data-param": param,
    "data-type": "slider", "data-unit": o.unit, "data-accent": o.accent && "1", "data-bipolar": o.bipolar && "1",
    "data-note-opt": o.note && "1" })}></div>`,
  valbox: (param, unit) => `<div${attrs({ class: "valknob", "data-param": param, "data-type": "valbox",
    "data-unit": unit })}></div>`,
  hslider: (param, unit) => `<div${attrs({ class: "hslider", "data-param": param, "data-type": "hslider",
    "data-unit": unit })}></div>`,
  combo: (param, order) => `<div${attrs({ class: "seg", "data-param": param, "data-type": "combo",
    "data-order": order })}></div>`,
  cycle: (param, id) => `<div${attrs({ class: "seg cyc", id, "data-param": param, "data-type": "cycle" })}></div>`,
  dropdown: (param, icons) => `<div${attrs({ class: "dropdown", "data-param": param, "data-type": "dropdown",
    "data-icons": icons })}></div>`,
  toggle: (param, on, off) => `<div${attrs({ class: "toggle", "data-param": param, "data-type": "toggle",
    "data-on": on, "data-off": off })}></div>`,
  macro: (param) => `<div${attrs({ class: "knob small", "data-param": param, "data-type": "macro" })}></div>`,
  polarity: (param) => `<div${attrs({ class: "polsw", "data-pol": param + "Pol", "data-tip": param + "Pol" })}></div>`,
  rate: (id) => `<div${attrs({ class: "knob small ratek", id })}></div>`,
  vfader: (id) => `<div${attrs({ class: "vfader", id })}></div>`,
  band: () => '<div class="bandfader" id="noiseBand"></div>',
  slots: (key, value) => `<div class="lfo-targets" ${key}="${value}"></div>`,
};

/** A captioned column: caption above, control below. */
export const col = (caption, control, o = {}) =>
  `<div${attrs({ class: "kcol" + (o.cls ? " " + o.cls : ""), id: o.id })}>`
  + `<div${attrs({ class: "kcap", id: o.capId })}>${caption}</div>${control}</div>`;

const head = (title, enable) => enable
  ? `<div class="phead" data-param="${enable}"><span class="pdot"></span>${title}</div>`
  : `<div class="phead nodot">${title}</div>`;

export const FILTER_PANEL = `
<section class="panel filter-panel">
  <div class="linehead">FILTER</div>
  <div class="prow">${col("TYPE", C.combo("filterType", "2,1,0"), { cls: "wide" })}</div>
  <div class="prow">${col("SLOPE", C.cycle("filterSlope"))}${col("MODE", C.cycle("filterChar"))}</div>
  <div class="prow knobs">${C.knob("cutoff", { unit: "hz", accent: true, note: true })}${C.knob("resonance", { unit: "pos" })}</div>
  <div class="prow faders">${col("DRV", C.vfader("filterDrive"))}${col("FB", C.vfader("feedback"))}</div>
</section>`;

export const NOISE_PANEL = `
<section class="panel noise-panel">
  <div class="linehead mirrored">NOISE</div>
  <div class="prow">${col("MODEL", C.cycle("noiseModel"))}${col("SOURCE",
    `<div class="srcslot">${C.cycle("noiseType")}${C.cycle("noiseCrackleType")}</div>`)}</div>
  <div class="prow">${col("INJECT", C.cycle("noiseInject"))}${col("SR POS", C.cycle("noiseSrPos", "noiseSrPosSeg"),
    { capId: "noiseSrPosCap" })}</div>
  <div class="prow knobs">${C.knob("amount", { accent: true })}${C.knob("width")}</div>
  <div class="prow faders">${col("BP", C.band())}${col("SR", C.vfader("noiseSr"), { capId: "noiseSrLabel" })}</div>
</section>`;

export const MASTER_ROW = `
${col("DRY/WET", C.valbox("mix"))}
${col("AUTO GAIN", '<div class="agbox" id="masterAutoGain" data-action="autogain" title="Click for Auto Gain"><span class="aglamp"></span></div>')}
${col("VOLUME", C.valbox("volume", "db"))}`;

export const MIX_PRO = `<div class="hscap">DRY / WET</div>${C.hslider("mix")}`;

export const EASY_MACROS = ["2", "3"].map((n) => `
<div class="easym">
  <div class="valknob easymbox" id="easyM${n}" data-macro-param="macro${n}"></div>
  <div class="easymname" data-macrolabel="${Number(n) - 1}">M${n}</div>
</div>`).join("");

const module = (title, enable, body, cls = "") =>
  `<div class="module ${cls}">${head(title, enable)}<div class="mbody">${body}</div></div>`;

export const SECTIONS = [
  { sec: "fx", tab: "FX", html: [
    module("DECAY", "ndEnable", col("LEVEL", C.knob("ndLevel", { small: true, accent: true }))
      + col("RELEASE", C.knob("ndRelease", { small: true, unit: "ms" }))
      + col("NOISE", C.cycle("ndNoiseType")) + col("MODE", C.toggle("ndMode", "TRG", "FLW"))),
    module("GRANULAR", "grEnable", col("FEEDBACK", C.knob("grFeedback", { small: true, accent: true, unit: "pct" }))
      + col("MIX", C.knob("grMix", { small: true })) + col("SPRAY", C.valbox("grSpray", "ms"))
      + col("DELAY", C.dropdown("grDelay"))),
    module("FINISH", "otEnable", col("OTT", C.knob("otMix", { small: true, accent: true }))
      + col("TONE", C.knob("shTilt", { small: true, bipolar: true, unit: "tiltdb" }))
      + col("DEPTH", C.valbox("otDepth")) + col("FREQ", C.valbox("shHz", "hz"))),
  ].join("") },
  { sec: "lfo", tab: "MOD1", html: ["", "2"].map((n, i) => `<div class="modgroup">${
    module(i ? "LFO 2" : "LFO 1", `lfo${n}Enable`, col("RATE", C.rate(i ? "rateKnob2" : "rateKnob"))
      + col("DEPTH", C.knob(`lfo${n}Depth`, { small: true, accent: true }))
      + col("SYNC", C.toggle(`lfo${n}Sync`, "SYNC", "FREE"))
      + col("WAVE", C.dropdown(`lfo${n}Wave`, "wave")))}${C.slots("data-lfo", i)}</div>`).join("") },
  { sec: "env", tab: "MOD2", html: `<div class="modgroup">${
    module("ENV FOLLOWER", "envEnable", col("ATTACK", C.knob("envAttack", { small: true, unit: "ms" }))
      + col("HOLD", C.knob("envHold", { small: true, unit: "ms" }))
      + col("DECAY", C.knob("envDecay", { small: true, unit: "ms" }))
      + col("MODE", C.toggle("envMode", "TRG", "FLW"))
      + col("THRESH", C.valbox("envThresh", "db"), { id: "envThreshCol" }), "env")}${C.slots("data-env", "1")}</div>`
    + module("MACROS", null, [1, 2, 3].map((n) => `<div class="kcol maccol">`
      + `<input class="macroname" data-macro="${n - 1}" spellcheck="false" title="Makro umbenennen" value="M${n}">`
      + C.macro(`macro${n}`) + '<div class="kcap">POL</div>' + C.polarity(`macro${n}`) + "</div>").join(""),
    "macros") },
];
