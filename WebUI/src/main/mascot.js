// The header mascot.

export function setupMascot() {}
