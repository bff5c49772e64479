// What page tests use: the harness (browser, server, open), the stand-in editor and helpers.
export { startHarness, waitForReveal, runUntilRevealed, until, nativeCalls, settle, loadTables, pageDir } from "./harness.mjs";
export { installMockBackend, NATIVE_FUNCTIONS } from "./mockBackend.mjs";
export { launchBrowser, CHROMIUM } from "./browser.mjs";
export { startServer } from "./server.mjs";
