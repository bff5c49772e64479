// The display canvas.

/** Sets up the canvas, its "viz" listener and its first frame. */
export function setupViz() {}

/** Fits the canvas's backing store to its box after a scale change. */
export function refitCanvas() {}
