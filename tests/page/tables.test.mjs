// The page's copies of native facts against the processor's own table, and the pure value texts and
// reset positions of the controls. No browser needed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadTables } from "./support/index.mjs";
import {
  PARAMS, MOD_TARGET_INFO, MOD_SOURCE_INFO, MOD_TARGETS, MOD_CLUSTERS, SLOT_SOURCES, SOURCES, MOD_SUF,
  FADER_TARGETS, sourceTargets, depthId, relayKind, allowedSources,
} from "../../WebUI/src/main/tables.js";
import {
  formatSlider, formatValbox, hzToNote, resetNorm, macroText,
} from "../../WebUI/src/main/controls-format.js";

const tables = loadTables();
const f32 = (x) => Math.fround(x);

test("every parameter of the page's table matches the processor's: order, id, name, kind, relay, range, default, choices",
  { skip: !tables && "TARNOVELA_PAGE_TABLES not set" }, () => {
    assert.equal(PARAMS.length, 208);
    assert.equal(tables.parameters.length, PARAMS.length);
    PARAMS.forEach((p, i) => {
      const n = tables.parameters[i];
      const where = `#${i + 1} ${p.id}`;
      assert.equal(p.id, n.id, where);
      assert.equal(p.name, n.name, where);
      assert.equal(p.kind, n.kind, where);
      assert.equal(relayKind(p.id), n.relay === "comboBox" ? "combo" : n.relay, where);
      assert.equal(f32(p.def), f32(n.default), where);
      if (p.kind === "float") {
        for (const k of ["start", "end", "interval", "skew"]) assert.equal(f32(p[k]), f32(n[k]), `${where} ${k}`);
      }
      assert.deepEqual(p.items || [], n.choices, where);
    });
  });

test("the 27 modulation targets and each source's depth order match the processor's",
  { skip: !tables && "TARNOVELA_PAGE_TABLES not set" }, () => {
    assert.deepEqual(MOD_TARGET_INFO.map((t) => [t.name, t.label]), tables.modTargets.map((t) => [t.name, t.label]));
    assert.deepEqual(MOD_SOURCE_INFO.map((s) => [s.prefix, s.label]), tables.modSources.map((s) => [s.prefix, s.label]));
    for (const s of tables.modSources) assert.deepEqual(sourceTargets(s.prefix), s.layoutOrder, s.prefix);
  });

test("routing tables: slot targets reach every depth of the LFOs and the envelope, map targets every target of the macros", () => {
  const suffixes = new Set(MOD_TARGET_INFO.map((t) => t.name));
  for (const t of MOD_TARGETS) assert.ok(suffixes.has(t.suffix), t.suffix);
  assert.deepEqual(MOD_CLUSTERS.flat().flatMap(([, list]) => list).sort(), MOD_TARGETS.map((t) => t.suffix).sort());
  for (const s of SLOT_SOURCES) {
    const reachable = MOD_TARGETS.map((t) => t.suffix).filter((x) => !s.exclude.includes(x));
    assert.deepEqual([...reachable].sort(), [...sourceTargets(s.prefix)].sort(), s.prefix);
  }
  const mapTargets = [...Object.values(MOD_SUF), ...FADER_TARGETS.map((f) => f.suffix), "BpLo", "BpHi", "BpLink"];
  assert.deepEqual([...new Set(mapTargets)].sort(), [...suffixes].sort());
  for (const src of SOURCES) for (const t of sourceTargets(src.prefix)) assert.ok(PARAMS.some((p) => p.id === depthId(src.prefix, t)));
  assert.deepEqual(
    [["Cutoff", 6], ["EnvThresh", 3], ["Lfo1Rate", 5], ["Lfo2Depth", 5], ["BpLink", 6]].map(([s]) => [s, allowedSources(s).length]),
    [["Cutoff", 6], ["EnvThresh", 3], ["Lfo1Rate", 5], ["Lfo2Depth", 5], ["BpLink", 6]]);
  assert.deepEqual(allowedSources("Lfo1Rate").map((s) => s.label), ["LFO2", "ENV", "M1", "M2", "M3"]);
});

// A stand-in relay state with the framework's arithmetic (normalised = ((v - start) / span) ^ skew).
function slider(id, value) {
  const p = PARAMS.find((q) => q.id === id);
  return {
    properties: { start: p.start, end: p.end, skew: p.skew, interval: p.interval },
    getScaledValue: () => value,
    getNormalisedValue: () => Math.pow((value - p.start) / (p.end - p.start), p.skew),
  };
}

test("value texts by unit, value box and range", () => {
  const cases = [
    ["cutoff", "hz", 440, "440 Hz"], ["cutoff", "hz", 999.6, "1000 Hz"], ["cutoff", "hz", 1000, "1.00 kHz"],
    ["cutoff", "hz", 12345, "12.35 kHz"], ["ndRelease", "ms", 5, "5.0 ms"], ["ndRelease", "ms", 150, "150 ms"],
    ["envDecay", "ms", 1500, "1.50 s"], ["volume", "db", 3.1, "+3.1 dB"], ["volume", "db", 0, "0.0 dB"],
    ["volume", "db", -12.5, "-12.5 dB"], ["grFeedback", "pct", 0.4, "40%"], ["resonance", "pos", 0.707, "25%"],
    ["shTilt", "tiltdb", 0.5, "+6.0 dB"], ["shTilt", "tiltdb", -0.25, "-3.0 dB"], ["shTilt", "tiltdb", 0, "+0.0 dB"],
    ["amount", undefined, 0.3, "30%"], ["lfoToCutoff", undefined, 0.4, "+0.40"], ["lfoToCutoff", undefined, -0.4, "-0.40"],
    ["fbAmount", undefined, 0.2, "0.20"],
  ];
  for (const [id, unit, v, text] of cases) assert.equal(formatSlider(slider(id, v), unit), text, `${id} ${v}`);
  const boxes = [["shHz", "hz", 1000, "1.0k"], ["shHz", "hz", 850, "850"], ["grSpray", "ms", 35, "35ms"],
    ["envDecay", "ms", 1500, "1.5s"], ["envThresh", "db", -24, "-24.0 dB"], ["mix", undefined, 1, "100%"]];
  for (const [id, unit, v, text] of boxes) assert.equal(formatValbox(slider(id, v), unit), text, `${id} ${v}`);
  assert.deepEqual([macroText(0.5, false), macroText(0.5, true), macroText(0.75, true), macroText(0.25, true)],
    ["50%", "0%", "+50%", "-50%"]);
});

test("cutoff as a note with cents", () => {
  const cases = [[440, "A4"], [466.16, "A#4"], [450, "A4 +39"], [1000, "B5 +21"], [20, "D#0 +49"], [0, "--"], [-5, "--"]];
  for (const [hz, text] of cases) assert.equal(hzToNote(hz), text, String(hz));
});

test("double-click resets: the page's own reset table, the cutoff by filter type, else centre or start", () => {
  const near = (a, b) => Math.abs(a - b) < 1e-9;
  assert.equal(resetNorm(slider("cutoff", 5000), "cutoff", 0), 0);
  assert.equal(resetNorm(slider("cutoff", 5000), "cutoff", 2), 1);
  assert.ok(near(resetNorm(slider("cutoff", 5000), "cutoff", 1), Math.pow(980 / 19980, 0.25)));
  assert.equal(resetNorm(slider("resonance", 5), "resonance"), 0); // 0.1 is the range's start, not the default 0.707
  assert.equal(resetNorm(slider("amount", 0.7), "amount"), 0);
  assert.ok(near(resetNorm(slider("ndRelease", 5), "ndRelease"), Math.pow(145 / 495, 0.3)));
  assert.ok(near(resetNorm(slider("envThresh", 0), "envThresh"), 36 / 60));
  assert.equal(resetNorm(slider("lfoToCutoff", 0.3), "lfoToCutoff"), 0.5);
  assert.equal(resetNorm(slider("grMix", 0.3), "grMix"), 0);
  assert.equal(resetNorm(slider("noiseHiHz", 300), "noiseHiHz"), 1);
});
