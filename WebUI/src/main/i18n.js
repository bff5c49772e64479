// The page's language for hover help and the tour: one of four codes, English when unknown.
export const LANGS = ["en", "de", "fr", "es"];

let UI_LANG = "en";

export const getLang = () => UI_LANG;

export function setLang(code) {
  UI_LANG = LANGS.includes(code) ? code : "en";
  return UI_LANG;
}

// A text in the page language, else in the fallbacks given, else English.
export function pick(texts, fallbacks = []) {
  if (!texts) return "";
  for (const code of [UI_LANG, ...fallbacks, "en"]) if (texts[code]) return texts[code];
  return "";
}
