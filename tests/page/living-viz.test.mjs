// The canvas, the meters and the Macro-1 ring fed by "viz" events and the parameters, in Chromium.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, loadTables, nativeCalls, settle, until } from "./support/index.mjs";
import { openPro } from "./instrument-helpers.mjs";

const tables = loadTables();
let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

const open = () => harness.open({ settings: { tourSeen: true } });
const frames = (page, n) => page.evaluate((k) => new Promise((resolve) => {
  const step = (i) => (i ? requestAnimationFrame(() => step(i - 1)) : resolve());
  step(k);
}), n);
const emit = (page, payloads) => page.evaluate((ps) => ps.forEach((p) => window.__mock.emit("viz", p)), payloads);
const viz = (page) => page.evaluate(() => ({ ...window.__korvaLiving.viz }));

test("viz events: band values clamped, hits only raise the pulse, levels floored at 0, bad keys and empty events ignored", async () => {
  const { page, errors } = await open();
  await emit(page, [{ low: 2, mid: 0.4, high: -1, inLvl: -0.5, outLvl: 0.25, hit: 7 }, { hit: 0.3, mid: "loud" }, null]);
  await settle(page, 20);
  const v = await viz(page);
  assert.deepEqual([v.low, v.mid, v.high, v.inLvl, v.outLvl], [1, 0.4, 0, 0, 0.25]);
  // One hit of 1 decays by 0.86 per frame; the smaller hit that followed did not lower it.
  const k = Math.round(Math.log(v.pop) / Math.log(0.86));
  assert.ok(k >= 1 && Math.abs(v.pop - 0.86 ** k) < 1e-9, `pop ${v.pop}`);
  assert.ok(Math.abs(v.frame.popScale - (1 + 0.14 * v.pop)) < 1e-9);
  await frames(page, 45);
  assert.equal((await viz(page)).pop, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a hit of 1 makes the next frame 12 % larger", async () => {
  const { page } = await open();
  const scale = await page.evaluate(() => new Promise((resolve) => {
    window.__JUCE__.backend.emitByBackend("viz", JSON.stringify({ hit: 1 }));
    requestAnimationFrame(() => resolve(window.__korvaLiving.viz.frame.popScale));
  }));
  assert.ok(Math.abs(scale - (1 + 0.14 * 0.86)) < 1e-9, String(scale));
  await page.close();
});

test("resonance sets the ellipse count: 8 at its bottom, 24 at its top", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await open();
  for (const [reso, lines] of [[0.1, 8], [10, 24]]) {
    await page.evaluate((r) => window.__mock.setParam("resonance", r), reso);
    await settle(page);
    assert.equal((await viz(page)).frame.lines, lines);
  }
  await page.close();
});

test("meters: -48 dB or less empty, -24 dB half, 0 dB full; the peak tick falls back slowly", async () => {
  // The tick falls back frame by frame: on a held clock the frames are the page's, however long
  // the machine takes between the steps.
  const { page } = await harness.open({ settings: { tourSeen: true }, heldClock: true });
  const meter = () => page.evaluate(() => ["mtIn", "mtOut"].map((id) => {
    const m = document.getElementById(id);
    return [parseFloat(m.querySelector(".mtfill").style.height), parseFloat(m.querySelector(".mtpeak").style.bottom)];
  }));
  await emit(page, [{ inLvl: 1, outLvl: 10 ** (-24 / 20) }]);
  await page.clock.runFor(50);
  assert.deepEqual((await meter()).map((m) => m[0]), [100, 50]);
  await emit(page, [{ inLvl: 10 ** (-50 / 20), outLvl: 0 }]);
  await page.clock.runFor(50);
  const [[inFill, inPeak], [outFill, outPeak]] = await meter();
  assert.equal(inFill, 0);
  assert.equal(outFill, 0);
  assert.ok(inPeak > 50 && inPeak < 100, `peak ${inPeak}`);
  assert.ok(outPeak > 20 && outPeak < 50, `peak ${outPeak}`);
  await page.close();
});

test("VISUALIZER off hides the canvas, empties the pools and is stored; on restarts it", async () => {
  const { page } = await open();
  await emit(page, [{ high: 1, hit: 1 }]);
  await settle(page);
  await page.evaluate(() => { document.getElementById("habitat").click(); document.querySelector('#vizSeg [data-v="false"]').click(); });
  await settle(page);
  const off = await page.evaluate(() => ({
    cls: document.querySelector(".vizcanvas").classList.contains("viz-off"),
    label: getComputedStyle(document.querySelector(".vizcanvas > .viz-off")).display,
  }));
  assert.deepEqual(off, { cls: true, label: "block" });
  const before = (await viz(page)).frame;
  await frames(page, 3);
  assert.deepEqual((await viz(page)).frame, before, "no frames while off");
  assert.deepEqual((await nativeCalls(page, "setUiSetting")).map((c) => c.params), [["bullseye", false]]);
  await page.evaluate(() => document.querySelector('#vizSeg [data-v="true"]').click());
  await frames(page, 3);
  assert.notDeepEqual((await viz(page)).frame, before);
  await page.close();
});

test("Macro-1 ring: bipolar 0.75 reads +50 %, its arc runs from the top to 435 degrees, the glow is half on", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await open();
  await page.evaluate(() => { window.__mock.setParam("macro1Pol", true); window.__mock.setParam("macro1", 0.75); });
  await settle(page);
  const got = await page.evaluate(() => ({
    text: document.getElementById("easyM1Val").textContent,
    glow: document.getElementById("m1Glow").style.getPropertyValue("--m1"),
    d: document.querySelector("#easyRing .m1arc").getAttribute("d"),
  }));
  assert.equal(got.text, "+50%");
  assert.equal(got.glow, "0.5");
  const pt = (deg) => [123 + 108 * Math.cos(((deg - 90) * Math.PI) / 180), 123 + 108 * Math.sin(((deg - 90) * Math.PI) / 180)];
  const nums = got.d.match(/-?[\d.]+/g).map(Number);
  const [sx, sy] = pt(360), [ex, ey] = pt(435);
  assert.ok(Math.abs(nums[0] - sx) < 0.01 && Math.abs(nums[1] - sy) < 0.01, got.d);
  assert.ok(Math.abs(nums.at(-2) - ex) < 0.01 && Math.abs(nums.at(-1) - ey) < 0.01, got.d);
  await page.evaluate(() => window.__mock.setParam("macro1Pol", false));
  await settle(page);
  assert.equal(await page.evaluate(() => document.getElementById("easyM1Val").textContent), "75%");
  await page.close();
});

test("reduced motion: the still frame stays through a resize and a theme change, until the display is switched off and on", { skip: !tables && "no parameter table" }, async () => {
  const { page } = await harness.open({
    settings: { tourSeen: true },
    initScript: () => {
      const real = window.matchMedia.bind(window);
      window.matchMedia = (q) => (String(q).includes("reduced-motion")
        ? { matches: true, media: q, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }
        : real(q));
    },
  });
  const lines = async () => (await viz(page)).frame.lines;
  const first = await lines();
  await page.evaluate(() => window.__mock.setParam("resonance", 10));
  await settle(page);
  assert.equal(await lines(), first, "a parameter change alone leaves the still frame");

  await page.setViewportSize({ width: 600, height: 500 });
  await page.evaluate(() => window.dispatchEvent(new Event("resize")));
  await page.evaluate(() => { document.getElementById("habitat").click(); document.querySelector('#themeSeg [data-v="white"]').click(); });
  await settle(page);
  assert.equal(await lines(), first, "resized and re-themed, it is still the same frame");

  await page.evaluate(() => { document.querySelector('#vizSeg [data-v="false"]').click(); document.querySelector('#vizSeg [data-v="true"]').click(); });
  await settle(page);
  assert.equal(await lines(), 24, "switched off and on, it shows the newest values");
  await page.close();
});

test("the meters' loop rests once both meters are at the floor, and whenever they are hidden (pro mode)", async () => {
  const { page } = await open();
  const meters = () => page.evaluate(() => window.__korvaLiving.meters());
  // Just above the floor (-47 dB): the peak tick has little to fall.
  await emit(page, [{ inLvl: 10 ** (-47 / 20), outLvl: 0 }]);
  await settle(page);
  assert.equal((await meters()).awake, true);
  await emit(page, [{ inLvl: 0, outLvl: 10 ** (-60 / 20) }]);
  await until(page, () => !window.__korvaLiving.meters().awake);
  assert.deepEqual((await meters()).peaks, [0, 0]);

  await page.evaluate(() => document.getElementById("modeToggle").click());
  await emit(page, [{ inLvl: 1, outLvl: 1 }]);
  await settle(page);
  assert.equal((await meters()).awake, false, "hidden meters do not run");
  await page.evaluate(() => document.getElementById("modeToggle").click());
  await settle(page);
  assert.equal((await meters()).awake, true, "back in easy mode they show the level at once");
  await page.close();
});

test("the night scenes move in frames of their own: never in a canvas frame, never both scenes in one", async () => {
  // Each frame the web view renders repaints the box around all that changed in it: the header's
  // scene and the stage, or a scene and the canvas, moving together repaint most of the window.
  const { page } = await open();
  await page.evaluate(() => {
    const LOOPS = new Set(["twinkle", "drift", "hover", "bob"]);
    const log = (window.__frameLog = []);
    const times = new Map();
    let canvasFrame = window.__korvaLiving.viz.frame;
    // Runs after each frame's callbacks, so it sees what that frame drew.
    const afterFrame = () => {
      const moved = new Set();
      for (const a of document.getAnimations()) {
        if (!LOOPS.has(a.animationName) || a.playState !== "paused") continue;
        if (times.has(a) && times.get(a) !== a.currentTime) moved.add(a.effect.target.closest("#habitat") ? "header" : "stage");
        times.set(a, a.currentTime);
      }
      const canvas = window.__korvaLiving.viz.frame !== canvasFrame;
      canvasFrame = window.__korvaLiving.viz.frame;
      log.push({ canvas, scenes: [...moved] });
    };
    const frame = () => { setTimeout(afterFrame, 0); if (log.length < 2000) requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
  });
  await until(page, () => ["header", "stage"].every((s) => window.__frameLog.filter((f) => f.scenes.includes(s)).length >= 6)
                          && window.__frameLog.filter((f) => f.canvas).length >= 12);
  const log = await page.evaluate(() => window.__frameLog);
  assert.deepEqual(log.filter((f) => f.canvas && f.scenes.length), [], "a scene moved in a canvas frame");
  assert.deepEqual(log.filter((f) => f.scenes.length > 1), [], "both scenes moved in one frame");
  await page.close();
});

test("a host automating a knob redraws it in the canvas's frames, and without them one frame in two at most", { skip: !tables && "no parameter table" }, async () => {
  // Each frame the web view renders costs the window a paint: the knob's redraws share the frames the
  // canvas draws for the "viz" events, and with the display off they come at most every 30 ms.
  const { page: p } = await openPro(harness);
  const record = (displayOn) => p.evaluate((on) => new Promise((resolve) => {
    document.getElementById("habitat").click();
    document.querySelector(`#vizSeg [data-v="${on}"]`).click();
    document.getElementById("habitat").click();
    const ptr = document.querySelector('[data-param="cutoff"] .kptr');
    const frames = [];
    let lastX = ptr.getAttribute("x2"), canvasFrame = window.__korvaLiving.viz.frame, i = 0, seen = 0;
    const automate = setInterval(() => window.__mock.setParam("cutoff", 200 + 400 * (++i % 40)), 4);
    const viz = setInterval(() => window.__mock.emit("viz", { low: (i % 7) / 10 }), 33);
    const afterFrame = (now) => {
      const knob = ptr.getAttribute("x2") !== lastX, canvas = window.__korvaLiving.viz.frame !== canvasFrame;
      lastX = ptr.getAttribute("x2");
      canvasFrame = window.__korvaLiving.viz.frame;
      if (knob) frames.push({ now, canvas });
      if (frames.length < 40 && ++seen < 400) requestAnimationFrame((t) => setTimeout(() => afterFrame(t), 0));
      else { clearInterval(automate); clearInterval(viz); resolve(frames); }
    };
    requestAnimationFrame((t) => setTimeout(() => afterFrame(t), 0));
  }), displayOn);
  const soon = (frames) => frames.filter((f, k) => k > 0 && f.now - frames[k - 1].now < 29);
  const on = await record(true);
  assert.ok(on.length >= 40, `${on.length} redraws`);
  assert.deepEqual(soon(on).filter((f) => !f.canvas), [], "a redraw soon after another is in a canvas frame");
  assert.ok(on.some((f) => f.canvas));
  assert.deepEqual(soon(await record(false)), [], "without the canvas, redraws are at least 30 ms apart");
  await p.close();
});
