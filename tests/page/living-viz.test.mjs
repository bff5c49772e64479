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

test("a hit of 1 makes the canvas's next frame 12 % larger", async () => {
  const { page } = await open();
  // The canvas draws in the next animation frame, or in the one after when a night scene's step has
  // waited through a canvas frame for one of its own (frame-clock.js); never later.
  const scale = await page.evaluate(() => new Promise((resolve) => {
    const before = window.__korvaLiving.viz.frame;
    window.__JUCE__.backend.emitByBackend("viz", JSON.stringify({ hit: 1 }));
    const drawn = (late) => {
      const frame = window.__korvaLiving.viz.frame;
      if (frame !== before) resolve(frame.popScale);
      else if (late) resolve("not drawn in two frames");
      else requestAnimationFrame(() => drawn(true));
    };
    requestAnimationFrame(() => drawn(false));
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

// Books, per animation frame, whether the canvas drew, which night scenes moved and whether the
// watched attribute ({ selector, attr }) changed. It is installed before the page's scripts and wraps
// requestAnimationFrame (the page looks it up on window at each call): after every callback a check
// books what changed under that callback's frame time stamp, which all callbacks of one frame share,
// so changes are told apart by the frame that made them however late the test's own timers run.
// holdMs > 0 holds the frames back, as on a machine whose frames come late: every callback asked
// within holdMs runs in one frame, and one asked while a frame runs goes to a later one.
function bookFrames({ holdMs = 0, watch = null }) {
  const LOOPS = new Set(["twinkle", "drift", "hover", "bob"]);
  const real = window.requestAnimationFrame.bind(window);
  let batch = null;
  const held = (cb) => {
    if (!batch) {
      const callbacks = (batch = []);
      setTimeout(() => { batch = null; real((now) => callbacks.forEach((fn) => fn(now))); }, holdMs);
    }
    batch.push(cb);
    return 0;
  };
  const ask = holdMs > 0 ? held : real;
  const book = (window.__frameBook = { on: false, frames: [] });
  book.count = () => {
    const n = (fn) => book.frames.filter(fn).length;
    return { canvas: n((f) => f.canvas), header: n((f) => f.scenes.includes("header")), stage: n((f) => f.scenes.includes("stage")),
             watched: n((f) => f.watched) };
  };
  const times = new Map();
  let canvasFrame, watched;
  const check = (now) => {
    const moved = new Set();
    for (const a of document.getAnimations()) {
      if (!LOOPS.has(a.animationName) || a.playState !== "paused") continue;
      if (times.has(a) && times.get(a) !== a.currentTime) moved.add(a.effect.target.closest("#habitat") ? "header" : "stage");
      times.set(a, a.currentTime);
    }
    const drawn = window.__korvaLiving?.viz.frame, canvas = drawn !== canvasFrame;
    canvasFrame = drawn;
    const shown = watch && document.querySelector(watch.selector)?.getAttribute(watch.attr), changed = shown !== watched;
    watched = shown;
    if (!book.on) return;
    let frame = book.frames.at(-1);
    if (frame?.now !== now) book.frames.push(frame = { now, canvas: false, scenes: [], watched: false });
    frame.canvas ||= canvas;
    frame.watched ||= changed;
    for (const scene of moved) if (!frame.scenes.includes(scene)) frame.scenes.push(scene);
  };
  window.requestAnimationFrame = (cb) => ask((now) => { try { cb(now); } finally { check(now); } });
  // A callback in every frame, so that each frame is checked whatever the page asks for.
  const everyFrame = () => window.requestAnimationFrame(everyFrame);
  everyFrame();
}
const bookingFrames = (options = {}) => `(${bookFrames})(${JSON.stringify(options)})`;
const bookCount = (page) => page.evaluate(() => window.__frameBook.count());

// Books frames until the canvas drew in `canvas` of them and each scene moved in `scenes`, then
// checks the page's rule: a scene moves in a frame of its own, apart from the canvas and the other.
async function assertScenesInOwnFrames(holdMs, { canvas, scenes }) {
  const { page, errors } = await harness.open({ settings: { tourSeen: true }, initScript: bookingFrames({ holdMs }) });
  await page.evaluate(() => { window.__frameBook.on = true; });
  // A page whose scenes or canvas stop never gets there.
  await until(page, ([c, s]) => {
    const n = window.__frameBook.count();
    return n.canvas >= c && n.header >= s && n.stage >= s;
  }, [canvas, scenes]).catch(async () => {
    assert.fail(`frames the canvas drew and each scene moved in: ${JSON.stringify(await bookCount(page))}`);
  });
  const log = await page.evaluate(() => window.__frameBook.frames);
  assert.deepEqual(log.filter((f) => f.canvas && f.scenes.length), [], "a scene moved in a canvas frame");
  assert.deepEqual(log.filter((f) => f.scenes.length > 1), [], "both scenes moved in one frame");
  assert.deepEqual(errors, []);
  await page.close();
}

test("the night scenes move in frames of their own: never in a canvas frame, never both scenes in one", async () => {
  // Each frame the web view renders repaints the box around all that changed in it: the header's
  // scene and the stage, or a scene and the canvas, moving together repaint most of the window.
  await assertScenesInOwnFrames(0, { canvas: 12, scenes: 6 });
});

test("with the frames coming late the night scenes still move in frames of their own, and they and the canvas keep moving", async () => {
  // Frames held back 100 ms: a canvas redrawing every 66 ms asks for every frame, and a scene's steps
  // asked in between all land in the same few frames unless they wait their turn.
  await assertScenesInOwnFrames(100, { canvas: 12, scenes: 4 });
});

test("a host automating a knob redraws it in the canvas's frames, and without them one frame in two at most", { skip: !tables && "no parameter table" }, async () => {
  // Each frame the web view renders costs the window a paint: the knob's redraws share the frames the
  // canvas draws for the "viz" events, and with the display off they come at most every 30 ms.
  const { page: p } = await openPro(harness, { initScript: bookingFrames({ watch: { selector: '[data-param="cutoff"] .kptr', attr: "x2" } }) });
  // The frames in which the knob's pointer moved, while the host automates it and "viz" events come.
  const record = async (displayOn) => {
    await p.evaluate((on) => {
      document.getElementById("habitat").click();
      document.querySelector(`#vizSeg [data-v="${on}"]`).click();
      document.getElementById("habitat").click();
      let i = 0;
      window.__automate = setInterval(() => window.__mock.setParam("cutoff", 200 + 400 * (++i % 40)), 4);
      window.__vizEvents = setInterval(() => window.__mock.emit("viz", { low: (i % 7) / 10 }), 33);
      window.__frameBook.frames = [];
      window.__frameBook.on = true;
    }, displayOn);
    await until(p, () => window.__frameBook.count().watched >= 40)
      .catch(async () => assert.fail(`${(await bookCount(p)).watched} redraws`));
    return p.evaluate(() => {
      clearInterval(window.__automate);
      clearInterval(window.__vizEvents);
      window.__frameBook.on = false;
      return window.__frameBook.frames.filter((f) => f.watched).map(({ now, canvas }) => ({ now, canvas }));
    });
  };
  const soon = (frames) => frames.filter((f, k) => k > 0 && f.now - frames[k - 1].now < 29);
  const on = await record(true);
  assert.deepEqual(soon(on).filter((f) => !f.canvas), [], "a redraw soon after another is in a canvas frame");
  assert.ok(on.some((f) => f.canvas));
  assert.deepEqual(soon(await record(false)), [], "without the canvas, redraws are at least 30 ms apart");
  await p.close();
});
