// Map mode and the modulation flower. Started by the boot after the preset module.

export function initFlower() {}
