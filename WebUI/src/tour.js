// The onboarding tour. initTour wires it and returns its start operation.

export function initTour(onClose, sprite, getLang) {
  return function start() {};
}
