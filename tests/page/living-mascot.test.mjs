// The mascot in Chromium: its shape from the sound, its moods from the audio, explosions and their
// debouncing, reduced motion.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, loadTables, settle } from "./support/index.mjs";

const tables = loadTables();
let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

const state = (page) => page.evaluate(() => window.__korvaLiving.mascot());
const setParams = (page, params) => page.evaluate((ps) => ps.forEach(([id, v]) => window.__mock.setParam(id, v)), params);

// Reduced motion: no greeting raises the arms, so the shape is the sound's alone.
function reduceMotion() {
  const real = window.matchMedia.bind(window);
  window.matchMedia = (q) => (String(q).includes("reduced-motion")
    ? { matches: true, media: q, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }
    : real(q));
}

async function still() {
  const { page } = await harness.open({ settings: { tourSeen: true }, initScript: reduceMotion });
  return page;
}

test("shape from the sound: size, girth, sting, arms and wings follow the effective values", { skip: !tables && "no parameter table" }, async () => {
  const page = await still();
  const cases = [
    { params: [["cutoff", 20000], ["width", 1], ["resonance", 10], ["amount", 1], ["fbAmount", 0.45]],
      want: { size: 2, width: 2, sting: 2, arms: 2, wing: 4 } },
    { params: [["cutoff", 20], ["width", 0], ["resonance", 0.1], ["amount", 0], ["fbAmount", 0]],
      want: { size: 0, width: 0, sting: 0, arms: 0, wing: 0 } },
    // 0.24 rounds down and 0.26 up on a three-step scale; feedback 0.5 is pose 2 of 5
    { params: [["width", 0.24], ["amount", 0.26], ["fbAmount", 0.225]], want: { width: 0, arms: 1, wing: 2 } },
    // a macro that pulls the cutoff fully down shrinks the body
    { params: [["cutoff", 20000], ["macro1", 1], ["macro1ToCutoff", -1]], want: { size: 0 } },
  ];
  for (const c of cases) {
    await setParams(page, c.params);
    await settle(page);
    const f = (await state(page)).features;
    for (const [k, v] of Object.entries(c.want)) assert.equal(f[k], v, `${JSON.stringify(c.params)}: ${k}`);
  }
  const rects = await page.evaluate(() => decodeURIComponent(document.querySelector("#skInner img").src).split("<rect").length - 1);
  assert.ok(rects > 40);
  await page.close();
});

test("moods: panic, rage, party or none from activity, amount, feedback and resonance; eyes follow", { skip: !tables && "no parameter table" }, async () => {
  const page = await still();
  const cases = [
    [0.9, [["amount", 0.6]], "panik", "wide", "inner m-shake"],
    [0.9, [["amount", 0.5]], "party", "normal", "inner m-party"],
    [0.3, [["amount", 0.6], ["fbAmount", 0.3]], "wut", "angry", "inner"],
    [0.3, [["amount", 0.6], ["fbAmount", 0], ["resonance", 8]], "wut", "angry", "inner"],
    [0.3, [["amount", 0.5], ["resonance", 8]], null, "normal", "inner"],
  ];
  for (const [act, params, mood, eye, cls] of cases) {
    await setParams(page, [["fbAmount", 0], ["resonance", 0.707], ...params]);
    await page.evaluate((a) => window.__mock.emit("viz", { low: 0, mid: a, high: 0 }), act);
    await settle(page);
    const s = await state(page);
    assert.equal(s.mood, mood, JSON.stringify(params));
    assert.equal(s.features.eye, eye);
    assert.equal(await page.evaluate(() => document.getElementById("skInnerBig").className), cls);
  }
  await page.close();
});

test("explosions: feedback crossing 0.8 upwards, not again within 1.2 s; every dice roll", { skip: !tables && "no parameter table" }, async () => {
  // On a held clock the 1.2 s and the explosion's steps are the page's time, however long the
  // machine takes between the steps.
  const { page } = await harness.open({ settings: { tourSeen: true }, heldClock: true });
  const fb = async (n, ms = 50) => { await setParams(page, [["fbAmount", 0.45 * n]]); await page.clock.runFor(ms); };
  await fb(0.7);
  await fb(0.9);
  let s = await state(page);
  assert.equal(s.explosions, 1);
  assert.equal(s.boom, "puff");
  await fb(0.7);
  await fb(0.9, 1000);
  assert.equal((await state(page)).explosions, 1, "within 1.2 s");
  await fb(0.7, 200);
  await fb(0.95);
  assert.equal((await state(page)).explosions, 2);
  await page.evaluate(() => document.getElementById("diceBtn").click());
  await page.clock.runFor(100);
  assert.equal((await state(page)).explosions, 3);
  await page.clock.runFor(1900);
  s = await state(page);
  assert.equal(s.boom, null);
  await page.close();
});

test("reduced motion: no explosion, but the shape still follows the sound", { skip: !tables && "no parameter table" }, async () => {
  const page = await still();
  await setParams(page, [["fbAmount", 0.3]]);
  await settle(page);
  await setParams(page, [["fbAmount", 0.45]]);
  await settle(page);
  const s = await state(page);
  assert.equal(s.explosions, 0);
  assert.equal(s.features.wing, 4);
  await page.close();
});
