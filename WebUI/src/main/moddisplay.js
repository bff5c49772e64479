// The easy stage and the modulation display.

/** The easy-mode meters, the ZUREZID/MACROS switch and the Macro-1 ring. */
export function setupEasyStage() {}

/** The MACROS view. */
export function setupMacrosView() {}
