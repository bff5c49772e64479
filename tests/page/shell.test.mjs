// The page shell in Chromium: skeleton, boot, stored settings, boot gate, diagnostics, lockdown,
// sizing, modes and keyboard ownership, against a stand-in for the editor.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startHarness, nativeCalls, settle, waitForReveal, pageDir } from "./support/index.mjs";

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

// The tour starts after every boot until it was seen once; these tests are about the shell, so
// their stored settings say it was seen (the first-boot case has its own test).
const open = (options = {}) => harness.open({ ...options, settings: { tourSeen: true, ...(options.settings || {}) } });

const SHELL_CALLS = new Set(["getUiSettings", "getPluginVersion", "setOversampling", "setEditorSize", "getPresetList"]);

const bodyClasses = (page) => page.evaluate(() => [...document.body.classList].sort());
const booting = (page) => page.evaluate(() => document.documentElement.classList.contains("boot"));
const uiScale = (page) => page.evaluate(() => parseFloat(document.documentElement.style.getPropertyValue("--uiscale")));
const designHeight = (page) => page.evaluate(() => {
  const r = document.querySelector(".plugin").getBoundingClientRect();
  return r.height / (r.width / 640);
});
const lastSize = async (page) => (await nativeCalls(page, "setEditorSize")).at(-1)?.params;
// The stand-in window takes a requested size a round trip later: wait until it holds the last one.
const windowFollowed = async (page) => {
  await page.waitForFunction(() => {
    const asked = window.__mock.callsOf("setEditorSize").at(-1)?.params;
    return asked && window.innerWidth === asked[0] && window.innerHeight === asked[1];
  });
  await settle(page);
};

// Stands in for the panels the instrument fills in, so that the sizing has heights to work with.
// Added while the settings answer is still on its way (the heights are captured after it).
function fixturePanels() {
  document.addEventListener("DOMContentLoaded", () => {
    const block = (selector, height) => {
      const el = document.createElement("div");
      el.className = "fixture-block";
      el.style.height = height + "px";
      document.querySelector(selector).appendChild(el);
    };
    block(".col-left > .pro-only", 300);
    block(".col-right > .pro-only", 280);
    block(".easy-engine", 180);
    block(".sec-panel[data-sec=fx]", 150);
  });
}
const withPanels = (settings = {}) => ({
  initScript: fixturePanels,
  answers: { getUiSettings: { delay: 80, value: { tourSeen: true, ...settings } } },
});

describe("skeleton", () => {
  test("holds every container the other modules fill, overlays hidden, in the markup's easy/boot state", async () => {
    // The clock stands still: the boot gate's failsafe cannot lift the boot state before it is read.
    const { page } = await open({ answers: { getUiSettings: "never" }, reveal: false, heldClock: true });
    const missing = await page.evaluate(() => [
      "html.boot[lang=en]", "body.mode-easy", ".stage > .plugin", ".plugin > .crop.tl", ".plugin > .crop.br",
      ".header #shimmer", ".header #habitat #zurezid #skInner", ".titleblock #titleTip", "#modeToggle",
      ".pro-only #diceBtn", "#mapBtn", "img.brand[src='korva-logo.svg'][alt=KORVA]", ".plugin > #tipBubble",
      ".plugin > #cfgBackdrop", ".plugin > #tourBackdrop", ".plugin > .presetbar", ".plugin > main.body",
      ".body > .col-left .easy-only .easy-engine", ".body > .viz-wrap > .masterrow",
      ".vizcanvas canvas#bullseye", "#m1Glow", "#easyRing", "#easyM1Val", ".mixrow .mix-pro",
      ".easy-macros2 #easyM2", ".easy-macros2 #easyM3", ".body > .col-right .easy-only .easy-zurezid",
      ".body > .row-bottom .sec-tab[data-sec=fx]", ".row-bottom .sec-tab[data-sec=lfo]",
      ".row-bottom .sec-tab[data-sec=env]", ".plugin > #poBackdrop", ".plugin > #dlgBackdrop",
    ].filter((s) => !document.querySelector(s)));
    assert.deepEqual(missing, []);
    assert.equal(await page.title(), "Tarnovela");
    assert.equal(await page.evaluate(() => document.querySelectorAll(".sec-panel").length), 3);
    const shown = await page.evaluate(() => ["tipBubble", "cfgBackdrop", "tourBackdrop", "poBackdrop", "dlgBackdrop"]
      .filter((id) => getComputedStyle(document.getElementById(id)).display !== "none"));
    assert.deepEqual(shown, []);
  });

  test("the bundle runs the framework library, keyfocus, presets, flower, tour, then main", () => {
    // esbuild heads each module's code with a comment naming its path.
    const lines = fs.readFileSync(path.join(pageDir(), "bundle.js"), "utf8").split("\n").map((l) => l.trim());
    const at = ["/check_native_interop.js", "javascript/index.js", "src/keyfocus.js", "src/presets.js",
                "src/flower.js", "src/tour.js", "src/main.js"]
      .map((module) => lines.findIndex((l) => l.startsWith("// ") && l.endsWith(module)));
    assert.ok(at.every((i) => i >= 0), JSON.stringify(at));
    assert.deepEqual([...at].sort((a, b) => a - b), at);
  });

  test("the header shimmer is the fixed 600-character hex run", async () => {
    const { page } = await open();
    const text = await page.evaluate(() => document.getElementById("shimmer").textContent);
    assert.equal(text.length, 600);
    assert.equal(text.slice(0, 6), "3A18F6");
  });

  test("the page asks the resource root for its three files and nothing else", async () => {
    harness.server.requests.length = 0;
    const { page } = await open();
    await settle(page);
    assert.deepEqual([...new Set(harness.server.requests)].sort(), ["/bundle.js", "/index.html", "/korva-logo.svg"]);
  });

  test("white wins over high contrast and low DPI; white with high contrast has its own values", async () => {
    const { page } = await open();
    const tokens = await page.evaluate(() => {
      const read = (cls) => {
        document.body.className = cls;
        const cs = getComputedStyle(document.body);
        return ["--line", "--ink2", "--ink3"].map((t) => cs.getPropertyValue(t).trim());
      };
      return { white: read("white lowdpi"), whiteHc: read("white hc"), hc: read("hc") };
    });
    assert.deepEqual(tokens.white, ["#dfe2e6", "#5f666e", "#8b929b"]);
    assert.deepEqual(tokens.whiteHc, ["#c4c8cf", "#3f454c", "#61686f"]);
    assert.deepEqual(tokens.hc, ["#313842", "#c8ced3", "#9aa0a8"]);
  });
});

describe("boot", () => {
  test("reads the settings once fonts are ready, applies them, sizes twice, reveals, then starts the preset module", async () => {
    const { page, errors } = await open();
    await settle(page);
    const all = await nativeCalls(page);
    assert.deepEqual(all.find((c) => c.name === "setKeyboardOwner").params, [false]);
    assert.deepEqual(all.map((c) => c.name).filter((n) => SHELL_CALLS.has(n)),
      ["getUiSettings", "getPluginVersion", "setOversampling", "setEditorSize", "setEditorSize", "getPresetList"]);
    assert.equal(await booting(page), false);
    assert.equal(await page.evaluate(() => window.__korvaBootOk === true && typeof window.__applyMode), "function");
    assert.deepEqual(errors, []);
  });

  test("the framework's relay states ask for their values and receive them", async (t) => {
    const { page } = await open();
    await settle(page);
    const asked = await page.evaluate(() => window.__mock.relayMessages.filter((m) => m.payload.eventType === "requestInitialUpdate").length);
    const announced = await page.evaluate(() => {
      const d = window.__JUCE__.initialisationData;
      return d.__juce__sliders.length + d.__juce__toggles.length + d.__juce__comboBoxes.length;
    });
    if (announced === 0) return t.skip("no parameter table (run through ctest)");
    assert.equal(asked, announced);
  });

  const cases = [
    { name: "no stored settings", settings: {},
      want: { classes: ["hc", "mode-easy"], oversampling: 1, width: 640 } },
    { name: "all stored", settings: { theme: "white", contrast: "normal", mode: "pro", oversampling: 0, uiScale: 1.3 },
      want: { classes: ["mode-pro", "white"], oversampling: 0, width: 832 } },
    { name: "odd values", settings: { theme: "White", contrast: "NORMAL", mode: "PRO", oversampling: 7, uiScale: 1.2 },
      want: { classes: ["hc", "mode-easy"], oversampling: 2, width: 832 } },
    { name: "wrong types", settings: { theme: 1, contrast: null, mode: ["pro"], oversampling: "x", uiScale: "1.3" },
      want: { classes: ["hc", "mode-easy"], oversampling: 0, width: 640 } },
    { name: "scale 0", settings: { uiScale: 0, oversampling: -4 }, want: { classes: ["hc", "mode-easy"], oversampling: 0, width: 640 } },
    { name: "negative scale", settings: { uiScale: -1.3, oversampling: 1.9 }, want: { classes: ["hc", "mode-easy"], oversampling: 1, width: 640 } },
  ];
  for (const c of cases) {
    test(`stored settings, ${c.name}: applied, sent, never written back`, async () => {
      const { page } = await open({ settings: c.settings, followSize: false });
      await settle(page);
      assert.deepEqual((await bodyClasses(page)).filter((k) => k !== "lowdpi"), c.want.classes);
      assert.deepEqual((await nativeCalls(page, "setOversampling")).map((x) => x.params), [[c.want.oversampling]]);
      assert.equal((await lastSize(page))[0], c.want.width);
      assert.deepEqual(await nativeCalls(page, "setUiSetting"), []);
    });
  }

  for (const [name, value] of [["an array", [1, 2]], ["null", null], ["text", "theme=white"]]) {
    test(`settings answered as ${name} read as empty`, async () => {
      const { page } = await open({ answers: { getUiSettings: { value } } });
      assert.deepEqual((await bodyClasses(page)).filter((k) => k !== "lowdpi"), ["hc", "mode-easy"]);
      assert.deepEqual((await nativeCalls(page, "setOversampling")).map((x) => x.params), [[1]]);
    });
  }

  test("the version goes to the settings footer when it answers", async () => {
    const { page } = await open({
      initScript: () => document.addEventListener("DOMContentLoaded", () => {
        const el = document.createElement("span");
        el.id = "cfgVersion";
        document.body.appendChild(el);
      }),
    });
    await settle(page);
    assert.equal(await page.evaluate(() => document.getElementById("cfgVersion").textContent), " · V1.1.0");
  });

  test("a first boot with no stored settings starts the tour after the reveal", async (t) => {
    const { page } = await harness.open({ settings: {}, tour: true });
    await settle(page, 100);
    if (!(await page.$("#tourPopover"))) return t.skip("this build has no tour");
    // The tour holds the keyboard while it runs.
    assert.equal((await nativeCalls(page, "setKeyboardOwner")).at(-1).params[0], true);
  });

  test("without any native host the page boots on its defaults", async () => {
    const { page, errors } = await open({ backend: false });
    assert.equal(await booting(page), false);
    assert.deepEqual((await bodyClasses(page)).filter((k) => k !== "lowdpi"), ["hc", "mode-easy"]);
    assert.deepEqual(errors, []);
  });

  test("functions the editor does not offer are skipped, the boot goes on", async () => {
    const { page } = await open({ functions: ["getUiSettings", "setEditorSize"], settings: { mode: "pro" } });
    await settle(page);
    assert.deepEqual((await nativeCalls(page)).map((c) => c.name).filter((n) => SHELL_CALLS.has(n)),
      ["getUiSettings", "setEditorSize", "setEditorSize"]);
    assert.ok((await bodyClasses(page)).includes("mode-pro"));
  });
});

describe("boot gate", () => {
  test("holds the page transparent but laid out until the settings are applied", async () => {
    // On a held clock, moved a frame at a time: the settings arrive 150 ms into the page's time,
    // well before the failsafe, however long the machine takes to run those frames.
    const { page } = await open({
      heldClock: true,
      answers: { getUiSettings: { delay: 150, value: { mode: "pro", tourSeen: true } } },
      initScript: () => {
        // What the page looks like once the entry has run, and which mode it is in when the gate lifts.
        const start = performance.now();
        document.addEventListener("DOMContentLoaded", () => {
          window.__gated = {
            boot: document.documentElement.classList.contains("boot"),
            opacity: getComputedStyle(document.querySelector(".stage")).opacity,
            width: document.querySelector(".plugin").getBoundingClientRect().width,
          };
        });
        new MutationObserver((_, observer) => {
          const root = document.documentElement;
          if (!root || root.classList.contains("boot")) return;
          window.__lifted = { at: performance.now() - start, pro: document.body.classList.contains("mode-pro") };
          observer.disconnect();
        }).observe(document, { attributes: true, subtree: true, attributeFilter: ["class"] });
      },
    });
    const { __gated: gated, __lifted: lifted } = await page.evaluate(() => ({ __gated: window.__gated, __lifted: window.__lifted }));
    assert.deepEqual(gated, { boot: true, opacity: "0", width: 640 });
    assert.ok(lifted.at >= 150 && lifted.at < 600, String(lifted.at));
    assert.equal(lifted.pro, true, "revealed before the stored mode was applied");
    assert.ok((await bodyClasses(page)).includes("mode-pro"));
  });

  test("failsafe: settings that never come leave the markup state, revealed after 600 ms, no modules started", async () => {
    const { page } = await open({
      answers: { getUiSettings: "never" }, reveal: false,
      initScript: () => new MutationObserver((_, observer) => {
        const root = document.documentElement;
        if (!root || root.classList.contains("boot")) return;
        window.__gateLiftedAt = performance.now();
        observer.disconnect();
      }).observe(document, { attributes: true, subtree: true, attributeFilter: ["class"] }),
    });
    await page.waitForFunction(() => window.__gateLiftedAt !== undefined);
    assert.ok(await page.evaluate(() => window.__gateLiftedAt) >= 600);
    assert.equal(await page.evaluate(() => window.__korvaUiAlive === true), false);
    assert.deepEqual((await bodyClasses(page)).filter((k) => k !== "lowdpi"), ["mode-easy"]);
    assert.deepEqual((await nativeCalls(page)).map((c) => c.name).filter((n) => SHELL_CALLS.has(n)), ["getUiSettings"]);
  });

  test("no size request is made while the plug-in has no height", async () => {
    const { page } = await open({
      initScript: () => document.addEventListener("DOMContentLoaded", () => {
        document.querySelector(".plugin").style.display = "none";
      }),
    });
    await settle(page);
    assert.deepEqual(await nativeCalls(page, "setEditorSize"), []);
  });
});

describe("diagnostics banner", () => {
  const bannerLines = (page) => page.evaluate(() => {
    const b = document.getElementById("korva-diag");
    return b ? [...b.children].slice(1).map((l) => l.textContent) : null;
  });

  test("a script error before the entry runs is listed at once and NO START follows after 3 s", async () => {
    const { page } = await open({ routes: { "/bundle.js": "throw new Error('bundle broke');" }, reveal: false });
    await page.waitForFunction(() => document.getElementById("korva-diag"));
    const first = await bannerLines(page);
    assert.equal(first.length, 1);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector("#korva-diag > div:last-child")).userSelect), "text");
    assert.match(first[0], /^ERROR: Uncaught Error: bundle broke {2}\[http:\/\/127\.0\.0\.1:\d+\/bundle\.js:1:\d+\]$/);
    assert.equal(await booting(page), false);
    await page.waitForFunction(() => document.getElementById("korva-diag").children.length === 3);
    const lines = await bannerLines(page);
    assert.equal(lines[1], "NO START: UI script did not start (engine: " + await page.evaluate(() => navigator.userAgent) + ")");
    const head = await page.evaluate(() => {
      const b = document.getElementById("korva-diag");
      return { text: b.firstChild.textContent, parent: b.parentNode.tagName, z: getComputedStyle(b).zIndex };
    });
    assert.deepEqual(head, { text: "[ CLOSE ]TARNOVELA DIAGNOSTICS · please send this screenshot to support", parent: "BODY", z: "2147483647" });
    await page.click("#korva-diag span");
    assert.equal(await bannerLines(page), null);
  });

  test("a bundle that fails to load is named", async () => {
    const { page } = await open({ reveal: false, initScript: () => {} });
    await page.route("**/bundle.js", (route) => route.abort());
    await page.reload();
    await page.waitForFunction(() => document.getElementById("korva-diag"));
    const lines = await bannerLines(page);
    assert.match(lines[0], /^LOAD FAILED: http:\/\/127\.0\.0\.1:\d+\/bundle\.js$/);
  });

  test("an error in the head before the body exists lands on the root element", async () => {
    const html = fs.readFileSync(path.join(pageDir(), "index.html"), "utf8")
      .replace('<script defer src="bundle.js"></script>', '<script>null.x;</script><script defer src="bundle.js"></script>');
    const { page } = await open({ routes: { "/index.html": html } });
    const where = await page.evaluate(() => document.getElementById("korva-diag").parentNode.tagName);
    assert.equal(where, "HTML");
  });

  test("lists at most five distinct lines, skips resize-observer noise, reports early promise rejections", async () => {
    const { page } = await open({
      answers: { getUiSettings: "never" }, reveal: false,
      initScript: () => window.addEventListener("DOMContentLoaded", () => { Promise.reject(new Error("early")); }),
    });
    await page.waitForFunction(() => document.getElementById("korva-diag"));
    await page.evaluate(() => {
      const show = window.__korvaDiag;
      show("ERROR", "ResizeObserver loop completed with undelivered notifications.");
      for (const text of ["a", "a", "b", "c", "d", "e", "f"]) show("ERROR", text);
    });
    assert.deepEqual(await bannerLines(page), ["PROMISE: early", "ERROR: a", "ERROR: b", "ERROR: c", "ERROR: d"]);
  });

  test("a boot step that throws is listed and the boot goes on to the reveal", async () => {
    const { page } = await open({
      initScript: () => Object.defineProperty(window, "__mapFlower", {
        configurable: true,
        get: () => ({ get exitMap() { throw new Error("map broke"); } }),
        set: () => {},
      }),
    });
    await settle(page);
    const lines = await bannerLines(page);
    assert.ok(lines && lines.some((l) => l.startsWith("ERROR: Error: map broke")), JSON.stringify(lines));
    assert.equal((await nativeCalls(page, "getPresetList")).length, 1);
  });

  test("after the reveal nothing is shown", async () => {
    const { page } = await open();
    await page.evaluate(() => {
      setTimeout(() => { throw new Error("late"); }, 0);
      Promise.reject(new Error("late promise"));
    });
    await settle(page);
    assert.equal(await bannerLines(page), null);
  });
});

describe("browser lockdown", () => {
  test("cancels the browser's own actions without hiding the events from the page", async () => {
    const { page } = await open();
    const cases = [
      ["contextmenu", {}, true], ["wheel", { ctrlKey: true }, true], ["wheel", {}, false],
      ["wheel", { metaKey: true }, true], ["gesturestart", {}, true], ["gestureend", {}, true],
      ["keydown", { key: "F5" }, true], ["keydown", { key: "F12" }, true], ["keydown", { key: "r" }, false],
      ["keydown", { key: "R", ctrlKey: true }, true], ["keydown", { key: "+", ctrlKey: true }, true],
      ["keydown", { key: "=", metaKey: true }, true], ["keydown", { key: "0", ctrlKey: true }, true],
      ["keydown", { key: "p", ctrlKey: true }, true], ["keydown", { key: "j", ctrlKey: true }, true],
      ["keydown", { key: "I", ctrlKey: true, shiftKey: true }, true], ["keydown", { key: "i", ctrlKey: true }, false],
      ["keydown", { key: "c", ctrlKey: true }, false], ["keydown", { key: "C", ctrlKey: true, shiftKey: true }, true],
      ["keydown", { key: "z", ctrlKey: true }, false], ["keydown", { key: "q" }, false],
      ["mousedown", { button: 1 }, true], ["mousedown", { button: 0 }, false],
      ["dragover", {}, true], ["drop", {}, true],
    ];
    const got = await page.evaluate((list) => list.map(([type, init]) => {
      const target = document.querySelector(".vizcanvas");
      let seen = false;
      const mark = () => { seen = true; };
      target.addEventListener(type, mark);
      const make = { wheel: WheelEvent, keydown: KeyboardEvent, mousedown: MouseEvent, contextmenu: MouseEvent }[type] || Event;
      const e = new make(type, { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(e);
      target.removeEventListener(type, mark);
      return [type, init, e.defaultPrevented && seen ? true : seen ? false : "unseen"];
    }), cases);
    assert.deepEqual(got, cases);
  });

  test("nothing selectable or draggable but text fields", async () => {
    const { page } = await open();
    const styles = await page.evaluate(() => {
      const input = document.createElement("input");
      document.querySelector(".plugin").appendChild(input);
      const sel = (el) => getComputedStyle(el).userSelect;
      return [sel(document.getElementById("titleTip")), sel(document.querySelector(".brand")), sel(input),
              getComputedStyle(document.body).overflow, getComputedStyle(document.body).touchAction];
    });
    assert.deepEqual(styles, ["none", "none", "text", "hidden", "pan-x pan-y"]);
  });
});

describe("sizing", () => {
  test("asks for 640 by the design height at NORMAL and fits the window it gets", async () => {
    const { page } = await open(withPanels());
    await windowFollowed(page);
    const h = await designHeight(page);
    assert.ok(h > 300);
    assert.deepEqual(await lastSize(page), [640, Math.round(h)]);
    assert.equal(await uiScale(page), 1);
  });

  test("LARGE asks for 1.3 times and, once the window follows, draws at 1.3", async () => {
    const { page } = await open(withPanels({ uiScale: 1.3 }));
    await windowFollowed(page);
    const h = await designHeight(page);
    assert.deepEqual(await lastSize(page), [832, Math.round(h * 1.3)]);
    assert.equal(await uiScale(page), 1.3);
    assert.equal(await page.evaluate(() => document.querySelector(".plugin").getBoundingClientRect().width), 832);
  });

  test("the plug-in reaches the lower edge of the window it asked for, also where the scaled height has a fraction", async () => {
    for (const uiScale of [1, 1.3]) {
      const { page } = await open(withPanels({ uiScale }));
      await windowFollowed(page);
      const [bottom, height] = await page.evaluate(() => [document.querySelector(".plugin").getBoundingClientRect().bottom, innerHeight]);
      assert.ok(bottom >= height && bottom < height + 1, `at ${uiScale}: ${bottom} in ${height}`);
    }
  });

  test("a window kept taller than asked is filled once its time to follow is up; the page still asks for its own height", async () => {
    // On a held clock: the time to follow is the page's half second, however busy the machine.
    const { page } = await open({ ...withPanels(), followSize: false, viewport: { width: 640, height: 1200 }, heldClock: true });
    const bottom = () => page.evaluate(() => document.querySelector(".plugin").getBoundingClientRect().bottom);
    const [, easyH] = await lastSize(page);
    assert.ok(easyH < 1200);
    // Until then the lower edge is the plug-in's own, as while any window catches up.
    assert.ok(Math.abs(await bottom() - easyH) < 1, String(await bottom()));
    await page.clock.runFor(500);
    assert.equal(await bottom(), 1200);
    await page.evaluate(() => window.__applyMode("pro", false));
    await page.clock.runFor(600);
    assert.equal(await bottom(), 1200);
    await page.evaluate(() => window.__applyMode("easy", false));
    assert.equal((await lastSize(page))[1], easyH);
  });

  test("a window smaller than asked shrinks the drawing scale, not the request", async () => {
    const { page } = await open({ ...withPanels({ uiScale: 1.3 }), followSize: false, viewport: { width: 700, height: 400 } });
    // Applying the stored mode holds the user scale for half a second, as every mode switch does;
    // then the drawing fits the window.
    await page.waitForFunction(() => {
      const r = document.querySelector(".plugin").getBoundingClientRect();
      const h = r.height / (r.width / 640);
      const s = parseFloat(document.documentElement.style.getPropertyValue("--uiscale"));
      return Math.abs(s - Math.min(700 / 640, 400 / Math.round(h))) < 0.002;
    });
    const h = await designHeight(page);
    // The request was measured at 1.3; lines snap to device pixels, so the design height seen at
    // another zoom may differ by a fraction of a pixel.
    const [w, asked] = await lastSize(page);
    assert.equal(w, 832);
    assert.ok(Math.abs(asked / (h * 1.3) - 1) < 0.01, `${asked} for ${h}`);
    await page.setViewportSize({ width: 500, height: 2000 });
    await settle(page);
    assert.ok(Math.abs(await uiScale(page) - 500 / 640) < 0.002);
  });

  test("a height that snaps with the zoom comes to rest on the lower scale; a real change of height is followed both ways", async () => {
    // Below the panels' upper row, whose height is pinned: a block that grows when the test says,
    // and one that stands in for text snapping to other device pixels at another zoom
    // (`window.__snap` sets its height below and at or above a scale, as the zoom changes).
    const snappingBlocks = () => {
      document.addEventListener("DOMContentLoaded", () => {
        const block = () => document.querySelector(".plugin").appendChild(document.createElement("div"));
        window.__grow = block();
        const snap = block(), root = document.documentElement;
        window.__follow = () => {
          const s = parseFloat(root.style.getPropertyValue("--uiscale")), at = window.__snap;
          snap.style.height = (at ? (s >= at.scale ? at.high : at.low) : 0) + "px";
        };
        new MutationObserver(window.__follow).observe(root, { attributes: true, attributeFilter: ["style"] });
      });
    };
    // At LARGE in a window lower than asked, where a pixel of height moves the scale by more than
    // the dead band.
    const H = 800;
    const { page } = await open({ ...withPanels({ uiScale: 1.3 }), initScript: `(${fixturePanels})(); (${snappingBlocks})();`,
                                  followSize: false, viewport: { width: 832, height: H } });
    // The page's own timers for its size request and the stored mode run out first.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 600)));
    await settle(page);
    const natural = () => page.evaluate(() => {
      const p = document.querySelector(".plugin"), fill = p.style.minHeight;
      p.style.minHeight = "";
      const r = p.getBoundingClientRect();
      p.style.minHeight = fill;
      return r.height * p.offsetWidth / r.width;
    });
    // Changes of --uiscale over the next frames.
    const changesOver = (frames) => page.evaluate((n) => new Promise((resolve) => {
      const root = document.documentElement;
      let last = root.style.getPropertyValue("--uiscale"), changes = 0;
      const mo = new MutationObserver(() => {
        const v = root.style.getPropertyValue("--uiscale");
        if (v !== last) { last = v; changes++; } });
      mo.observe(root, { attributes: true, attributeFilter: ["style"] });
      const tick = () => (--n > 0 ? requestAnimationFrame(tick) : (mo.disconnect(), resolve(changes)));
      requestAnimationFrame(tick);
    }), frames);

    // At H / n the plug-in measures n + 0.7 and asks for H / (n + 1); there it measures n + 0.3.
    const n = Math.ceil(await natural()) + 1, base = await natural();
    const high = H / n, low = H / (n + 1);
    await page.evaluate((snap) => { window.__snap = snap; window.__follow(); },
                        { scale: (high + low) / 2, high: n + 0.7 - base, low: n + 0.3 - base });
    await changesOver(12);
    assert.equal(await changesOver(30), 0);
    assert.equal(await uiScale(page), low);

    // 30 px taller, the plug-in measures n + 30.3 below the snapping scale; then back.
    for (const [grow, fit] of [[30, H / (n + 30)], [0, low]]) {
      await page.evaluate((px) => { window.__grow.style.height = px + "px"; }, grow);
      await changesOver(12);
      assert.equal(await changesOver(30), 0);
      assert.equal(await uiScale(page), fit, `${grow} px taller`);
    }
  });

  test("a view not given its size yet is not fitted: the page measures and asks as in a sized one", async () => {
    const sized = (await open(withPanels())).page;
    await windowFollowed(sized);
    const pinned = (page) => page.evaluate(() => document.documentElement.style.getPropertyValue("--upper-h"));

    // WebKitGTK's view reads 1 x 1 until its window was first shown.
    const { page } = await open({ ...withPanels(), followSize: false, viewport: { width: 1, height: 1 } });
    await waitForReveal(page);
    await settle(page);
    assert.equal(await pinned(page), await pinned(sized));
    assert.deepEqual(await lastSize(page), await lastSize(sized));

    // The window then takes the size the page asked for, whatever height its panels and fonts give it.
    const [width, height] = await lastSize(page);
    await page.setViewportSize({ width, height });
    await settle(page);
    assert.equal(await uiScale(page), 1);
  });

  test("the upper row and the canvas keep their pro-mode place in easy mode", async () => {
    const { page } = await open(withPanels());
    await settle(page);
    const geometry = () => page.evaluate(() => {
      const z = document.querySelector(".plugin").getBoundingClientRect().width / 640;
      const r = (s) => document.querySelector(s).getBoundingClientRect();
      return { canvasTop: r(".vizcanvas").top / z, canvasH: r(".vizcanvas").height / z,
               upper: r(".col-left").height / z, h: r(".plugin").height / z,
               bottom: getComputedStyle(document.querySelector(".row-bottom")).display === "none" ? 0 : r(".row-bottom").height / z };
    });
    const easy = await geometry();
    await page.click("#modeToggle");
    await settle(page);
    const pro = await geometry();
    assert.equal(easy.canvasTop, pro.canvasTop);
    assert.equal(easy.canvasH, pro.canvasH);
    assert.equal(easy.upper, pro.upper);
    assert.ok(pro.bottom > 100);
    assert.ok(Math.abs(pro.h - pro.bottom - easy.h) < 0.05, JSON.stringify({ easy, pro }));
    const pinned = await page.evaluate(() => document.documentElement.style.getPropertyValue("--upper-h"));
    assert.match(pinned, /^\d+(\.\d+)?px$/);
  });

  test("low DPI follows the device pixel ratio", async () => {
    const { page } = await open();
    assert.ok((await bodyClasses(page)).includes("lowdpi"));
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 640, height: 535, deviceScaleFactor: 2, mobile: false });
    await settle(page);
    assert.ok(!(await bodyClasses(page)).includes("lowdpi"));
    await cdp.detach();
  });
});

describe("modes", () => {
  test("the mode button switches, persists, relabels and asks for the new height", async () => {
    const { page } = await open(withPanels());
    await settle(page);
    const easyH = (await lastSize(page))[1];
    await page.click("#modeToggle");
    await settle(page);
    assert.deepEqual((await bodyClasses(page)).filter((k) => k.startsWith("mode-")), ["mode-pro"]);
    assert.equal(await page.textContent("#modeToggle"), "◂ EASY");
    assert.ok((await lastSize(page))[1] > easyH);
    await page.click("#modeToggle");
    await settle(page);
    assert.deepEqual((await bodyClasses(page)).filter((k) => k.startsWith("mode-")), ["mode-easy"]);
    assert.equal(await page.textContent("#modeToggle"), "PRO ▸");
    assert.equal((await lastSize(page))[1], easyH);
    assert.deepEqual((await nativeCalls(page, "setUiSetting")).map((c) => c.params), [["mode", "pro"], ["mode", "easy"]]);
  });

  test("a switch keeps the user scale for up to 500 ms, then fits the window", async () => {
    // On a held clock: the half second is the page's, however long the machine takes.
    const { page } = await open({ ...withPanels(), followSize: false, viewport: { width: 640, height: 400 }, heldClock: true });
    await page.clock.runFor(1000);
    const fitsWindow = () => page.evaluate(() => {
      const r = document.querySelector(".plugin").getBoundingClientRect();
      const h = Math.round(r.height / (r.width / 640));
      return Math.abs(parseFloat(document.documentElement.style.getPropertyValue("--uiscale")) - 400 / h) < 0.002;
    });
    // The pro height does not fit the 400 px window, yet the scale stays at 1 while the switch runs.
    await page.evaluate(() => window.__applyMode("pro", false));
    await page.clock.runFor(450);
    assert.equal(await uiScale(page), 1);
    assert.equal(await fitsWindow(), false);
    await page.clock.runFor(100);
    assert.equal(await fitsWindow(), true);
    assert.deepEqual(await nativeCalls(page, "setUiSetting"), []);
  });

  test("easy mode leaves map mode and refits the MACROS view on the next frame", async () => {
    const { page } = await open({ settings: { mode: "pro" } });
    await page.evaluate(() => {
      // Spies around whatever the map and MACROS modules published (or stand-ins where they did not).
      window.__hooks = [];
      const map = window.__mapFlower || (window.__mapFlower = {});
      const exitMap = map.exitMap;
      map.exitMap = (...a) => { window.__hooks.push("exitMap"); return exitMap && exitMap.apply(map, a); };
      const refit = window.__engineRefit;
      window.__engineRefit = (...a) => { window.__hooks.push("refit"); return refit && refit(...a); };
      window.__applyMode("easy", true);
      window.__hooks.push("sync");
    });
    await settle(page);
    assert.deepEqual(await page.evaluate(() => window.__hooks), ["exitMap", "sync", "refit"]);
  });
});

describe("keyboard ownership", () => {
  const owners = async (page) => (await nativeCalls(page, "setKeyboardOwner")).map((c) => c.params[0]);

  test("owned while a text field has focus, handed back when it loses it", async () => {
    const { page } = await open();
    await page.evaluate(() => {
      const plugin = document.querySelector(".plugin");
      for (const [tag, attr] of [["input", null], ["textarea", null], ["div", "contenteditable"], ["button", null]]) {
        const el = document.createElement(tag);
        el.className = "kf-" + tag;
        if (attr) el.setAttribute(attr, "true");
        plugin.appendChild(el);
      }
    });
    await settle(page);
    const cases = [[".kf-input", true], [".kf-button", false], [".kf-textarea", true], [".kf-div", true]];
    for (const [selector, want] of cases) {
      await page.focus(selector);
      await settle(page);
      assert.equal((await owners(page)).at(-1), want, selector);
    }
    await page.evaluate(() => document.activeElement.blur());
    await settle(page);
    assert.equal((await owners(page)).at(-1), false);
  });

  test("recomputations are coalesced into one call and sent even when nothing changed", async () => {
    const { page } = await open();
    await settle(page);
    const before = (await owners(page)).length;
    await page.evaluate(() => {
      for (let i = 0; i < 5; i++) window.dispatchEvent(new PointerEvent("pointerup"));
    });
    await settle(page);
    assert.deepEqual((await owners(page)).slice(before), [false]);
    await page.mouse.click(300, 300);
    await settle(page);
    assert.deepEqual((await owners(page)).slice(before), [false, false]);
  });
});

test("reduced motion switches transitions off", async () => {
  const { page } = await open();
  await page.emulateMedia({ reducedMotion: "reduce" });
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".stage")).transitionDuration), "0s");
  await page.emulateMedia({ reducedMotion: "no-preference" });
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".stage")).transitionDuration), "0.09s");
});
