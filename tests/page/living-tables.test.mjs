// The living page's own tables and pure rules, checked without a browser: the ring scaling
// against the engine's, the texts of every language, the mascot's sprite shapes and the tour's
// popover placement.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { loadTables, pageDir } from "./support/index.mjs";
import { MOD_MAP, MOD_SUF2 } from "../../WebUI/src/main/moddisplay-map.js";
import { TGT } from "../../WebUI/src/main/moddisplay-map.js";
import { TIPS, TIP_DEFAULT } from "../../WebUI/src/main/i18n-tips.js";
import { TOUR_TEXTS, TOUR_UI } from "../../WebUI/src/main/i18n-tour.js";
import { TOUR_STEPS, placePopover } from "../../WebUI/src/tour.js";
import { mbuzz, mbuzzSide, MH } from "../../WebUI/src/main/mascot-sprites.js";

const tables = loadTables();
const close = (a, b) => Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(b));

test("the page's ring scaling is the engine's: every ringed parameter, its target, kind, range and factor", { skip: !tables && "no parameter table" }, () => {
  const engine = new Map(tables.modScaling.map((s) => [s.id, s]));
  assert.deepEqual(Object.keys(MOD_MAP).sort(), [...engine.keys()].sort());
  for (const [id, m] of Object.entries(MOD_MAP)) {
    const e = engine.get(id);
    assert.equal(MOD_SUF2[id], e.target, id);
    assert.equal(m.type, e.type, id);
    for (const k of ["start", "span", "skew", "factor"]) assert.ok(close(m[k], e[k]), `${id}.${k}: ${m[k]} vs ${e[k]}`);
  }
});

test("every row of the MACROS view names a target that the macros can reach", { skip: !tables && "no parameter table" }, () => {
  const macro = tables.modSources.find((s) => s.prefix === "macro1");
  assert.deepEqual(TGT.map((t) => t[0]).sort(), [...macro.layoutOrder].sort());
  const ids = new Set(tables.parameters.map((p) => p.id));
  for (const [, , id] of TGT) if (id) assert.ok(ids.has(id), id);
});

function textsOf(entry) {
  return typeof entry === "function" ? null : entry.body;
}

test("every hover-help entry, tour step and tour button exists in English, German, French and Spanish", () => {
  const langs = ["en", "de", "fr", "es"];
  const complete = (texts, what) => {
    for (const l of langs) assert.ok(typeof texts[l] === "string" && texts[l].trim() !== "", `${what} in ${l}`);
  };
  assert.equal(Object.keys(TIPS).length, 59);   // 58, and the envelope's HOLD
  complete(TIP_DEFAULT.body, "TIP_DEFAULT");
  for (const [key, entry] of Object.entries(TIPS)) {
    if (textsOf(entry)) { complete(entry.body, key); continue; }
    // Computed entries: every variant they can produce (the SR/DENS caption is looked up by id).
    globalThis.document ??= { getElementById: () => null };
    const fake = (text) => ({ textContent: text, title: "", querySelector: () => null, closest: () => null });
    for (const variant of [entry(fake("COMB")), entry(fake("CLEAN")), entry(fake("DENS")), entry(fake("SR"))]) complete(variant.body, key);
  }
  assert.equal(TOUR_TEXTS.length, 15);
  assert.equal(TOUR_STEPS.length, 15);
  TOUR_TEXTS.forEach((s, i) => { complete(s.title, `step ${i + 1} title`); complete(s.body, `step ${i + 1} body`); });
  for (const [k, v] of Object.entries(TOUR_UI)) complete(v, "button " + k);
});

test("sprite: the largest, widest body with the longest sting and raised wings; the sting ends on the last row", () => {
  const g = mbuzz({ size: 2, width: 2, sting: 2, arms: 0, wing: 4, eye: "normal", blink: false });
  const row = (y) => g[y].map((c) => c || ".").join("");
  assert.equal(row(5 + 7).slice(5, 15), "ObbbOObbbO".slice(0, 10));   // last body row (bh = 7) with its taper
  assert.equal(g[6][5], "B");                                         // inner edge at column 5
  assert.equal(g[MH - 1][9], "G");                                    // sting tip on the last row
  assert.equal(g[3][2], "w");                                         // pose 4 wings reach row 3
  const small = mbuzz({ size: 0, width: 0, sting: 0, arms: 0, wing: 0, eye: "normal", blink: false });
  assert.equal(small[5 + 3 + 2][9], "G");                             // bh = 3, sting 2
  assert.equal(small[6][8], "B");
  assert.equal(small[6][7], "O");
  for (const s of [g, small]) for (const r of s) assert.deepEqual(r, [...r].reverse().map((c, x) => (x === 9 || x === 10 ? r[x] : c)));
});

test("sprite eyes: blinking closes them, wide adds pupils, angry draws brows; the side view faces right", () => {
  const base = { size: 1, width: 1, sting: 1, arms: 1, wing: 1, eye: "normal", blink: false };
  const cases = [
    [{}, { "7,3": "G", "8,4": "P", "8,3": "E" }],
    [{ blink: true }, { "7,3": "B", "8,3": "B", "7,4": "O", "8,4": "O" }],
    [{ eye: "wide" }, { "8,3": "P", "6,2": "E", "6,4": "E" }],
    [{ eye: "angry" }, { "6,2": "O", "7,2": "O", "8,2": "O" }],
  ];
  for (const [f, cells] of cases) {
    const g = mbuzz({ ...base, ...f });
    for (const [xy, c] of Object.entries(cells)) {
      const [x, y] = xy.split(",").map(Number);
      assert.equal(g[y][x], c, `${JSON.stringify(f)} at ${xy}`);
      assert.equal(g[y][19 - x], c, `${JSON.stringify(f)} mirrored at ${xy}`);
    }
  }
  const side = mbuzzSide(base);
  assert.equal(side[4][12], "P");
  assert.equal(side[0][13], "O");
  assert.notDeepEqual(side[4], [...side[4]].reverse());
});

test("tour popover: preferred side when it fits, else right, left, bottom, top, else below; kept inside", () => {
  const W = 640, H = 500, pw = 248, ph = 120;
  const box = (left, top, right, bottom) => ({ left, top, right, bottom });
  const cases = [
    [box(100, 100, 200, 200), "right", "right", 212, 90],
    [box(500, 100, 600, 200), "right", "left", 240, 90],          // no room on the right
    [box(10, 10, 630, 60), "left", "bottom", 196, 72],            // full width: below
    [box(10, 400, 630, 490), "bottom", "top", 196, 268],          // full width at the bottom: above
    [box(0, 0, 640, 500), "top", "bottom", 196, 372],             // nowhere fits: below, clamped
  ];
  for (const [hole, pref, side, x, y] of cases) {
    const got = placePopover(hole, pw, ph, W, H, pref);
    assert.deepEqual(got, { side, x, y }, JSON.stringify(hole));
  }
});

test("the served page is ASCII only, so WebKitGTK's Latin-1 default cannot garble the four languages", () => {
  for (const file of ["index.html", "bundle.js"]) {
    const text = fs.readFileSync(path.join(pageDir(), file), "latin1");
    const at = text.search(/[^\x00-\x7f]/);
    assert.equal(at, -1, `${file}: ${JSON.stringify(text.slice(Math.max(0, at - 30), at + 10))}`);
  }
});
