// Boxes in one unit at every zoom. The stage is scaled by `zoom`, and the web engines disagree on
// what an element's box inside it measures: Chromium gives window pixels, WebKitGTK gives pixels
// before the zoom. The pointer (clientX/Y, elementFromPoint) is in window pixels in both. So a box
// is never compared with the pointer, nor taken as a length, as it comes: it is turned into window
// pixels (to meet the pointer) or design pixels (to lay out inside the plug-in) here.

const plugin = () => document.querySelector(".plugin");

/** The scale currently applied to the stage (window pixels per design pixel); 1 when unset or not a
    positive number. */
export function uiZoom() {
  const z = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--uiscale"));
  return Number.isFinite(z) && z > 0 ? z : 1;
}

/** Box units per design pixel: the plug-in's box against its own layout width. */
function boxPerDesign() {
  const el = plugin();
  const box = el ? el.getBoundingClientRect().width : 0;
  return box > 0 && el.offsetWidth > 0 ? box / el.offsetWidth : 1;
}

function scaled(r, k) {
  return { left: r.left * k, top: r.top * k, right: r.right * k, bottom: r.bottom * k, width: r.width * k, height: r.height * k };
}

/** The element's box in design pixels (the page's own layout unit, before the zoom). */
export function designBox(el) {
  return scaled(el.getBoundingClientRect(), 1 / boxPerDesign());
}

/** The element's box in window pixels, the pointer's unit. */
export function windowBox(el) {
  return scaled(el.getBoundingClientRect(), uiZoom() / boxPerDesign());
}
