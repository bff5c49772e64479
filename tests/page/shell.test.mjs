// The page shell in Chromium: boot, stored settings, boot gate, diagnostics, lockdown, sizing,
// modes and keyboard ownership, against a stand-in for the editor.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHarness, nativeCalls, settle } from "./support/index.mjs";

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

const SHELL_CALLS = new Set(["getUiSettings", "getPluginVersion", "setOversampling", "setEditorSize", "getPresetList"]);

test("boot: reads the settings once fonts are ready, applies them, sizes twice, reveals, then starts the preset module", async () => {
  const { page, errors } = await harness.open();
  await settle(page);
  const all = await nativeCalls(page);
  const calls = all.map((c) => c.name);
  assert.deepEqual(all.find((c) => c.name === "setKeyboardOwner").params, [false]);
  assert.deepEqual(calls.filter((n) => SHELL_CALLS.has(n)),
    ["getUiSettings", "getPluginVersion", "setOversampling", "setEditorSize", "setEditorSize", "getPresetList"]);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("boot")), false);
  assert.deepEqual(errors, []);
});
