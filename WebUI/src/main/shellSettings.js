// The page's stored settings: one object, filled once at boot from the UI settings file and then
// written key by key. Other modules read UICFG and persist through saveSetting.
import { callNative } from "../bridge.js";

export const UICFG = {};

function isPlainObject(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

/** Reads the settings file through the editor; anything but an object reads as empty. */
export async function loadUiSettings() {
  const got = await callNative("getUiSettings");
  for (const key of Object.keys(UICFG)) delete UICFG[key];
  if (isPlainObject(got)) Object.assign(UICFG, got);
  return UICFG;
}

export function saveSetting(key, value) {
  UICFG[key] = value;
  callNative("setUiSetting", key, value);
}
