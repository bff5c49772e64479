// Keyboard ownership. The editor keeps keyboard focus in the web view only while the page says it
// owns the keyboard; otherwise keys go back to the host (its transport, shortcuts). The page owns
// it while a named holder is registered ("flower", "tour", "cfg") or a text field has focus.
import { callNative } from "./bridge.js";

const holders = new Set();
let pending = false;

export function isTextInput(el) {
  if (!el || el.nodeType !== 1) return false;
  const tag = el.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || el.isContentEditable === true;
}

function ownsKeyboard() {
  return holders.size > 0 || isTextInput(document.activeElement);
}

// Coalesced into one 0 ms timeout, computed when it runs (after focus has moved) and sent every
// time, so the editor can re-assert focus even when the flag did not change.
function recompute() {
  if (pending) return;
  pending = true;
  setTimeout(() => {
    pending = false;
    callNative("setKeyboardOwner", ownsKeyboard());
  }, 0);
}

export function hold(name, on) {
  if (on) holders.add(name);
  else holders.delete(name);
  recompute();
}

for (const type of ["pointerup", "focusin", "focusout"])
  window.addEventListener(type, recompute, true);

recompute();
