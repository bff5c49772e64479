// The panels in Chromium: every one of the 208 relays reachable by the user in easy, pro or map mode,
// and the panel wiring (AUTO GAIN lamp, dice modes, tabs, the dimmed threshold, the M2/M3 boxes).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, settle, nativeCalls, loadTables } from "./support/index.mjs";
import { openPro, lastValue, setParam, drag, text, near } from "./instrument-helpers.mjs";
import { PARAMS, depthId } from "../../WebUI/src/main/tables.js";

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

// The faders and rate knobs have element ids in place of data-param; what they drive is the panels'.
const BY_ELEMENT = {
  filterDrive: () => ["filterDrive"], feedback: () => ["fbAmount"], noiseBand: () => ["noiseLoHz", "noiseHiHz"],
  noiseSr: (s) => [s.crackle ? "noiseDensity" : "noiseSrHz"],
  rateKnob: (s) => [s.sync ? "lfoSyncDiv" : "lfoRateHz"], rateKnob2: (s) => [s.sync ? "lfo2SyncDiv" : "lfo2RateHz"],
  easyM2: () => ["macro2"], easyM3: () => ["macro3"],
};

/** Controls whose centre the pointer can hit right now: their data-param, data-pol or element id. */
function reachableControls(page) {
  return page.evaluate((elementIds) => {
    const hits = [];
    const candidates = [...document.querySelectorAll("[data-param], [data-pol]"),
      ...elementIds.map((id) => document.getElementById(id)).filter(Boolean)];
    for (const el of candidates) {
      const r = el.getBoundingClientRect();
      if (r.width < 1 || r.height < 1) continue;
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (!top || !(el === top || el.contains(top))) continue;
      hits.push({ param: el.dataset.param, pol: el.dataset.pol, id: el.id });
    }
    return hits;
  }, Object.keys(BY_ELEMENT));
}

async function collect(page, found, state) {
  for (const hit of await reachableControls(page)) {
    if (hit.param) found.add(hit.param);
    if (hit.pol) found.add(hit.pol);
    if (hit.id && BY_ELEMENT[hit.id]) for (const id of BY_ELEMENT[hit.id](state)) found.add(id);
  }
}

const TABS = ["fx", "lfo", "env"];

test("every one of the 208 relays is bound to something the user can reach in easy, pro or map mode", async () => {
  const { page, errors } = await openPro(harness);
  const ids = (loadTables()?.parameters || PARAMS).map((p) => p.id);
  assert.equal(ids.length, 208);
  const found = new Set();

  for (const state of [{ crackle: false, sync: false }, { crackle: true, sync: true }]) {
    await setParam(page, "noiseModel", state.crackle ? 1 : 0);
    for (const id of ["lfoSync", "lfo2Sync"]) await setParam(page, id, state.sync);
    for (const tab of TABS) {
      await page.locator(`.sec-tab[data-sec="${tab}"]`).click();
      await collect(page, found, state);
    }
  }

  // target slots: every target a slot's picker offers
  for (const tab of ["lfo", "env"]) {
    await page.locator(`.sec-tab[data-sec="${tab}"]`).click();
    for (const group of await page.locator(".sec-panel.on .lfo-targets").all()) {
      const prefix = ["lfo", "lfo2"][Number(await group.getAttribute("data-lfo"))] || "env";
      await group.locator(".tsbtn").first().click();
      for (const suffix of await group.locator(".tslot.open .tpitem").evaluateAll((els) => els.map((e) => e.dataset.suffix)))
        found.add(depthId(prefix, suffix));
      await page.mouse.click(320, 5);
    }
  }

  // map mode: every map target's flower, the band fader at its three zones
  await page.keyboard.press("m");
  for (const tab of TABS) {
    await page.locator(`.sec-tab[data-sec="${tab}"]`).click();
    const targets = await page.locator(".mod-target").evaluateAll((els) => els.map((e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && getComputedStyle(e).visibility !== "hidden" ? { x: r.left + r.width / 2, y: r.top + r.height / 2, h: r.height, band: e.id === "noiseBand" } : null;
    }).filter(Boolean));
    for (const t of targets) {
      const points = t.band ? [t.y - t.h / 2 + 3, t.y, t.y + t.h / 2 - 3] : [t.y];
      for (const y of points) {
        await page.mouse.click(t.x, y);
        await settle(page, 10);
        for (const route of await page.locator(".flower .petal").evaluateAll((els) => els.map((e) => e.dataset.route)))
          found.add(route);
        await page.keyboard.press("Escape");
      }
    }
  }
  await page.keyboard.press("m");

  // easy mode adds the M2/M3 boxes
  await page.evaluate(() => window.__applyMode("easy", false));
  await settle(page, 30);
  await collect(page, found, {});

  const missing = ids.filter((id) => !found.has(id));
  assert.deepEqual(missing, []);
  assert.deepEqual(errors, []);
});

test("AUTO GAIN: the lamp follows the matched volume; a weak signal flashes", async () => {
  // The page waits 180 ms for the volume to follow and flashes for 600 ms: on a held clock these
  // are the page's milliseconds, however long the machine takes between the steps.
  const { page } = await openPro(harness, { answers: { autoGain: { value: true } }, heldClock: true });
  const box = page.locator("#masterAutoGain");
  const classes = () => box.evaluate((e) => ["synced", "stale", "nosig"].filter((c) => e.classList.contains(c)));
  const volume = async (db) => {
    await page.evaluate((v) => window.__mock.setParam("volume", v), db);
    await page.clock.runFor(30);
  };
  assert.deepEqual(await classes(), []);
  await box.click();
  await page.clock.runFor(1);   // the answer
  await volume(-6);
  assert.deepEqual(await classes(), ["synced"]);
  await volume(-5);
  assert.deepEqual(await classes(), ["stale"]);
  await volume(-6);
  assert.deepEqual(await classes(), ["synced"]);
  await page.evaluate(() => { window.__mock.answers.autoGain = { value: false }; });
  await box.click();
  await page.clock.runFor(30);
  assert.deepEqual(await classes(), ["synced", "nosig"]);
  await page.clock.runFor(600);
  assert.deepEqual(await classes(), ["synced"]);

  // No answer to match at all: the volume is recorded once the page gave up waiting for it.
  await page.evaluate(() => { window.__mock.answers.autoGain = { value: true }; });
  await volume(-12);
  assert.deepEqual(await classes(), ["stale"]);
  await box.click();
  await page.clock.runFor(179);
  assert.deepEqual(await classes(), ["stale"]);
  await page.clock.runFor(2);
  assert.deepEqual(await classes(), ["synced"]);
});

test("dice: roll, Alt for variation, Shift (also with Alt) for undo; only a success flashes", async () => {
  const { page } = await openPro(harness);
  const dice = page.locator("#diceBtn");
  // counted as it happens: the flash lasts 180 ms, shorter than a busy machine's round trip
  await dice.evaluate((el) => {
    window.__flashes = 0;
    new MutationObserver(() => { if (el.classList.contains("flash")) window.__flashes++; }).observe(el, { attributes: true });
  });
  await dice.click();
  await dice.click({ modifiers: ["Alt"] });
  await dice.click({ modifiers: ["Shift", "Alt"] });
  await settle(page, 250);
  assert.deepEqual((await nativeCalls(page, "randomizePatch")).map((c) => c.params), [["roll"], ["variation"], ["undo"]]);
  assert.ok(await page.evaluate(() => window.__flashes) >= 1);
  assert.equal(await dice.evaluate((e) => e.classList.contains("flash")), false);
  await page.evaluate(() => { window.__mock.answers.randomizePatch = { value: false }; window.__flashes = 0; });
  await dice.click();
  await settle(page, 50);
  assert.equal(await page.evaluate(() => window.__flashes), 0);
});

test("tabs switch panels without changing the page height; the threshold dims while the envelope follows", async () => {
  const { page } = await openPro(harness);
  // The plug-in's own height, which the page asks of the host: the window here stays taller than
  // asked, and the page stretches the plug-in to fill it once the window has had its time to follow,
  // which on a busy machine may come in the middle of the tabs.
  const height = () => page.locator(".plugin").evaluate((e) => {
    const filled = e.style.minHeight;
    e.style.minHeight = "";
    const h = e.getBoundingClientRect().height;
    e.style.minHeight = filled;
    return h;
  });
  const before = await height();
  for (const tab of ["lfo", "env", "fx"]) {
    await page.locator(`.sec-tab[data-sec="${tab}"]`).click();
    assert.equal(await page.locator(`.sec-panel[data-sec="${tab}"]`).isVisible(), true);
    assert.equal(await height(), before);
  }
  const dim = () => page.locator("#envThreshCol").evaluate((e) => e.classList.contains("kdim"));
  assert.equal(await dim(), true);
  await setParam(page, "envMode", true);
  assert.equal(await dim(), false);
});

test("easy M2/M3 boxes: percent, bipolar around the centre, drag and reset", async () => {
  const { page } = await openPro(harness, { settings: { mode: "easy" } });
  await setParam(page, "macro2", 0.25);
  assert.equal(await text(page, "#easyM2 .easymbox"), "25%");
  await setParam(page, "macro2Pol", true);
  assert.equal(await text(page, "#easyM2 .easymbox"), "-50%");
  await page.locator("#easyM2 .easymbox").dblclick();
  await settle(page, 30);
  assert.equal(await lastValue(page, "macro2"), 0.5);
  await drag(page, "#easyM3 .easymbox", 0, -100);
  assert.ok(near(await lastValue(page, "macro3"), 0.5));
  assert.equal(await text(page, "#easyM3 .easymbox"), "50%");
});
