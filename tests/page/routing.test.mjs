// Modulation routing in Chromium: target slots (filling, overflow chip, picker), map mode and the
// flower (petals per target, band zones, macro locks, placement near the edges, keys).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, settle, nativeCalls } from "./support/index.mjs";
import { openPro, lastValue, gestures, clearRelayLog, setParam, drag, centre, near } from "./instrument-helpers.mjs";

let harness;
// Without the flower's spring, a click right after opening cannot land on a petal still in flight.
before(async () => { harness = await startHarness({ reducedMotion: "reduce" }); });
after(async () => { await harness?.close(); });

const lfo1 = '.lfo-targets[data-lfo="0"]';
const slotTexts = (page, group = lfo1) => page.locator(`${group} .tslot`).evaluateAll((els) =>
  els.map((e) => e.querySelector(".tsbtn").textContent + " " + e.querySelector(".tsamt").textContent));
const petals = (page) => page.locator(".flower .petal").evaluateAll((els) => els.map((e) => e.dataset.source));
const hub = (page) => page.locator(".flower .fhublabel").textContent();

async function openLfoTab(options = {}) {
  const opened = await openPro(harness, options);
  await opened.page.locator('.sec-tab[data-sec="lfo"]').click();
  return opened;
}

test("slots start with the targets that are on, then the table's order; automation brings an 'on' target in", async () => {
  const { page } = await openLfoTab();
  assert.deepEqual(await slotTexts(page), ["CUT 0", "RES 0", "FB 0", "TONE 0"]);
  assert.deepEqual(await slotTexts(page, '.lfo-targets[data-lfo="1"]'), ["CUT 0", "RES 0", "FB 0", "TONE 0"]);
  await setParam(page, "lfoToAmount", 0.4);
  assert.deepEqual(await slotTexts(page), ["AMT +40", "RES 0", "FB 0", "TONE 0"]);
  assert.equal(await page.locator(`${lfo1} .tslot`).first().evaluate((e) => e.classList.contains("on")), true);
  await setParam(page, "lfoToReso", -0.25);
  assert.equal(await page.locator(`${lfo1} .tslot`).nth(1).evaluate((e) => e.className), "tslot dropdown on neg");
  assert.equal(await page.locator(`${lfo1} .tmore`).isVisible(), false);
});

test("depths stored at load fill the slots in table order, whatever order the relays answer in", async () => {
  const { page } = await openLfoTab({
    initScript: () => { Object.assign(window.__mock.values, { lfoToAmount: 0.4, lfoToWidth: 0.2 }); },
  });
  assert.deepEqual(await slotTexts(page), ["WIDTH +20", "AMT +40", "CUT 0", "RES 0"]);
});

test("five targets on: four slots, the chip counts the fifth and opens a flower with it", async () => {
  const { page } = await openLfoTab();
  for (const [s, v] of [["Cutoff", 0.1], ["Reso", 0.2], ["Width", 0.3], ["GrMix", 0.4], ["Vol", -0.5]])
    await setParam(page, "lfoTo" + s, v);
  assert.deepEqual(await slotTexts(page), ["CUT +10", "RES +20", "WIDTH +30", "GR MIX +40"]);
  assert.equal(await page.locator(`${lfo1} .tmore`).textContent(), "+1");
  await page.locator(`${lfo1} .tmore`).click();
  await settle(page, 30);
  assert.equal(await hub(page), "LFO 1");
  assert.deepEqual(await petals(page), ["VOL"]);
  assert.equal(await page.locator(".flower .pval").textContent(), "-50");
});

test("picker: clusters, own amount, other slots locked; a new target zeroes the old one; CLEAR SLOT; amount drag and reset", async () => {
  const { page } = await openLfoTab();
  await setParam(page, "lfoToCutoff", 0.4);
  await page.locator(`${lfo1} .tsbtn`).first().click();
  const picker = page.locator(`${lfo1} .tslot.open .tpicker`);
  assert.deepEqual(await picker.locator(".tphead").allTextContents(), ["NOISE INJECT", "FX", "FILTER", "FINISH", "LFO", "OUTPUT"]);
  assert.deepEqual(await picker.locator(".tphead", { hasText: "LFO" }).count(), 1);
  assert.deepEqual(await picker.locator(".tpitem[data-suffix^='Lfo']").evaluateAll((els) => els.map((e) => e.dataset.suffix)),
    ["Lfo2Rate", "Lfo2Depth"]);
  assert.equal(await picker.locator('.tpitem[data-suffix="Cutoff"] .tpamt').textContent(), "+40");
  assert.deepEqual((await picker.locator(".tpitem.lock").evaluateAll((els) => els.map((e) => e.dataset.suffix))).sort(),
    ["FbAmount", "Reso", "Tilt"]);
  await clearRelayLog(page);
  await picker.locator('.tpitem[data-suffix="Drive"]').click();
  await settle(page, 20);
  assert.equal(await lastValue(page, "lfoToCutoff"), 0);
  assert.deepEqual(await gestures(page, "lfoToCutoff"), ["sliderDragStarted", "sliderDragEnded"]);
  assert.deepEqual(await slotTexts(page), ["DRV 0", "RES 0", "FB 0", "TONE 0"]);
  assert.equal(await page.locator(`${lfo1} .tslot.open`).count(), 0);

  await drag(page, `${lfo1} .tslot:nth-child(1) .tsamt`, 0, -50);
  assert.ok(near(await lastValue(page, "lfoToDrive"), 0.5));
  await page.locator(`${lfo1} .tslot:nth-child(1) .tsamt`).dblclick();
  await settle(page, 20);
  assert.equal(await lastValue(page, "lfoToDrive"), 0);

  await page.locator(`${lfo1} .tsbtn`).nth(1).click();
  await page.locator(`${lfo1} .tslot.open .tpclear`).click();
  await settle(page, 20);
  assert.deepEqual(await slotTexts(page), ["DRV 0", "-- --", "FB 0", "TONE 0"]);
  await clearRelayLog(page);
  await drag(page, `${lfo1} .tslot:nth-child(2) .tsamt`, 0, -50);
  assert.deepEqual(await page.evaluate(() => window.__mock.relayMessages.length), 0);
});

test("map mode: from easy it switches to pro (stored); petals per target; Escape closes the flower, m leaves map mode", async () => {
  const { page } = await openPro(harness, { settings: { mode: "easy" } });
  await page.keyboard.press("m");
  await settle(page, 30);
  assert.equal(await page.evaluate(() => document.body.className.includes("mode-map")), true);
  assert.equal(await page.evaluate(() => document.body.classList.contains("mode-easy")), false);
  assert.deepEqual((await nativeCalls(page, "setUiSetting")).map((c) => c.params), [["mode", "pro"]]);

  const open = async (selector, at) => {
    const p = at || (await centre(page, selector));
    await page.mouse.click(p.x, p.y);
    await settle(page, 20);
  };
  await open('.knob[data-param="cutoff"]');
  assert.deepEqual(await petals(page), ["LFO1", "LFO2", "ENV", "M1", "M2", "M3"]);
  assert.equal(await hub(page), "CUTOFF");
  await open('.knob[data-param="cutoff"]');
  assert.equal(await page.locator(".flower").count(), 0, "a second click on the same target closes it");

  await page.locator('.sec-tab[data-sec="lfo"]').click({ force: true });
  await page.locator('.sec-tab[data-sec="lfo"]').evaluate((e) => e.click());
  await open("#rateKnob");
  assert.deepEqual(await petals(page), ["LFO2", "ENV", "M1", "M2", "M3"]);
  assert.equal(await hub(page), "LFO1 RATE");
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".flower").count(), 0);
  await page.locator('.sec-tab[data-sec="env"]').evaluate((e) => e.click());
  await open('.valknob[data-param="envThresh"]');
  assert.deepEqual(await petals(page), ["M1", "M2", "M3"]);

  const { box } = await centre(page, "#noiseBand");
  await open(null, { x: box.x + box.width / 2, y: box.y + box.height * 0.5 });
  assert.equal(await hub(page), "BP SWP");
  await open(null, { x: box.x + box.width / 2, y: box.y + box.height - 3 });
  assert.equal(await hub(page), "BP LO");

  await open(null, { x: 320, y: 8 });
  assert.equal(await page.locator(".flower").count(), 0, "a click off every target closes the flower");
  await page.keyboard.press("m");
  assert.equal(await page.evaluate(() => document.body.classList.contains("mode-map")), false);
});

test("petals: drag over 200 px, double-click to 0; one macro at a time per target", async () => {
  const { page } = await openPro(harness);
  await setParam(page, "macro1ToCutoff", 0.3);
  await page.locator("#mapBtn").click();
  const p = await centre(page, '.knob[data-param="cutoff"]');
  await page.mouse.click(p.x, p.y);
  await settle(page, 20);
  const locked = () => page.locator(".flower .petal.petal-locked").evaluateAll((els) => els.map((e) => e.dataset.source));
  assert.deepEqual(await locked(), ["M2", "M3"]);
  await page.locator('.flower .petal[data-source="M1"]').dblclick();
  await settle(page, 20);
  assert.equal(await lastValue(page, "macro1ToCutoff"), 0);
  assert.deepEqual(await locked(), []);

  await clearRelayLog(page);
  const env = await centre(page, '.flower .petal[data-source="ENV"]');
  await drag(page, null, 0, -50, { at: env });
  assert.ok(near(await lastValue(page, "envToCutoff"), 0.5));
  assert.deepEqual(await gestures(page, "envToCutoff"), ["sliderDragStarted", "sliderDragEnded"]);
  assert.equal(await page.locator('.flower .petal[data-source="ENV"] .pval').textContent(), "+50");
  await setParam(page, "macro3ToCutoff", -0.2);
  assert.deepEqual(await locked(), ["M1", "M2"]);
});

test("a flower near an edge spreads its petals over the free side; petals stay inside the plug-in", async () => {
  const { page } = await openPro(harness);
  await page.locator("#mapBtn").click();
  const plugin = await page.locator(".plugin").boundingBox();
  for (const [selector, side] of [['.knob[data-param="width"]', "left"], ['.knob[data-param="cutoff"]', "right"]]) {
    const k = await centre(page, selector);
    await page.mouse.click(k.x, k.y);
    await settle(page, 30);
    const boxes = await page.locator(".flower .petal .pface").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    assert.equal(boxes.length, 6);
    for (const b of boxes) {
      assert.ok(b.left >= plugin.x + 7 && b.right <= plugin.x + plugin.width - 7, `${selector} petal inside`);
      assert.ok(side === "left" ? b.left + b.width / 2 <= k.x + 1 : b.left + b.width / 2 >= k.x - 1, `${selector} ${side}`);
    }
    await page.keyboard.press("Escape");
  }
});

test("the m key is ignored in text fields", async () => {
  const { page } = await openPro(harness);
  await page.locator('.sec-tab[data-sec="env"]').click();
  await page.locator('.macroname[data-macro="0"]').click();
  await page.keyboard.press("m");
  assert.equal(await page.evaluate(() => document.body.classList.contains("mode-map")), false);
});
