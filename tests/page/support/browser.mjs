// Headless Chromium (Debian's package) through playwright-core, with a fresh profile and home
// folder per launch so that nothing touches the real user folders.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

// playwright-core is one of the page's pinned tools, installed in WebUI/node_modules.
const require = createRequire(path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../WebUI/package.json"));
const { chromium } = require("playwright-core");

export const CHROMIUM = process.env.TARNOVELA_CHROMIUM || "/usr/bin/chromium";

// The page's heights follow its fonts, and which fonts its font lists resolve to depends on what
// else the machine has installed: the browser gets a font configuration of its own.
const FONTS_CONF = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../support/fonts.conf");

const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Launches the browser; returns { context, close }. */
export async function launchBrowser(options = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "tarnovela-page-"));
  const profile = path.join(home, "profile");
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    FONTCONFIG_FILE: FONTS_CONF,
  };
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGS, ...(options.args || [])],
    env,
    viewport: { width: 640, height: 535 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
    reducedMotion: options.reducedMotion,
  });
  // Waits and actions end when their condition holds; the limit only guards against a hang, and a
  // busy machine may take long to get there.
  context.setDefaultTimeout(120000);
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}
