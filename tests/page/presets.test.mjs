// The preset bar, browser and name dialog in Chromium against the stand-in editor: facets and their
// counts, sorting, favourites, loading, deleting with arming, saving and renaming with the
// manager's error texts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, settle, nativeCalls } from "./support/index.mjs";
import { openPro, text } from "./instrument-helpers.mjs";

const preset = (uuid, name, category, tags, source, extra = {}) => ({
  uuid, name, category, tags, author: "", description: "", source, favorite: false,
  readonly: source === "factory", ...extra,
});
const LIST = [
  preset("factory-init-0001", "Init", "Essentials", [], "factory"),
  preset("f-amber", "Amber Dust", "Texture", ["warm", "dark"], "factory", { favorite: true }),
  preset("f-air", "bright Air", "Subtle", ["bright"], "factory"),
  preset("f-echo", "Écho Lane", "Texture", ["warm"], "factory"),
  preset("f-zeta", "Zeta", "Drums", ["dark", "perc"], "factory"),
  preset("u-warm", "my warm", "Texture", ["warm", "dark", "bright"], "user", { description: "mine" }),
  preset("u-alpha", "Alpha", "", [], "user"),
  preset("u-beta", "beta", "Experimental", [], "user", { favorite: true }),
  preset("u-kick", "Kick Bus", "Bass", ["bus"], "user"),
];
const state = (current) => ({ current, presets: LIST });
const CURRENT_FACTORY = { uuid: "factory-init-0001", name: "Init", category: "Essentials", modified: false, index: 0 };
const CURRENT_USER = { uuid: "u-warm", name: "my warm", category: "Texture", modified: true, index: 5 };

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

async function openBrowser(options = {}) {
  const opened = await openPro(harness, { presetState: state(options.current || CURRENT_FACTORY), ...options });
  await opened.page.locator("#pbName").click();
  return opened;
}

const facet = (page, group) => page.locator(`#${group} .fitem`).evaluateAll((els) =>
  els.map((e) => [e.querySelector(".fname").textContent, Number(e.querySelector(".fcount").textContent),
    e.classList.contains("on") ? "on" : e.classList.contains("zero") ? "zero" : ""]));
const names = (page) => page.locator("#poResults .pname").allTextContents();
const heads = (page) => page.locator("#poResults .psection").allTextContents();

test("bar: name with the modified mark, previous/next, INIT, the name button toggles the browser", async () => {
  const { page } = await openPro(harness, { presetState: state(CURRENT_USER) });
  assert.equal(await text(page, "#pbNameText"), "my warm");
  assert.equal(await text(page, "#pbDirty"), "*");
  await page.locator("#pbPrev").click();
  await page.locator("#pbNext").click();
  await page.locator("#pbInit").click();
  await settle(page, 10);
  assert.deepEqual((await nativeCalls(page)).filter((c) => ["loadAdjacent", "loadPreset"].includes(c.name)).map((c) => c.params),
    [[-1], [1], ["factory-init-0001"]]);
  await page.locator("#pbName").click();
  assert.equal(await page.locator("#poBackdrop").isVisible(), true);
  await page.locator("#pbName").click({ force: true });
  assert.equal(await page.locator("#poBackdrop").isVisible(), false);
  await page.evaluate((s) => window.__mock.emit("presetState", s), { current: { ...CURRENT_USER, modified: false, name: "renamed" }, presets: LIST });
  await settle(page, 30);
  assert.equal(await text(page, "#pbNameText"), "renamed");
  assert.equal(await text(page, "#pbDirty"), "");
});

test("without a list the bar shows a dash and the browser finds nothing", async () => {
  const { page } = await openPro(harness);
  assert.equal(await text(page, "#pbNameText"), "—");
  await page.locator("#pbName").click();
  assert.equal(await text(page, "#poResults"), "NO MATCHES");
  assert.equal(await text(page, "#poCount"), "0 / 0 PRESETS");
});

test("sorting: factory before user, favourites first, then names by the locale; section heads per source", async () => {
  const { page } = await openBrowser();
  assert.deepEqual(await names(page),
    ["Amber Dust", "bright Air", "Écho Lane", "Init", "Zeta", "beta", "Alpha", "Kick Bus", "my warm"]);
  assert.deepEqual(await heads(page), ["FACTORY · KORVA", "MY PRESETS"]);
  assert.equal(await text(page, "#poCount"), "9 / 9 PRESETS");
  assert.equal(await page.locator("#poClear").isVisible(), false);
  assert.equal(await text(page, "#poResults .prow.current .pname"), "Init");
  assert.equal(await page.locator("#poResults .prow", { hasText: "Init" }).locator(".pdel").count(), 0);
});

test("facets: categories in vocabulary order then others, counts over the other filters and the search", async () => {
  const { page } = await openBrowser();
  assert.deepEqual(await facet(page, "fCats"), [["All", 9, "on"], ["Essentials", 1, ""], ["Subtle", 1, ""],
    ["Texture", 3, ""], ["Experimental", 1, ""], ["Bass", 1, ""], ["Drums", 1, ""]]);
  await page.locator("#poSearch").fill("a");
  await page.locator("#fCats .fitem", { hasText: "Texture" }).click();
  assert.deepEqual(await facet(page, "fCats"), [["All", 7, ""], ["Essentials", 0, "zero"], ["Subtle", 1, ""],
    ["Texture", 3, "on"], ["Experimental", 1, ""], ["Bass", 0, "zero"], ["Drums", 1, ""]]);
  assert.deepEqual(await names(page), ["Amber Dust", "Écho Lane", "my warm"]);
  await page.locator("#fCats .fitem", { hasText: "Texture" }).click();
  assert.equal(await text(page, "#poCount"), "7 / 9 PRESETS");
  await page.locator("#poClear").click();
  assert.equal(await page.locator("#poSearch").inputValue(), "");
  assert.equal(await text(page, "#poCount"), "9 / 9 PRESETS");
});

test("tags are combined with AND; a chip counts the presets that would match with it added", async () => {
  const { page } = await openBrowser();
  const chips = () => page.locator("#fTags .fitem").evaluateAll((els) => els.map((e) => e.querySelector(".fname").textContent + ":" + e.querySelector(".fcount").textContent));
  assert.deepEqual(await chips(), ["warm:3", "dark:3", "bright:2", "bus:1", "perc:1"]);
  await page.locator("#fTags .fitem", { hasText: "warm" }).click();
  await page.locator("#fTags .fitem", { hasText: "dark" }).click();
  assert.deepEqual(await names(page), ["Amber Dust", "my warm"]);
  assert.deepEqual(await chips(), ["warm:2", "dark:2", "bright:1", "bus:0", "perc:0"]);
  assert.equal(await page.locator("#fTags .fitem", { hasText: "bright" }).getAttribute("title"), "1 presets");
});

test("favourites and source filters; choosing My Presets hides the section heads", async () => {
  const { page } = await openBrowser();
  assert.deepEqual(await facet(page, "fFav"), [["☆ FAVORITES", 2, ""]]);
  await page.locator("#fFav .fitem").click();
  assert.deepEqual(await facet(page, "fFav"), [["★ FAVORITES", 2, "on"]]);
  assert.deepEqual(await names(page), ["Amber Dust", "beta"]);
  await page.locator("#fFav .fitem").click();
  await page.locator("#fSource .fitem", { hasText: "My Presets" }).click();
  assert.deepEqual(await facet(page, "fSource"), [["All", 9, ""], ["Factory", 5, ""], ["My Presets", 4, "on"]]);
  assert.deepEqual(await heads(page), []);
  assert.deepEqual(await names(page), ["beta", "Alpha", "Kick Bus", "my warm"]);
});

// On a held clock the answer's delay and the arming are the page's milliseconds, however long the
// machine takes between the steps.
test("rows: the star asks for the opposite favourite state only; a row loads, waits for the answer, closes", async () => {
  const { page } = await openBrowser({ answers: { loadPreset: { value: true, delay: 700 } }, heldClock: true });
  await page.locator("#poResults .prow", { hasText: "Zeta" }).locator(".pstar").click();
  await page.clock.runFor(10);
  assert.deepEqual((await nativeCalls(page, "setFavorite")).map((c) => c.params), [["f-zeta", true]]);
  assert.deepEqual(await nativeCalls(page, "loadPreset"), []);
  await page.locator("#poResults .prow", { hasText: "Zeta" }).locator(".pname").click();
  await page.clock.runFor(690);
  assert.deepEqual((await nativeCalls(page, "loadPreset")).map((c) => c.params), [["f-zeta"]]);
  assert.equal(await page.locator("#poBackdrop").isVisible(), true);
  await page.clock.runFor(30);
  assert.equal(await page.locator("#poBackdrop").isVisible(), false);
});

test("DEL arms for 2.5 s; a second click while armed deletes, a later one only arms again", async () => {
  const { page } = await openBrowser({ heldClock: true });
  const del = page.locator("#poResults .prow", { hasText: "Alpha" }).locator(".pdel");
  await del.click();
  assert.equal(await del.textContent(), "SURE?");
  await page.clock.runFor(2490);
  assert.equal(await del.textContent(), "SURE?");
  await page.clock.runFor(20);
  assert.equal(await del.textContent(), "DEL");
  await del.click();
  assert.deepEqual(await nativeCalls(page, "deletePreset"), []);
  await del.click();
  await page.clock.runFor(10);
  assert.deepEqual((await nativeCalls(page, "deletePreset")).map((c) => c.params), [["u-alpha"]]);
  assert.equal(await nativeCalls(page, "loadPreset").then((c) => c.length), 0);
});

test("SAVE: a factory preset opens an empty dialog; a writable one saves over itself without a dialog", async () => {
  const { page } = await openPro(harness, { presetState: state(CURRENT_FACTORY) });
  await page.locator("#pbSave").click();
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), true);
  assert.equal(await text(page, "#dlgTitle"), "SAVE PRESET");
  for (const id of ["dlgName", "dlgCat", "dlgTags", "dlgDesc"]) assert.equal(await page.locator("#" + id).inputValue(), "");
  assert.equal(await page.evaluate(() => document.activeElement.id), "dlgName");
  await page.locator("#dlgCancel").click();
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), false);

  await page.evaluate((s) => window.__mock.emit("presetState", s), state(CURRENT_USER));
  await settle(page, 30);
  await page.locator("#pbSave").click();
  await settle(page, 10);
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), false);
  assert.deepEqual((await nativeCalls(page, "savePreset")).map((c) => c.params),
    [["my warm", "Texture", "warm,dark,bright", "mine", "u-warm"]]);
});

test("save dialog: prefilled from a writable preset; empty name, the manager's error in capitals, no text, success", async () => {
  const { page } = await openBrowser({ current: CURRENT_USER });
  await page.locator("#pbSaveAs").click();
  assert.equal(await page.locator("#dlgTags").inputValue(), "warm, dark, bright");
  assert.equal(await page.locator("#dlgCat").inputValue(), "Texture");
  await page.locator("#dlgName").fill("   ");
  await page.locator("#dlgOk").click();
  assert.equal(await text(page, "#dlgErr"), "NAME MISSING");

  await page.evaluate(() => { window.__mock.answers.savePreset = { value: { ok: false, error: "Ungueltiger Name" } }; });
  await page.locator("#dlgName").fill(" bad/name ");
  await page.locator("#dlgName").press("Enter");
  await settle(page, 20);
  assert.equal(await text(page, "#dlgErr"), "UNGUELTIGER NAME");
  assert.deepEqual((await nativeCalls(page, "savePreset")).pop().params, ["bad/name", "Texture", "warm, dark, bright", "mine"]);

  // A refusal without a reason, and no answer at all (a call the plug-in could not read).
  for (const value of [{ ok: false }, null]) {
    await page.evaluate((v) => { window.__mock.answers.savePreset = { value: v }; }, value);
    await page.evaluate(() => { document.getElementById("dlgErr").textContent = ""; });
    await page.locator("#dlgOk").click();
    await settle(page, 20);
    assert.equal(await text(page, "#dlgErr"), "SAVE FAILED");
    assert.equal(await page.locator("#dlgBackdrop").isVisible(), true);
  }

  await page.evaluate(() => { window.__mock.answers.savePreset = { value: { ok: true } }; });
  await page.locator("#dlgOk").click();
  await settle(page, 20);
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), false);
  assert.equal(await page.locator("#poBackdrop").isVisible(), false);
});

test("save dialog: a name another preset holds asks REPLACE / CANCEL; REPLACE sends that preset's key", async () => {
  const taken = { value: { ok: false, error: "Name vergeben", taken: "u-kick" } };
  const { page } = await openBrowser({ answers: { savePreset: taken } });
  await page.locator("#pbSaveAs").click();
  await page.locator("#dlgName").fill("Kick Bus");
  await page.locator("#dlgDesc").fill("new");
  await page.locator("#dlgOk").click();
  await settle(page, 20);
  assert.equal(await text(page, "#dlgErr"), "NAME TAKEN · REPLACE IT?");
  assert.deepEqual([await text(page, "#dlgOk"), await text(page, "#dlgCancel")], ["REPLACE", "CANCEL"]);
  assert.deepEqual(await Promise.all(["dlgName", "dlgCat", "dlgTags", "dlgDesc"].map((id) => page.locator("#" + id).isDisabled())),
    [true, true, true, true]);

  // CANCEL goes back to the name, with what was typed still there.
  await page.locator("#dlgCancel").click();
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), true);
  assert.equal(await text(page, "#dlgErr"), "");
  assert.equal(await text(page, "#dlgOk"), "SAVE");
  assert.equal(await page.evaluate(() => document.activeElement.id), "dlgName");
  assert.equal(await page.locator("#dlgDesc").inputValue(), "new");

  await page.locator("#dlgName").press("Enter");
  await settle(page, 20);
  await page.evaluate(() => { window.__mock.answers.savePreset = { value: { ok: true } }; });
  await page.locator("#dlgOk").click();
  await settle(page, 20);
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), false);
  assert.deepEqual((await nativeCalls(page, "savePreset")).map((c) => c.params), [
    ["Kick Bus", "", "", "new"], ["Kick Bus", "", "", "new"], ["Kick Bus", "", "", "new", "u-kick"]]);
});

test("the dialog's fields take a bounded paste", async () => {
  const { page } = await openPro(harness, { presetState: state(CURRENT_FACTORY) });
  await page.locator("#pbSaveAs").click();
  const limits = { dlgName: 128, dlgCat: 64, dlgTags: 256, dlgDesc: 512 };
  for (const [id, limit] of Object.entries(limits)) {
    await page.locator("#" + id).focus();
    await page.keyboard.insertText("x".repeat(100000));
    assert.equal((await page.locator("#" + id).inputValue()).length, limit, id);
  }
});

test("rename dialog: only the name is editable; a refused name keeps it open; Escape cancels and re-enables the fields", async () => {
  const { page } = await openBrowser();
  await page.locator("#poResults .prow", { hasText: "Kick Bus" }).locator(".pren").click();
  assert.equal(await text(page, "#dlgTitle"), "RENAME PRESET");
  assert.equal(await text(page, "#dlgOk"), "RENAME");
  assert.equal(await page.locator("#dlgName").inputValue(), "Kick Bus");
  assert.deepEqual(await Promise.all(["dlgCat", "dlgTags", "dlgDesc"].map((id) => page.locator("#" + id).isDisabled())), [true, true, true]);
  await page.locator("#dlgName").fill("Kick Bus 2");
  await page.locator("#dlgOk").click();
  await settle(page, 20);
  assert.equal(await text(page, "#dlgErr"), "FAILED (NAME TAKEN?)");
  assert.deepEqual((await nativeCalls(page, "renamePreset")).map((c) => c.params), [["u-kick", "Kick Bus 2"]]);
  await page.locator("#dlgName").press("Escape");
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), false);
  assert.equal(await page.locator("#dlgCat").isDisabled(), false);

  await page.evaluate(() => { window.__mock.answers.renamePreset = { value: true }; });
  await page.locator("#poResults .prow", { hasText: "Kick Bus" }).locator(".pren").click();
  await page.locator("#dlgOk").click();
  await settle(page, 20);
  assert.equal(await page.locator("#dlgBackdrop").isVisible(), false);
});
