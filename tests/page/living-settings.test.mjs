// The settings overlay in Chromium: themes and the accent system, contrast, size, language, comb
// display and oversampling, with what each sends to the editor.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, nativeCalls, settle } from "./support/index.mjs";

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

const open = (settings = {}) => harness.open({ settings: { tourSeen: true, ...settings } });
const click = (page, selector) => page.evaluate((s) => document.querySelector(s).click(), selector);
const openCfg = (page) => click(page, "#habitat");
const accentVars = (page) => page.evaluate(() => Object.fromEntries(
  ["--accent", "--accent-line", "--accent-bg", "--accent-ink", "--accent-neg"]
    .map((k) => [k, document.documentElement.style.getPropertyValue(k)])));

// WCAG 2 contrast against the white theme's panel colour, and HSL, computed independently here.
const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
function luminance(hex) {
  const [r, g, b] = rgb(hex).map((c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrast = (hex) => (luminance("#f4f5f7") + 0.05) / (luminance(hex) + 0.05);
function hsl(hex) {
  const [r, g, b] = rgb(hex).map((c) => c / 255), max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min, s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return [h * 60, s, l];
}
const hueDistance = (a, b) => { const d = Math.abs(a - b) % 360; return Math.min(d, 360 - d); };
const KEYS = ["lavender", "cyan", "green", "amber", "rose", "rainbow", "meadow", "aurora", "dream", "sunset",
              "cascade", "magenta", "summer", "spring"];

test("accents: dark keeps the palette, white makes accent and complement readable (contrast >= 3) in the same hue", async () => {
  const { page } = await open({ theme: "white", accent: "amber" });
  await settle(page);
  const amber = await accentVars(page);
  assert.ok(contrast(amber["--accent"]) >= 3, amber["--accent"]);
  assert.ok(hueDistance(hsl(amber["--accent"])[0], hsl("#e0b020")[0]) < 2);
  assert.ok(hsl(amber["--accent"])[2] < hsl("#e0b020")[2], "darker");
  // the lightest such colour: a little lighter no longer reaches 3
  assert.ok(contrast(amber["--accent"]) < 3.1, `contrast ${contrast(amber["--accent"])}`);
  for (const key of KEYS) {
    await click(page, `#accentSeg [data-v="${key}"]`);
    const v = await accentVars(page);
    assert.ok(contrast(v["--accent"]) >= 3 && contrast(v["--accent-neg"]) >= 3, `${key}: ${v["--accent"]} ${v["--accent-neg"]}`);
    const [, sl, ll] = hsl(v["--accent-bg"]);
    assert.ok(Math.abs(sl - 0.45) < 0.03 && Math.abs(ll - 0.94) < 0.01, `${key} bg ${v["--accent-bg"]}`);
  }
  await click(page, '#accentSeg [data-v="amber"]');
  await click(page, '#themeSeg [data-v="dark"]');
  assert.deepEqual(await accentVars(page), { "--accent": "#e0b020", "--accent-line": "#4a3a12", "--accent-bg": "#221903",
                                             "--accent-ink": "#201700", "--accent-neg": "#2050e0" });
  const stored = (await nativeCalls(page, "setUiSetting")).map((c) => c.params);
  assert.deepEqual(stored.at(-1), ["theme", "dark"]);
  await page.close();
});

test("accents: a gradient palette in dark derives its tokens from its first stop; an unknown key is lavender", async () => {
  const { page } = await open({ accent: "sunset" });
  await settle(page);
  const v = await accentVars(page);
  assert.equal(v["--accent"], "#ff7b00");
  assert.equal(v["--accent-neg"], "#ffea00");
  const hue = hsl("#ff7b00")[0];
  for (const [k, s, l] of [["--accent-line", 0.3, 0.245], ["--accent-bg", 0.55, 0.09], ["--accent-ink", 0.6, 0.075]]) {
    const [hh, ss, ll] = hsl(v[k]);
    assert.ok(hueDistance(hh, hue) < 3 && Math.abs(ss - s) < 0.04 && Math.abs(ll - l) < 0.006, `${k} ${v[k]}`);
  }
  await page.close();
  const other = await open({ accent: "mauve" });
  await settle(other.page);
  assert.deepEqual(await accentVars(other.page), { "--accent": "#a98fd6", "--accent-line": "#3a2f55", "--accent-bg": "#161028",
                                                   "--accent-ink": "#1a1030", "--accent-neg": "#bcd68f" });
  await other.page.close();
});

test("contrast, size, comb value and oversampling rows: classes, native calls and stored values", async () => {
  const { page } = await open({ oversampling: 7 });
  await settle(page);
  assert.deepEqual((await nativeCalls(page, "setOversampling")).map((c) => c.params), [[2]]);
  await openCfg(page);
  const hc = () => page.evaluate(() => document.body.classList.contains("hc"));
  assert.equal(await hc(), true);
  await click(page, '#contrastSeg [data-v="normal"]');
  assert.equal(await hc(), false);
  await click(page, '#contrastSeg [data-v="high"]');
  assert.equal(await hc(), true);
  await click(page, '#osSeg [data-v="0"]');
  await click(page, '#osSeg [data-v="2"]');
  await click(page, '#combValSeg [data-v="note"]');
  await click(page, '#sizeSeg [data-v="1.3"]');
  await settle(page);
  assert.deepEqual((await nativeCalls(page, "setOversampling")).map((c) => c.params), [[2], [0], [2]]);
  const sizes = (await nativeCalls(page, "setEditorSize")).map((c) => c.params);
  assert.equal(sizes.at(-1)[0], 832);
  assert.deepEqual((await nativeCalls(page, "setUiSetting")).map((c) => c.params),
    [["contrast", "normal"], ["contrast", "high"], ["oversampling", 0], ["oversampling", 2], ["combValue", "note"], ["uiScale", 1.3]]);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#cfgBackdrop .on")].map((c) => c.dataset.v)),
    ["dark", "lavender", "high", "1.3", "true", "en", "note", "2"]);
  await page.close();
});

test("overlay: the habitat opens it and holds the keyboard; clicks inside stay, Escape and the dim area close it", async () => {
  const { page } = await open();
  await settle(page);
  const isOpen = () => page.evaluate(() => document.getElementById("cfgBackdrop").classList.contains("open"));
  const owner = async () => (await nativeCalls(page, "setKeyboardOwner")).at(-1).params[0];
  await openCfg(page);
  await settle(page);
  assert.equal(await isOpen(), true);
  assert.equal(await owner(), true);
  await click(page, ".cfgrows");
  assert.equal(await isOpen(), true);
  await page.keyboard.press("Escape");
  await settle(page);
  assert.equal(await isOpen(), false);
  assert.equal(await owner(), false);
  await openCfg(page);
  await click(page, "#cfgBackdrop");
  assert.equal(await isOpen(), false);
  await page.close();
});

test("accent switch recolours both mascot mounts and the settings mascot at once", async () => {
  const { page } = await open();
  await settle(page);
  await openCfg(page);
  const fills = () => page.evaluate(() => ["skInner", "skInnerBig", "cfgMascot"].map((id) =>
    [...new Set(decodeURIComponent(document.querySelector(`#${id} img`).src).match(/fill="[^"]+"/g))].sort().join()));
  const before = await fills();
  await click(page, '#accentSeg [data-v="cyan"]');
  const after = await fills();
  for (let i = 0; i < 3; ++i) assert.notEqual(after[i], before[i], ["skInner", "skInnerBig", "cfgMascot"][i]);
  await page.close();
});
