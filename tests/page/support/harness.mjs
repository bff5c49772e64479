// One harness per test file: a browser, a server for the built page, and open() for a fresh page
// with the stand-in editor installed.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "./browser.mjs";
import { startServer } from "./server.mjs";
import { installMockBackend, NATIVE_FUNCTIONS } from "./mockBackend.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");

/** The built page folder: TARNOVELA_PAGE_DIR, else build/webui of the checkout. */
export function pageDir() {
  const dir = process.env.TARNOVELA_PAGE_DIR || path.join(repoRoot, "build", "webui");
  for (const file of ["index.html", "bundle.js", "korva-logo.svg"])
    if (!fs.existsSync(path.join(dir, file)))
      throw new Error(`${file} missing in ${dir}: build the plug-in first (or set TARNOVELA_PAGE_DIR)`);
  return dir;
}

let tablesCache;
/** The processor's parameter table as written by tarnovela_page_tables (TARNOVELA_PAGE_TABLES),
    or null when it is not there. */
export function loadTables() {
  if (tablesCache === undefined) {
    const file = process.env.TARNOVELA_PAGE_TABLES;
    tablesCache = file && fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
  }
  return tablesCache;
}

export async function startHarness(launchOptions = {}) {
  const server = await startServer(pageDir());
  const browser = await launchBrowser(launchOptions);
  const pages = [];

  // Pages whose clock the test holds live in a browser of their own: the fake clock belongs to a
  // whole browser context, and the other tests' pages keep the real one. Started when first asked.
  let heldBrowser = null;
  let heldTime = 0;
  async function heldContext() {
    if (!heldBrowser) {
      heldBrowser = await launchBrowser(launchOptions);
      await heldBrowser.context.clock.install({ time: 0 });
    }
    // The earlier held pages would only run along with the new one.
    for (const old of heldBrowser.context.pages()) await old.close().catch(() => {});
    heldTime += 3600000;
    await heldBrowser.context.clock.pauseAt(heldTime);
    return heldBrowser.context;
  }

  /**
   * Opens the page. Options:
   *   settings      the UI settings file's object (getUiSettings answers a copy of it)
   *   tour          true: the tour starts after boot as on a first start; otherwise the settings
   *                 (file or getUiSettings answer) say it was seen, unless they say otherwise
   *   answers       per-function overrides, see mockBackend.mjs
   *   functions     the native functions the editor announces (default: all 18)
   *   relays        announce the parameter relays from the table (default true when it exists)
   *   backend       false: no editor at all (the framework library installs its placeholder)
   *   viewport      { width, height } of the window (default 640 x 535)
   *   followSize    the window takes every size the page asks for, as the editor does (default true)
   *   initScript    extra code (function or string) that runs before the page's own scripts
   *   routes        { "/bundle.js": body } replaces a served file's content
   *   reveal        wait for the reveal (default true); false returns right after the load
   *   heldClock     true: the page's clock stands still from before its first script until the
   *                 test moves it (page.clock.runFor); waiting for the reveal moves it in steps
   */
  async function open(options = {}) {
    const context = options.heldClock ? await heldContext() : browser.context;
    const page = await context.newPage();
    pages.push(page);
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.setViewportSize(options.viewport || { width: 640, height: 535 });

    if (options.followSize !== false)
      await page.exposeFunction("__mockResizeWindow", (width, height) =>
        page.setViewportSize({ width, height }).catch(() => {}));

    if (options.backend !== false) {
      const tables = options.relays === false ? null : loadTables();
      // The tour starts on every boot until it was seen; other tests start with it seen.
      const seen = (s) => (options.tour || !s || typeof s !== "object" || Array.isArray(s) ? s : { tourSeen: true, ...s });
      const answers = { ...(options.answers || {}) };
      if (answers.getUiSettings && typeof answers.getUiSettings === "object" && "value" in answers.getUiSettings)
        answers.getUiSettings = { ...answers.getUiSettings, value: seen(answers.getUiSettings.value) };
      await page.addInitScript(installMockBackend, {
        settings: seen(options.settings || {}),
        answers,
        functions: options.functions || NATIVE_FUNCTIONS,
        parameters: tables ? tables.parameters : [],
        presetState: options.presetState,
        macroNames: options.macroNames,
      });
    }
    if (options.initScript) await page.addInitScript(options.initScript);

    for (const [file, body] of Object.entries(options.routes || {}))
      await page.route(server.origin + file, (route) =>
        route.fulfill({ status: 200, contentType: file.endsWith(".js") ? "text/javascript" : "text/html", body }));

    await page.goto(server.origin + "/index.html");
    if (options.reveal !== false) await (options.heldClock ? runUntilRevealed(page) : waitForReveal(page));
    return { page, errors };
  }

  return {
    server,
    open,
    async close() {
      for (const page of pages) await page.close().catch(() => {});
      await browser.close();
      await heldBrowser?.close();
      await server.close();
    },
  };
}

const revealed = (page) => page.evaluate(() => window.__korvaUiAlive === true);

// The time limits only guard against a page that never boots; a busy machine takes its time.
export function waitForReveal(page, timeout = 60000) {
  return page.waitForFunction(() => window.__korvaUiAlive === true, null, { timeout });
}

/** Asks the page until fn(arg) holds there. Works on a held clock too, where the page's own
    polling would wait for frames that never come. The limit only guards against a hang. */
export async function until(page, fn, arg, limitMs = 60000) {
  const end = Date.now() + limitMs;
  while (!(await page.evaluate(fn, arg))) {
    if (Date.now() > end) throw new Error("never held: " + fn.toString());
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** With the page's clock held: moves it a frame at a time until the page has revealed itself. */
export async function runUntilRevealed(page, limitMs = 10000) {
  for (let t = 0; !(await revealed(page)); t += 16) {
    if (t > limitMs) throw new Error(`not revealed after ${limitMs} ms of the page's time`);
    await page.clock.runFor(16);
  }
}

/** The native calls recorded so far, as [{ name, params }]. */
export function nativeCalls(page, name) {
  return page.evaluate((n) => window.__mock.calls.filter((c) => !n || c.name === n)
    .map(({ name: callName, params }) => ({ name: callName, params })), name || null);
}

/** Lets pending timeouts, answers and two animation frames run. */
export function settle(page, ms = 50) {
  return page.evaluate((wait) => new Promise((resolve) => setTimeout(() =>
    requestAnimationFrame(() => requestAnimationFrame(resolve)), wait)), ms);
}
