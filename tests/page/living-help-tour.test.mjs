// Hover help and the tour in Chromium: texts with live values in the page language, the tour's
// steps, buttons, mode and tab restoration, "tourSeen".
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, loadTables, nativeCalls, settle } from "./support/index.mjs";
import { TOUR_STEPS } from "../../WebUI/src/tour.js";

const tables = loadTables();
let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

const bubble = (page) => page.evaluate(() => {
  const b = document.getElementById("tipBubble");
  return { open: b.classList.contains("open"), cap: b.querySelector(".bub-cap")?.textContent,
           body: b.querySelector(".bub-body")?.textContent };
});
const hover = (page, selector) => page.evaluate((s) => {
  document.querySelector(s).dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
}, selector);

test("hover help: the title toggles it; controls explain themselves with their live state, in the page language", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await harness.open({ settings: { tourSeen: true, mode: "pro" } });
  await page.evaluate(() => { window.__mock.setParam("noiseModel", 1); window.__mock.setParam("lfoToDrive", -0.25); });
  await settle(page);
  await page.click("#titleTip");
  let b = await bubble(page);
  assert.equal(b.open, true);
  assert.equal(b.cap, "TARNOVELA");
  await hover(page, "#noiseSr");
  assert.equal((await bubble(page)).cap, "DENSITY · Noise");
  await page.evaluate(() => document.querySelector('.sec-tab[data-sec="lfo"]').click());
  await settle(page);
  await hover(page, '.lfo-targets[data-lfo="0"] .tslot.on');
  b = await bubble(page);
  assert.equal(b.cap, "ROUTE · LFO 1");
  assert.ok(b.body.endsWith(" Currently DRV at -25."), b.body);
  await hover(page, "[data-param='cutoff']");
  assert.equal((await bubble(page)).cap, "CUTOFF · Filter");
  // a language switch re-explains the same control
  await page.evaluate(() => { document.getElementById("habitat").click(); document.querySelector('#langSeg [data-v="de"]').click(); });
  b = await bubble(page);
  assert.equal(b.cap, "CUTOFF · Filter");
  assert.match(b.body, /Mitten- oder Eckfrequenz/);
  assert.deepEqual((await nativeCalls(page, "setUiSetting")).at(-1).params, ["lang", "de"]);
  await page.keyboard.press("Escape");
  await settle(page);
  assert.equal((await bubble(page)).open, false);
  await page.close();
});

test("hover help: every control explains itself, the polarity switches, the dice and the envelope's HOLD included", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await harness.open({ settings: { tourSeen: true, mode: "pro" } });
  await settle(page);
  await page.click("#titleTip");
  // Each control is hovered with the caption blanked first: one that stays blank has no entry.
  const silent = await page.evaluate(() => {
    const cap = document.querySelector("#tipBubble .bub-cap");
    const controls = document.querySelectorAll(".plugin :is([data-param], .polsw, [data-action], .vfader, .bandfader, .ratek, .tslot, #diceBtn)");
    const none = [];
    for (const el of controls) {
      cap.textContent = "";
      el.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
      if (cap.textContent === "") none.push(el.dataset.param || el.dataset.pol || el.id || el.className);
    }
    return { none, count: controls.length };
  });
  assert.ok(silent.count > 50, String(silent.count));
  // The LFO modules' enable heads have no entry of their own.
  assert.deepEqual(silent.none, ["lfoEnable", "lfo2Enable"]);
  for (const [selector, caption] of [['.polsw[data-pol="macro2Pol"]', "POLARITY · Macro 2"], ['[data-param="envHold"]', "HOLD · Env"],
    ["#diceBtn", "RANDOM"]]) {
    await hover(page, selector);
    assert.equal((await bubble(page)).cap, caption);
  }
  await page.close();
});

test("hover help: a head without an entry leaves the bubble as it is; a click outside the plug-in closes it", async () => {
  const { page } = await harness.open({ settings: { tourSeen: true } });
  await settle(page);
  await page.click("#titleTip");
  await hover(page, "#easyRing");
  assert.equal((await bubble(page)).cap, "MACRO 1");
  await hover(page, "#modeToggle");
  const before = await bubble(page);
  await hover(page, ".easy-engine .ehead");
  assert.deepEqual(await bubble(page), before);
  await page.evaluate(() => document.documentElement.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })));
  assert.equal((await bubble(page)).open, false);
  await page.close();
});

const tour = (page) => page.evaluate(() => ({
  open: document.getElementById("tourBackdrop").classList.contains("open"),
  count: document.getElementById("tourCount")?.textContent,
  title: document.getElementById("tourTitle")?.textContent,
  back: document.getElementById("tourBack")?.textContent,
  next: document.getElementById("tourNext")?.textContent,
  mode: document.body.classList.contains("mode-pro") ? "pro" : "easy",
  tab: document.querySelector(".sec-tab.on")?.dataset.sec,
  mascot: !document.getElementById("tourMascot").hidden,
  header: !document.getElementById("zurezid").classList.contains("tour-hidden"),
}));
const next = (page, n = 1) => page.evaluate((k) => { for (let i = 0; i < k; ++i) document.getElementById("tourNext").click(); }, n);

test("tour: starts after boot until seen, in the page language; LATER closes it and stores tourSeen", async () => {
  const { page } = await harness.open({ tour: true, settings: { lang: "fr" } });
  await settle(page, 100);
  const t = await tour(page);
  assert.deepEqual([t.open, t.count, t.title, t.back, t.next], [true, "1 / 15", "TRANSFORMEZ LE BRUIT EN TEXTURE", "PLUS TARD", "COMMENCER"]);
  assert.equal((await nativeCalls(page, "setKeyboardOwner")).at(-1).params[0], true);
  await page.evaluate(() => document.getElementById("tourBack").click());
  await settle(page);
  assert.equal((await tour(page)).open, false);
  assert.deepEqual((await nativeCalls(page, "setUiSetting")).map((c) => c.params), [["tourSeen", true]]);
  await page.close();
  const seen = await harness.open({ settings: { tourSeen: true } });
  await settle(seen.page, 100);
  assert.equal((await tour(seen.page)).open, false);
  await seen.page.close();
});

test("tour: steps switch mode and tab without storing them; closing restores the mode and tab it found", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await harness.open({ tour: true, settings: { mode: "pro" } });
  await settle(page, 100);
  await page.evaluate(() => window.__tourClose = () => document.getElementById("tourClose").click());
  // close at once, then start again from the settings with MOD2 selected
  await page.evaluate(() => window.__tourClose());
  await page.evaluate(() => { document.querySelector('.sec-tab[data-sec="env"]').click();
                              document.getElementById("habitat").click(); document.getElementById("cfgTourStart").click(); });
  await settle(page);
  let t = await tour(page);
  assert.deepEqual([t.open, t.mode, t.mascot, t.header], [true, "easy", true, false]);
  await next(page, 2);
  await page.evaluate(() => window.__tourClose());
  await settle(page);
  t = await tour(page);
  assert.deepEqual([t.open, t.mode, t.tab, t.mascot, t.header], [false, "pro", "env", false, true]);
  // again, to step 12, which selects MOD1; Escape closes
  await page.evaluate(() => { document.getElementById("habitat").click(); document.getElementById("cfgTourStart").click(); });
  await next(page, 11);
  await settle(page);
  t = await tour(page);
  assert.deepEqual([t.count, t.mode, t.tab, t.title, t.back], ["12 / 15", "pro", "lfo", "LFO MOVEMENT", "‹ BACK"]);
  await page.keyboard.press("Escape");
  await settle(page);
  t = await tour(page);
  assert.deepEqual([t.open, t.mode, t.tab], [false, "pro", "env"]);
  // the last step's button reads DONE and closes
  await page.evaluate(() => { document.getElementById("habitat").click(); document.getElementById("cfgTourStart").click(); });
  await next(page, 14);
  assert.equal((await tour(page)).next, "DONE");
  await next(page);
  assert.equal((await tour(page)).open, false);
  const stored = (await nativeCalls(page, "setUiSetting")).map((c) => c.params[0]);
  assert.ok(!stored.includes("mode"), stored.join());
  assert.ok(stored.every((k) => k === "tourSeen"), stored.join());
  await page.close();
});

test("tour: the spotlight wraps its target and the popover stays inside the plug-in", async () => {
  const { page } = await harness.open({ tour: true });
  await settle(page, 100);
  for (let i = 0; i < 15; ++i) {
    await settle(page, 0);
    const target = TOUR_STEPS[i].target;
    assert.ok(await page.evaluate((s) => !!document.querySelector(s), target), `step ${i + 1}: ${target} missing`);
    const g = await page.evaluate(() => {
      const p = document.querySelector(".plugin"), pop = document.getElementById("tourPopover"), hole = document.getElementById("tourHole");
      return { W: p.offsetWidth, H: p.offsetHeight, x: pop.offsetLeft, y: pop.offsetTop, w: pop.offsetWidth, h: pop.offsetHeight,
               hole: [hole.offsetLeft, hole.offsetTop, hole.offsetWidth, hole.offsetHeight] };
    });
    assert.ok(g.x >= 8 && g.x + g.w <= g.W - 8 + 0.5 && g.y >= 8 && g.y + g.h <= Math.max(g.H - 8, g.h + 8) + 0.5, `step ${i + 1}: ${JSON.stringify(g)}`);
    assert.ok(g.hole[2] > 12 && g.hole[3] > 12, `step ${i + 1} spotlight ${g.hole}`);
    await next(page);
  }
  await page.close();
});
