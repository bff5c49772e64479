// Easy and pro mode. Easy mode is pro mode without the bottom section, with the easy wrappers in
// place of the pro panels; the window's height follows.
import { saveSetting } from "./shellSettings.js";
import { beginModeSwitch, captureUpperHeight, heightsAreLocked, requestHostSize } from "./shellSizing.js";

export function currentMode() {
  return document.body.classList.contains("mode-easy") ? "easy" : "pro";
}

export function applyMode(mode, persist) {
  const easy = mode !== "pro";
  if (easy && window.__mapFlower && typeof window.__mapFlower.exitMap === "function")
    window.__mapFlower.exitMap();
  const body = document.body;
  body.classList.toggle("mode-easy", easy);
  body.classList.toggle("mode-pro", !easy);
  const toggle = document.getElementById("modeToggle");
  if (toggle) toggle.textContent = easy ? "PRO ▸" : "◂ EASY";
  if (!heightsAreLocked()) captureUpperHeight();
  beginModeSwitch();
  if (easy)
    requestAnimationFrame(() => {
      if (typeof window.__engineRefit === "function") window.__engineRefit();
    });
  requestHostSize();
  if (persist) saveSetting("mode", easy ? "easy" : "pro");
}

export function wireModeToggle() {
  const toggle = document.getElementById("modeToggle");
  if (toggle) toggle.addEventListener("click", () => applyMode(currentMode() === "easy" ? "pro" : "easy", true));
}
