// Hover help and the tour. setupHelpAndTour wires both and returns the tour's start operation.
import { initTour } from "../tour.js";
import { saveSetting } from "./shellSettings.js";

export function setupHelpAndTour() {
  return initTour(() => saveSetting("tourSeen", true), null, () => "en");
}
