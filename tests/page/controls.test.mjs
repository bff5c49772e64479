// Each control kind in Chromium against the stand-in editor: drag spans and limits, Shift, wheel,
// double-click resets, choice cells, switches, rate and macro knobs, faders and redraw coalescing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, settle, until } from "./support/index.mjs";
import {
  openPro, lastValue, gestures, clearRelayLog, setParam, centre, drag, text, near,
} from "./instrument-helpers.mjs";

let harness;
let page;
before(async () => {
  harness = await startHarness();
  ({ page } = await openPro(harness));
});
after(async () => { await harness?.close(); });

const knob = (id) => `.knob[data-param="${id}"]`;

test("knob: 200 px for the whole range, 700 px with Shift, clamped to the range, each drag one gesture", async () => {
  await setParam(page, "width", 0);
  await clearRelayLog(page);
  await drag(page, knob("width"), 0, -100);
  assert.ok(near(await lastValue(page, "width"), 0.5));
  assert.equal(await text(page, knob("width") + " .kval"), "50%");
  await drag(page, knob("width"), 0, -300);
  assert.equal(await lastValue(page, "width"), 1);
  await drag(page, knob("width"), 0, 350, { shift: true });
  assert.ok(near(await lastValue(page, "width"), 0.5));
  await drag(page, knob("width"), 0, 600);
  assert.equal(await lastValue(page, "width"), 0);
  assert.deepEqual(await gestures(page, "width"), Array(4).fill(["sliderDragStarted", "sliderDragEnded"]).flat());
});

test("value box drags like a knob and shows its short text; a skewed range moves in normalised steps", async () => {
  await setParam(page, "mix", 1);
  await drag(page, '.valknob[data-param="mix"]', 0, 100);
  assert.ok(near(await lastValue(page, "mix"), 0.5), String(await lastValue(page, "mix")));
  assert.equal(await text(page, '.valknob[data-param="mix"]'), "50%");
  await setParam(page, "shHz", 200);
  await drag(page, '.valknob[data-param="shHz"]', 0, -100);
  // normalised 0.5 with skew 0.3: 200 + 7800 * 0.5^(1/0.3)
  const hz = await lastValue(page, "shHz");
  assert.ok(near(hz, 200 + 7800 * Math.pow(0.5, 1 / 0.3), 0.05), String(hz));
});

test("wheel: 2 % a notch, 0.5 % with Shift, one gesture while the wheel turns", async () => {
  // The gesture ends after a pause in the page's time: its clock is held, so two notches are one
  // turn however long the machine takes between them.
  const { page: held } = await openPro(harness, { heldClock: true });
  await held.evaluate(() => window.__mock.setParam("grMix", 0.5));
  await held.clock.runFor(50);
  await clearRelayLog(held);
  const p = await centre(held, knob("grMix"));
  await held.mouse.move(p.x, p.y);
  await held.mouse.wheel(0, -100);
  await held.mouse.wheel(0, -100);
  const sent = (n) => until(held, (k) => window.__mock.relayMessages.filter((m) => m.id === "grMix").length >= k, n);
  await sent(3);
  await held.clock.runFor(300);
  assert.ok(near(await lastValue(held, "grMix"), 0.54));
  assert.deepEqual(await gestures(held, "grMix"), ["sliderDragStarted", "sliderDragEnded"]);
  await held.keyboard.down("Shift");
  await held.mouse.wheel(0, 100);
  await held.keyboard.up("Shift");
  await sent(6);
  await held.clock.runFor(300);
  assert.ok(near(await lastValue(held, "grMix"), 0.535));
  assert.deepEqual(await gestures(held, "grMix"), ["sliderDragStarted", "sliderDragEnded", "sliderDragStarted", "sliderDragEnded"]);
});

test("double-click resets to the page's values; the cutoff by filter type", async () => {
  const cases = [
    [0, 20], [0.5, 1000], [1, 20000], // filterType Low Cut, Bandpass, High Cut
  ];
  for (const [type, hz] of cases) {
    await setParam(page, "filterType", type);
    await setParam(page, "cutoff", 5000);
    await clearRelayLog(page);
    await page.locator(knob("cutoff")).dblclick();
    await settle(page, 30);
    assert.ok(near(await lastValue(page, "cutoff"), hz, 0.01), `type ${type}`);
    assert.deepEqual((await gestures(page, "cutoff")).slice(-2), ["sliderDragStarted", "sliderDragEnded"]);
  }
  const resets = [["resonance", 5, 0.1], ["amount", 0.7, 0], ["shTilt", 0.6, 0], ["ndRelease", 20, 150], ["grFeedback", 0.9, 0]];
  for (const [id, from, to] of resets) {
    await setParam(page, id, from);
    await page.locator(knob(id)).dblclick();
    await settle(page, 30);
    assert.ok(near(await lastValue(page, id), to, 0.01), id);
  }
  await page.locator('.sec-tab[data-sec="env"]').click();
  await setParam(page, "envThresh", 0);
  await page.locator('.valknob[data-param="envThresh"]').dblclick();
  await settle(page, 30);
  assert.ok(near(await lastValue(page, "envThresh"), -24, 0.01));
  await page.locator('.sec-tab[data-sec="fx"]').click();
});

test("choice cells: combo order and selection, cycle wraps, dropdown opens and closes, toggle flips", async () => {
  const cells = page.locator('.seg[data-param="filterType"] .cell');
  assert.deepEqual(await cells.allTextContents(), ["HCUT", "BP", "LCUT"]);
  await cells.first().click();
  assert.equal(await lastValue(page, "filterType"), 1);
  assert.equal(await page.locator('.seg[data-param="filterType"] .cell.on').textContent(), "HCUT");

  await setParam(page, "noiseInject", 1);
  const cycle = page.locator('.seg[data-param="noiseInject"]');
  assert.equal(await cycle.textContent(), "AGGRO");
  await cycle.click();
  assert.equal(await lastValue(page, "noiseInject"), 0);
  assert.equal(await cycle.textContent(), "SOFT");

  const dd = page.locator('.dropdown[data-param="grDelay"]');
  assert.equal(await dd.locator(".ddbtn").textContent(), "1/8");
  await dd.locator(".ddbtn").click();
  assert.equal(await dd.evaluate((e) => e.classList.contains("open")), true);
  await dd.locator(".dditem").nth(3).click();
  assert.equal(await lastValue(page, "grDelay"), 3 / 5);
  assert.equal(await dd.evaluate((e) => e.classList.contains("open")), false);
  await dd.locator(".ddbtn").click();
  await page.mouse.click(320, 5);
  assert.equal(await dd.evaluate((e) => e.classList.contains("open")), false);

  const toggle = page.locator('.toggle[data-param="ndMode"]');
  assert.equal(await toggle.textContent(), "FLW");
  await toggle.click();
  assert.equal(await lastValue(page, "ndMode"), true);
  assert.equal(await toggle.textContent(), "TRG");
});

test("rate knob: free rate in Hz with a gesture; synced, 240 px over the divisions without a slider gesture", async () => {
  await page.locator('.sec-tab[data-sec="lfo"]').click();
  await setParam(page, "lfoSync", false);
  await clearRelayLog(page);
  await drag(page, "#rateKnob", 0, -20);
  assert.ok((await lastValue(page, "lfoRateHz")) > 1);
  assert.deepEqual(await gestures(page, "lfoRateHz"), ["sliderDragStarted", "sliderDragEnded"]);
  assert.match(await text(page, "#rateKnob .kval"), /^\d+\.\d\d Hz$/);

  await setParam(page, "lfoSync", true);
  await setParam(page, "lfoSyncDiv", 0);
  await clearRelayLog(page);
  assert.equal(await text(page, "#rateKnob .klabel"), "DIVISION");
  await drag(page, "#rateKnob", 0, -240 * 3 / 14);
  assert.ok(near(await lastValue(page, "lfoSyncDiv"), 3 / 14));
  assert.equal(await text(page, "#rateKnob .kval"), "1/4.");
  await drag(page, "#rateKnob", 0, -240);
  assert.equal(await lastValue(page, "lfoSyncDiv"), 1);
  assert.deepEqual(await gestures(page, "lfoRateHz"), []);
  await page.locator('.sec-tab[data-sec="fx"]').click();
});

test("macro knob: the polarity switch recentres the macro; bipolar text and reset around the centre", async () => {
  await page.locator('.sec-tab[data-sec="env"]').click();
  await setParam(page, "macro1Pol", false);
  await setParam(page, "macro1", 0.8);
  const pol = page.locator('.polsw[data-pol="macro1Pol"]');
  await pol.click();
  await settle(page, 30);
  assert.equal(await lastValue(page, "macro1Pol"), true);
  assert.equal(await lastValue(page, "macro1"), 0.5);
  assert.equal(await text(page, '.knob[data-param="macro1"] .kval'), "0%");
  await setParam(page, "macro1", 0.75);
  assert.equal(await text(page, '.knob[data-param="macro1"] .kval'), "+50%");
  await pol.click();
  await settle(page, 30);
  assert.equal(await lastValue(page, "macro1"), 0);
  await setParam(page, "macro1Pol", true);
  await setParam(page, "macro1", 0.9);
  await page.locator('.knob[data-param="macro1"]').dblclick();
  await settle(page, 30);
  assert.equal(await lastValue(page, "macro1"), 0.5);
  await page.locator('.sec-tab[data-sec="fx"]').click();
});

test("SR/DENS fader follows the noise model: caption, the cycles shown, the double-click target", async () => {
  await setParam(page, "noiseModel", 1);
  assert.equal(await text(page, "#noiseSrLabel"), "DENS");
  assert.equal(await page.locator('[data-param="noiseType"]').isVisible(), false);
  assert.equal(await page.locator('[data-param="noiseCrackleType"]').isVisible(), true);
  assert.equal(await page.locator("#noiseSrPosSeg").evaluate((e) => e.classList.contains("disabled")), true);
  await setParam(page, "noiseDensity", 0.2);
  await page.locator("#noiseSr").dblclick();
  await settle(page, 30);
  assert.equal(await lastValue(page, "noiseDensity"), 1);
  await setParam(page, "noiseModel", 0);
  assert.equal(await text(page, "#noiseSrLabel"), "SR");
  await setParam(page, "noiseSrHz", 1000);
  await page.locator("#noiseSr").dblclick();
  await settle(page, 30);
  assert.ok(near(await lastValue(page, "noiseSrHz"), 192000, 0.5));
});

test("vertical fader: its own travel for the whole range; Shift 700 px", async () => {
  await setParam(page, "filterDrive", 0);
  const { box } = await centre(page, "#filterDrive");
  const travel = box.height - 2 - 12; // the fader's inner height less the handle
  await drag(page, "#filterDrive", 0, -travel / 2);
  assert.ok(near(await lastValue(page, "filterDrive"), 0.5, 0.02));
  await drag(page, "#filterDrive", 0, 70, { shift: true });
  assert.ok(near(await lastValue(page, "filterDrive"), 0.4, 0.02));
});

test("band fader: a pair closer than the gap is spread on the first touch; the band moves as one", async () => {
  const n = (hz) => Math.pow((hz - 20) / 19980, 0.25);
  const hzOf = (v) => 20 + 19980 * Math.pow(v, 4);
  await setParam(page, "noiseLoHz", hzOf(0.9));
  await setParam(page, "noiseHiHz", hzOf(0.95));
  await clearRelayLog(page);
  const hi = await centre(page, "#noiseBand .bandhandle.hi");
  await drag(page, "#noiseBand", 0, 0, { at: hi });
  assert.ok(near(n(await lastValue(page, "noiseLoHz")), 0.75));
  assert.ok(near(n(await lastValue(page, "noiseHiHz")), 1));

  await setParam(page, "noiseLoHz", hzOf(0.2));
  await setParam(page, "noiseHiHz", hzOf(0.6));
  const { box } = await centre(page, "#noiseBand");
  const travel = box.height - 2 - 12;
  const mid = { x: box.x + box.width / 2, y: box.y + 1 + 6 + travel * (1 - 0.4) };
  await drag(page, "#noiseBand", 0, -travel * 0.6, { at: mid });
  assert.ok(near(n(await lastValue(page, "noiseLoHz")), 0.6, 0.01));
  assert.ok(near(n(await lastValue(page, "noiseHiHz")), 1, 0.01));
  await page.locator("#noiseBand").dblclick();
  await settle(page, 30);
  assert.ok(near(await lastValue(page, "noiseLoHz"), 20, 0.01));
  assert.ok(near(await lastValue(page, "noiseHiHz"), 20000, 0.5));
});

test("horizontal slider: track width for the whole range", async () => {
  await page.addStyleTag({ content: ".mix-pro { visibility: visible !important; pointer-events: auto !important; }" });
  await setParam(page, "mix", 0);
  const { box } = await centre(page, ".hslider .hstrack");
  await drag(page, ".hslider", box.width / 4, 0, { at: { x: box.x + 2, y: box.y + 3 } });
  assert.ok(near(await lastValue(page, "mix"), 0.25, 0.01));
  assert.equal(await text(page, ".hslider .hsval"), "25%");
});

test("a burst of relay changes redraws a knob once per animation frame", async () => {
  const changes = await page.evaluate(() => new Promise((resolve) => {
    const val = document.querySelector('.knob[data-param="cutoff"] .kval');
    let count = 0;
    const observer = new MutationObserver(() => count++);
    observer.observe(val, { childList: true, characterData: true, subtree: true });
    for (let i = 0; i < 40; i++) window.__JUCE__.backend.emitByBackend("__juce__slidercutoff",
      JSON.stringify({ eventType: "valueChanged", value: 100 + i * 10 }));
    requestAnimationFrame(() => requestAnimationFrame(() => { observer.disconnect(); resolve(count); }));
  }));
  assert.ok(changes <= 2, `${changes} redraws`);
  assert.equal(await text(page, '.knob[data-param="cutoff"] .kval'), "490 Hz");
});
