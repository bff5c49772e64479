// The instrument's panels and their controls. Entry points the boot calls, in its order.

/** Binds every control synchronously, in the boot's order (knobs ... AUTO GAIN box). */
export function bindControls() {}

/** The M2/M3 value boxes below the canvas. */
export function setupMacroBoxes() {}

/** The dice button in the header. */
export function setupDice() {}
