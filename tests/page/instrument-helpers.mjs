// What the instrument's page tests share: opening the page in pro mode at scale 1, reading what the
// page sent to the parameter relays, and pointer gestures on controls.
import { settle } from "./support/index.mjs";

/** Opens the page in pro mode with the tour seen, tall enough that nothing is scaled. */
export async function openPro(harness, options = {}) {
  const opened = await harness.open({
    settings: { mode: "pro", tourSeen: true, ...(options.settings || {}) },
    viewport: { width: 640, height: 1400 },
    followSize: false,
    ...options,
  });
  if (options.heldClock) await opened.page.clock.runFor(100);
  else await settle(opened.page, 100);
  return opened;
}

/** Relay messages the page posted for one parameter id. */
export function relayLog(page, id) {
  return page.evaluate((pid) => window.__mock.relayMessages.filter((m) => m.id === pid).map((m) => m.payload), id);
}

/** The last value the page sent for id (scaled for sliders, normalised for combo boxes, bool for toggles). */
export async function lastValue(page, id) {
  const sent = (await relayLog(page, id)).filter((m) => m.eventType === "valueChanged");
  return sent.length ? sent[sent.length - 1].value : undefined;
}

/** The gesture events (start/end) the page sent for id, in order. */
export async function gestures(page, id) {
  return (await relayLog(page, id)).map((m) => m.eventType).filter((t) => t.startsWith("slider"));
}

export async function clearRelayLog(page) {
  await page.evaluate(() => { window.__mock.relayMessages.length = 0; });
}

/** Sets a parameter as the editor would, then lets the page redraw. */
export async function setParam(page, id, value) {
  await page.evaluate(([pid, v]) => window.__mock.setParam(pid, v), [id, value]);
  await settle(page, 30);
}

export async function centre(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error("not visible: " + selector);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

/** Presses at the control's centre (or at `at`), moves by (dx, dy) in steps and releases. */
export async function drag(page, selector, dx, dy, { shift = false, at } = {}) {
  const p = at || (await centre(page, selector));
  if (shift) await page.keyboard.down("Shift");
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.mouse.move(p.x + dx, p.y + dy, { steps: 6 });
  await page.mouse.up();
  if (shift) await page.keyboard.up("Shift");
  await settle(page, 30);
}

export async function text(page, selector) {
  return (await page.locator(selector).first().textContent()).trim();
}

export const near = (a, b, eps = 1e-3) => Math.abs(a - b) <= eps;
