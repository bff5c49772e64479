// Modulation rings, effective values, macro names and the MACROS view in Chromium, against the
// stand-in editor. Expected ring ends are computed here from the engine's own scaling table.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, loadTables, nativeCalls, settle } from "./support/index.mjs";

const tables = loadTables();
let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

const scaling = (id) => tables.modScaling.find((s) => s.id === id);
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

// Where the engine puts a base value moved by an offset (in units of summed depth), as a position
// on the control: the engine's factor and clamps, the parameter's range.
function at(id, base, offset) {
  const s = scaling(id);
  const norm = (x) => Math.pow(clamp((x - s.start) / s.span, 0, 1), s.skew);
  if (s.type === "octaves") return norm(clamp(base * Math.pow(2, s.factor * offset), s.start, s.start + s.span));
  if (s.type === "gain") return norm(base + 20 * Math.log10(clamp(1 + offset, 0.001, 2)));
  return norm(clamp(base + s.factor * offset, s.start, s.start + s.span));
}

async function withParams(params) {
  const { page, errors } = await harness.open({ settings: { tourSeen: true } });
  await page.evaluate((ps) => { for (const [id, v] of ps) window.__mock.setParam(id, v); }, params);
  await settle(page);
  return { page, errors };
}

const spans = (page, id) => page.evaluate((i) => window.__korvaLiving.ringSpans(i), id);

function assertSpan(got, want, what) {
  if (want === null) { assert.equal(got, null, what); return; }
  assert.ok(got, what + ": no ring");
  assert.equal(got.length, want.length, what);
  got.forEach((g, i) => assert.ok(Math.abs(g - want[i]) < 1e-4, `${what}[${i}]: ${g} vs ${want[i]}`));
}

const GATE_A = 8 / 9, SINE = 0, DUCK_B = 7 / 9;

test("ring spans follow the engine's scaling: wave shapes, LFO off, envelope, macro polarity and the -60 dB floor",
  { skip: !tables && "no parameter table" }, async () => {
  const cases = [
    { what: "LFO 1 sine on cutoff", id: "cutoff",
      params: [["lfoWave", SINE], ["lfoToCutoff", 0.5], ["envEnable", false]],
      mod: [at("cutoff", 1000, -0.5), at("cutoff", 1000, 0.5)], macro: null },
    { what: "Gate A only swings down", id: "cutoff",
      params: [["lfoWave", GATE_A], ["lfoToCutoff", 0.5], ["envEnable", false]],
      mod: [at("cutoff", 1000, -0.5), at("cutoff", 1000, 0)], macro: null },
    { what: "LFO depth scales the route", id: "grSpray",
      params: [["lfoDepth", 0.5], ["lfoToGrSpray", 0.4], ["envEnable", false]],
      mod: [at("grSpray", 35, -0.2), at("grSpray", 35, 0.2)], macro: null },
    { what: "LFO off draws no ring whatever its routes hold", id: "cutoff",
      params: [["lfoEnable", false], ["lfoToCutoff", 0.5], ["envEnable", false]], mod: null, macro: null },
    { what: "envelope and a one-way LFO 2 add up", id: "resonance",
      params: [["envToReso", -0.3], ["lfo2Wave", DUCK_B], ["lfo2ToReso", -0.2]],
      mod: [at("resonance", 0.707, -0.3 - 0.2), at("resonance", 0.707, 0.2)], macro: null },
    { what: "unipolar macro at 0.5", id: "cutoff",
      params: [["macro1", 0.5], ["macro1ToCutoff", 0.5]], mod: null,
      macro: [at("cutoff", 1000, 0), at("cutoff", 1000, 0.5), at("cutoff", 1000, 0.25), at("cutoff", 1000, 0)] },
    { what: "bipolar macro at 0.75 with a negative depth", id: "width",
      params: [["macro2Pol", true], ["macro2", 0.75], ["macro2ToWidth", -0.4], ["width", 0.5]], mod: null,
      macro: [at("width", 0.5, -0.4), at("width", 0.5, 0.4), at("width", 0.5, -0.2), at("width", 0.5, 0)] },
    { what: "volume pulled fully down floors at -60 dB", id: "volume",
      params: [["macro1", 1], ["macro1ToVol", -1]], mod: null,
      macro: [at("volume", 0, -1), at("volume", 0, 0), at("volume", 0, -1), at("volume", 0, 0)] },
  ];
  for (const c of cases) {
    const { page, errors } = await withParams(c.params);
    const got = await spans(page, c.id);
    assertSpan(got.mod, c.mod, c.what + " (modulation ring)");
    assertSpan(got.macro, c.macro, c.what + " (macro ring)");
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test("effective values: the macros' present effect moves the canvas's and the mascot's cutoff", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await withParams([["macro1", 0.5], ["macro1ToCutoff", 0.5], ["lfoToCutoff", 1]]);
  const eff = await page.evaluate(() => window.__korvaLiving.effNorm("cutoff"));
  assert.ok(Math.abs(eff - at("cutoff", 1000, 0.25)) < 1e-4);
  const plain = await page.evaluate(() => window.__korvaLiving.effNorm("lfoDepth"));
  assert.equal(plain, 1);
  await page.close();
});

const macrosView = (page) => page.evaluate(() => {
  document.querySelector('[data-skview="macros"]').click();
  return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
});

const viewState = (page) => page.evaluate(() => {
  const view = document.getElementById("easyEngineTele");
  return {
    overflows: view.scrollHeight > view.clientHeight + 0.5,
    more: view.querySelector(".emmore")?.textContent ?? null,
    cards: [...view.querySelectorAll(".empatch")].map((c) => ({
      head: c.querySelector(".emhead").textContent, empty: c.classList.contains("emp-empty"),
      shown: c.style.display !== "none", none: c.querySelector(".emnone")?.textContent ?? null,
      rows: [...c.querySelectorAll(".emrow")].map((r) => ({
        label: r.querySelector(".emlabel").textContent, value: r.querySelector(".emval").textContent,
        bar: r.querySelector(".embar i").style.width, hidden: r.style.display === "none" })),
    })),
  };
});

test("MACROS view: one row per route, the effective value or the depth, the -60 dB floor as an empty bar", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await withParams([["macro1", 1], ["macro1ToVol", -1], ["macro1ToDrive", 0.25],
                                     ["macro2Pol", true], ["macro2", 0.75], ["macro2ToAmount", 0.4], ["volume", -6]]);
  await macrosView(page);
  const { cards } = await viewState(page);
  assert.deepEqual(cards.map((c) => [c.head, c.empty]), [["M1", false], ["M2", false], ["M3", true]]);
  assert.deepEqual(cards[0].rows.map((r) => [r.label, r.value, r.bar]),
    [["Volume", "-6.0 dB", "0%"], ["Drive", "+25%", "25%"]]);
  // amount 0.3 + (2 x 0.75 - 1) x 0.4
  assert.deepEqual(cards[1].rows.map((r) => [r.label, r.value]), [["Noise FM", "50%"]]);
  assert.equal(cards[2].none, "nicht zugewiesen");
  await page.close();
});

test("MACROS view: rows that do not fit are hidden from the last one upwards and counted; empty cards stay", { skip: !tables && "no parameter table" }, async () => {
  const routes = ["Cutoff", "Reso", "Amount", "Width", "NdLevel", "NdRelease", "Tilt", "GrFb", "GrMix", "GrSpray",
                  "FbAmount", "Mix", "Vol", "OttMix", "Drive", "SrHz", "BpLo", "BpHi", "BpLink", "Depth"];
  const { page } = await withParams([...routes.map((s) => ["macro1To" + s, 0.2]), ["macro2ToCutoff", 0.3]]);
  // A view of a known height, so that the cut does not depend on the rest of the layout.
  await page.evaluate(() => { document.getElementById("easyEngineTele").style.flex = "0 0 150px"; });
  await macrosView(page);
  const s = await viewState(page);
  const rows = s.cards.flatMap((c) => c.rows);
  const hidden = rows.filter((r) => r.hidden).length;
  assert.ok(hidden > 0, "the page should be too short for 21 rows");
  assert.equal(s.more, `+ ${hidden} weitere`);
  assert.ok(rows.slice(rows.length - hidden).every((r) => r.hidden), "hidden rows are the last ones");
  assert.equal(s.overflows, false);
  const m3 = s.cards[2];
  assert.ok(m3.empty && m3.shown);
  assert.equal(s.cards[1].shown, !s.cards[1].rows.every((r) => r.hidden));
  await page.close();
});

test("macro names: the answer and the event label the cards; an empty name shows its default", async () => {
  const { page } = await harness.open({ settings: { tourSeen: true }, macroNames: { m1: "Grit", m2: "", m3: "Air" } });
  await macrosView(page);
  assert.deepEqual((await viewState(page)).cards.map((c) => c.head), ["Grit", "M2", "Air"]);
  await page.evaluate(() => window.__mock.emit("macroNames", { m1: "Dust", m2: "Wide", m3: 7 }));
  await settle(page);
  assert.deepEqual((await viewState(page)).cards.map((c) => c.head), ["Dust", "Wide", "M3"]);
  await page.close();
});

test("macro-name fields count characters, not UTF-16 units, and cut none; a long name left unchanged sends nothing; a rename the plug-in did not take leaves its name", { skip: !tables && "no parameter table" }, async () => {
  const twenty = "abcdefghijklmnopqrst";
  const { page } = await harness.open({ settings: { tourSeen: true, mode: "pro" }, macroNames: { m1: "M1", m2: twenty, m3: "M3" } });
  await page.evaluate(() => document.querySelector('.sec-tab[data-sec="env"]').click());
  await settle(page);
  const field = (i) => `.macroname[data-macro="${i}"]`;
  const sent = async () => (await nativeCalls(page, "setMacroName")).map((c) => c.params);
  const note = "\u{1F3B5}";

  // "a" and seven emoji: eight characters, fifteen UTF-16 units.
  await page.fill(field(0), "");
  await page.type(field(0), "a" + note.repeat(7));
  await page.press(field(0), "Enter");
  // A paste longer than the field keeps fourteen characters, the last one whole.
  await page.fill(field(2), note.repeat(16));
  assert.equal(await page.inputValue(field(2)), note.repeat(14));
  await page.press(field(2), "Enter");
  await settle(page);
  assert.deepEqual(await sent(), [[0, "a" + note.repeat(7)], [2, note.repeat(14)]]);

  // The twenty characters a project gave the second macro: shown whole, and left as they were.
  assert.equal(await page.inputValue(field(1)), twenty);
  await page.click(field(1));
  await page.press(field(1), "Enter");
  await settle(page);
  assert.equal((await sent()).length, 2);
  assert.equal(await page.inputValue(field(1)), twenty);

  // Half a character goes as the replacement character.
  await page.evaluate((f) => { const e = document.querySelector(f); e.focus(); e.value = "x\ud83c"; e.blur(); }, field(0));
  await settle(page);
  assert.deepEqual((await sent()).at(-1), [0, "x\uFFFD"]);
  assert.equal(await page.inputValue(field(0)), "x\uFFFD");

  // A rename that never arrived (answered with nothing, the names unchanged): the field shows the
  // name the plug-in holds.
  await page.evaluate(() => { window.__mock.answers.setMacroName = { value: null }; });
  await page.fill(field(2), "Lost");
  await page.press(field(2), "Enter");
  await settle(page);
  assert.equal(await page.inputValue(field(2)), note.repeat(14));
  await page.close();
});

test("macro-name fields: at most 14 characters, sent trimmed on blur or Enter; an empty name is sent empty and shows its default; a field left unchanged sends nothing", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await harness.open({ settings: { tourSeen: true, mode: "pro" } });
  await page.evaluate(() => document.querySelector('.sec-tab[data-sec="env"]').click());
  await settle(page);
  const field = (i) => `.macroname[data-macro="${i}"]`;
  const leaveUnchanged = async (i) => {
    await page.click(field(i));
    await page.keyboard.type("x");
    await page.keyboard.press("Backspace");
    await page.press(field(i), "Enter");
  };
  await leaveUnchanged(0);
  await page.fill(field(0), "");
  await page.type(field(0), "  Crunchy grain texture  ");
  assert.equal(await page.inputValue(field(0)), "  Crunchy grai");
  await page.press(field(0), "Enter");
  await page.fill(field(1), "   ");
  await page.press(field(1), "Escape");
  await page.click(field(2));
  await page.keyboard.press("End");
  await page.keyboard.type("m");   // typing a name does not toggle the map
  await page.evaluate(() => document.activeElement.blur());
  await settle(page);
  assert.deepEqual((await nativeCalls(page, "setMacroName")).map((c) => c.params),
    [[0, "Crunchy grai"], [1, ""], [2, "M3m"]]);
  assert.equal(await page.inputValue(field(1)), "M2");
  assert.equal(await page.evaluate(() => document.body.classList.contains("mode-map")), false);
  // the page's labels change only when the processor answers
  const label = () => page.evaluate(() => document.querySelector('[data-macrolabel="1"]').textContent);
  assert.equal(await label(), "M2");
  await page.evaluate(() => window.__mock.emit("macroNames", { m1: "Crunchy grai", m2: "Wide", m3: "M3m" }));
  await settle(page);
  assert.equal(await label(), "Wide");
  assert.equal(await page.inputValue(field(1)), "Wide");
  await leaveUnchanged(1);
  await settle(page);
  assert.equal((await nativeCalls(page, "setMacroName")).length, 3);
  assert.equal(await page.inputValue(field(1)), "Wide");
  await page.close();
});
