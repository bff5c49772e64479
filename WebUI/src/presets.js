// Preset bar, preset browser and name dialog. The module keeps no preset data of its own: it shows
// what the native side sends ("getPresetList" at start, then every "presetState") and acts only
// through native functions, relying on a fresh "presetState" after every change. Started by the
// boot after the page is revealed.
import { callNative, onNativeEvent } from "./bridge.js";
import { BROWSER, DIALOG } from "./presets-markup.js";

export const VOCAB_CATS = ["Essentials", "Subtle", "Character", "Extreme", "Rhythmic", "Texture", "Experimental"];
export const VOCAB_TAGS = ["warm", "dark", "bright", "wide", "lush", "gritty", "noisy", "rhythmic", "filtered",
  "modulated", "bass", "bus"];
const ARM_MS = 2500;
const INIT_KEY = "factory-init-0001";

let state = { presets: [], current: emptyCurrent() };
const filters = { fav: false, category: "", tags: new Set(), source: "", search: "" };
let dialog = null; // { mode: "save" | "rename", preset, replaceKey }

function emptyCurrent() {
  return { uuid: "", name: "", category: "", modified: false, index: -1 };
}

const $ = (id) => document.getElementById(id);
const el = (tag, cls, text) => {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
};

// ---- Matching, facets, sorting (pure, over a list and the filters) ----

/** Whether preset p passes the filters; tests named in skip are left out (a facet counting itself). */
export function matchPreset(p, f, skip = []) {
  if (!skip.includes("fav") && f.fav && !p.favorite) return false;
  if (!skip.includes("category") && f.category && p.category !== f.category) return false;
  if (!skip.includes("tags")) for (const t of f.tags) if (!(p.tags || []).includes(t)) return false;
  if (!skip.includes("source") && f.source && p.source !== f.source) return false;
  const q = f.search.trim().toLowerCase();
  return !q || String(p.name || "").toLowerCase().includes(q);
}

/** Vocabulary entries present in the list first, in vocabulary order, then the others sorted. */
export function facetValues(present, vocab) {
  const set = new Set([...present].filter((v) => v));
  const known = vocab.filter((v) => set.has(v));
  const others = [...set].filter((v) => !vocab.includes(v)).sort((a, b) => a.localeCompare(b));
  return [...known, ...others];
}

const collator = new Intl.Collator();
/** Factory before user; favourites first within each; then by name in the locale's collation. */
export function sortPresets(list) {
  const rank = (p) => (p.source === "user" ? 2 : 0) + (p.favorite ? 0 : 1);
  return [...list].sort((a, b) => rank(a) - rank(b) || collator.compare(a.name || "", b.name || ""));
}

// ---- Bar ----

function renderBar() {
  $("pbNameText").textContent = state.current.name || "—";
  $("pbDirty").textContent = state.current.modified ? "*" : "";
}

function presetByKey(key) {
  return state.presets.find((p) => p.uuid === key);
}

function loadInit() {
  const init = presetByKey(INIT_KEY) || state.presets.find((p) => p.source === "factory" && p.name === "Init");
  if (init) callNative("loadPreset", init.uuid);
}

function saveInPlace() {
  const p = presetByKey(state.current.uuid);
  if (!p || p.readonly || !state.current.name) { openDialog("save"); return; }
  // The key makes the native side write this preset's own file, wherever it lies.
  callNative("savePreset", state.current.name, state.current.category, (p.tags || []).join(","), p.description || "",
    p.uuid);
}

// ---- Browser ----

const browserOpen = () => $("poBackdrop").classList.contains("open");

function openBrowser() {
  $("poSearch").value = filters.search;
  renderBrowser();
  $("poBackdrop").classList.add("open");
}
function closeBrowser() {
  $("poBackdrop").classList.remove("open");
}

function facetItem(text, count, chosen, onClick) {
  const item = el("div", "fitem");
  item.append(el("span", "fname", text), el("span", "fcount", String(count)));
  item.classList.toggle("on", chosen);
  item.classList.toggle("zero", count === 0 && !chosen);
  item.addEventListener("click", onClick);
  return item;
}

function renderFacets() {
  const list = state.presets;
  const count = (skip, extra) => list.filter((p) => matchPreset(p, filters, skip) && (!extra || extra(p))).length;
  const redraw = () => renderBrowser();

  const favCount = count(["fav"], (p) => p.favorite);
  const fav = facetItem((filters.fav ? "★" : "☆") + " FAVORITES", favCount, filters.fav,
    () => { filters.fav = !filters.fav; redraw(); });
  fav.classList.add("ffav");
  $("fFav").replaceChildren(fav);

  const cats = facetValues(list.map((p) => p.category), VOCAB_CATS);
  $("fCats").replaceChildren(
    facetItem("All", count(["category"]), !filters.category, () => { filters.category = ""; redraw(); }),
    ...cats.map((c) => facetItem(c, count(["category"], (p) => p.category === c), filters.category === c,
      () => { filters.category = filters.category === c ? "" : c; redraw(); })));

  const tags = facetValues(list.flatMap((p) => p.tags || []), VOCAB_TAGS);
  $("fTags").replaceChildren(...tags.map((t) => {
    const n = count(["tags"], (p) => [...filters.tags, t].every((x) => (p.tags || []).includes(x)));
    const chip = facetItem(t, n, filters.tags.has(t), () => {
      if (filters.tags.has(t)) filters.tags.delete(t); else filters.tags.add(t);
      redraw();
    });
    chip.classList.add("chip");
    chip.title = n + " presets";
    return chip;
  }));

  const sources = [["All", ""], ["Factory", "factory"], ["My Presets", "user"]];
  $("fSource").replaceChildren(...sources.map(([label, value]) =>
    facetItem(label, count(["source"], (p) => !value || p.source === value), filters.source === value,
      () => { filters.source = filters.source === value || !value ? "" : value; redraw(); })));
}

function armDelete(button, key) {
  let timer = null;
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    if (button.classList.contains("armed")) {
      clearTimeout(timer);
      callNative("deletePreset", key);
      return;
    }
    button.classList.add("armed");
    button.textContent = "SURE?";
    timer = setTimeout(() => { button.classList.remove("armed"); button.textContent = "DEL"; }, ARM_MS);
  });
}

function resultRow(p) {
  const row = el("div", "prow");
  row.classList.toggle("current", p.uuid === state.current.uuid && !!p.uuid);
  const star = el("span", "pstar" + (p.favorite ? " fav" : ""), p.favorite ? "★" : "☆");
  star.title = "Favorite";
  star.addEventListener("click", (e) => { e.stopPropagation(); callNative("setFavorite", p.uuid, !p.favorite); });
  row.append(star, el("span", "pname", p.name), el("span", "pcat", p.category || ""));
  if (!p.readonly) {
    const ren = el("button", "pren", "REN");
    ren.addEventListener("click", (e) => { e.stopPropagation(); openDialog("rename", p); });
    const del = el("button", "pdel", "DEL");
    armDelete(del, p.uuid);
    row.append(ren, del);
  }
  row.addEventListener("click", async () => {
    await callNative("loadPreset", p.uuid);
    closeBrowser();
  });
  return row;
}

function renderResults() {
  const shown = sortPresets(state.presets.filter((p) => matchPreset(p, filters)));
  const rows = [];
  let run = null;
  for (const p of shown) {
    if (!filters.source && p.source !== run) {
      run = p.source;
      const head = el("div", "psection");
      if (run === "user") head.textContent = "MY PRESETS";
      else head.append("FACTORY · ", el("span", "pmaker", "KORVA"));
      rows.push(head);
    }
    rows.push(resultRow(p));
  }
  if (!shown.length) rows.push(el("div", "pnone", "NO MATCHES"));
  $("poResults").replaceChildren(...rows);
  $("poCount").textContent = `${shown.length} / ${state.presets.length} PRESETS`;
  const any = filters.fav || filters.category || filters.tags.size || filters.source || filters.search.trim();
  $("poClear").classList.toggle("hidden", !any);
}

function renderBrowser() {
  renderFacets();
  renderResults();
}

function clearFilters() {
  Object.assign(filters, { fav: false, category: "", source: "", search: "" });
  filters.tags.clear();
  $("poSearch").value = "";
  renderBrowser();
}

// ---- Name dialog ----

const fields = () => ["dlgName", "dlgCat", "dlgTags", "dlgDesc"].map($);

function fillSuggestions() {
  const options = (values) => values.map((v) => { const o = el("option"); o.value = v; return o; });
  $("dlgCatList").replaceChildren(...options(VOCAB_CATS));
  $("dlgTagList").replaceChildren(...options(VOCAB_TAGS));
}

function openDialog(mode, preset = null) {
  const [name, cat, tags, desc] = fields();
  let source = preset;
  if (mode === "save") {
    const cur = presetByKey(state.current.uuid);
    source = cur && !cur.readonly ? cur : null;
  }
  dialog = { mode, preset, replaceKey: "" };
  $("dlgTitle").textContent = mode === "save" ? "SAVE PRESET" : "RENAME PRESET";
  name.value = source ? source.name || "" : "";
  cat.value = source ? source.category || "" : "";
  tags.value = source ? (source.tags || []).join(", ") : "";
  desc.value = source ? source.description || "" : "";
  fillSuggestions();
  $("dlgBackdrop").classList.add("open");
  editDialog();
}

/** The dialog's editable state: fields as the mode allows, no question pending. */
function editDialog() {
  const [name, cat, tags, desc] = fields();
  dialog.replaceKey = "";
  $("dlgOk").textContent = dialog.mode === "save" ? "SAVE" : "RENAME";
  name.disabled = false;
  for (const f of [cat, tags, desc]) f.disabled = dialog.mode === "rename";
  $("dlgErr").textContent = "";
  name.focus();
  name.select();
}

/** The name's file belongs to another preset: nothing is written until the user agrees to replace
    it. The fields hold still meanwhile, so the answer is about exactly what they show. */
function askReplace(key) {
  dialog.replaceKey = key;
  for (const f of fields()) f.disabled = true;
  $("dlgErr").textContent = "NAME TAKEN · REPLACE IT?";
  $("dlgOk").textContent = "REPLACE";
  $("dlgCancel").focus();
}

function closeDialog() {
  dialog = null;
  $("dlgBackdrop").classList.remove("open");
  for (const f of fields()) f.disabled = false;
}

/** CANCEL while asking about a replace goes back to the name; otherwise it closes the dialog. */
function cancelDialog() {
  if (dialog && dialog.replaceKey) editDialog();
  else closeDialog();
}

async function confirmDialog() {
  if (!dialog) return;
  const [nameField, cat, tags, desc] = fields();
  const name = nameField.value.trim();
  const err = $("dlgErr");
  if (!name) { err.textContent = "NAME MISSING"; return; }
  if (dialog.mode === "rename") {
    const ok = await callNative("renamePreset", dialog.preset.uuid, name);
    if (ok !== true) { err.textContent = "FAILED (NAME TAKEN?)"; return; }
    closeDialog();
    return;
  }
  const over = dialog.replaceKey ? [dialog.replaceKey] : [];
  const answer = await callNative("savePreset", name, cat.value.trim(), tags.value.trim(), desc.value.trim(), ...over);
  // Only an answer that says so is a save: nothing (a call the plug-in could not read) is a failure.
  if (!answer || typeof answer !== "object" || answer.ok !== true) {
    if (typeof answer?.taken === "string" && answer.taken) { askReplace(answer.taken); return; }
    err.textContent = answer?.error ? String(answer.error).toUpperCase() : "SAVE FAILED";
    return;
  }
  closeDialog();
  closeBrowser();
}

// ---- State ----

function applyState(payload) {
  let next = payload;
  if (typeof next === "string") {
    try { next = JSON.parse(next); } catch (_) { return; }
  }
  if (!next || typeof next !== "object" || !Object.keys(next).length) return;
  state = { presets: Array.isArray(next.presets) ? next.presets : [], current: next.current || emptyCurrent() };
  renderBar();
  if (browserOpen()) renderBrowser();
}

export function initPresets() {
  const po = $("poBackdrop");
  const dlg = $("dlgBackdrop");
  if (!po || !dlg || !$("pbName")) return;
  po.innerHTML = BROWSER;
  dlg.innerHTML = DIALOG;

  $("pbPrev").addEventListener("click", () => callNative("loadAdjacent", -1));
  $("pbNext").addEventListener("click", () => callNative("loadAdjacent", 1));
  $("pbName").addEventListener("click", () => (browserOpen() ? closeBrowser() : openBrowser()));
  $("pbInit").addEventListener("click", loadInit);
  $("pbSave").addEventListener("click", saveInPlace);
  $("pbSaveAs").addEventListener("click", () => openDialog("save"));

  $("poClose").addEventListener("click", closeBrowser);
  po.addEventListener("click", (e) => { if (e.target === po) closeBrowser(); });
  $("poSearch").addEventListener("input", (e) => { filters.search = e.target.value; renderBrowser(); });
  $("poClear").addEventListener("click", clearFilters);

  $("dlgOk").addEventListener("click", confirmDialog);
  $("dlgCancel").addEventListener("click", cancelDialog);
  dlg.addEventListener("click", (e) => { if (e.target === dlg) closeDialog(); });
  $("dlgName").addEventListener("keydown", (e) => {
    if (e.key === "Enter") { e.preventDefault(); confirmDialog(); }
    else if (e.key === "Escape") { e.preventDefault(); closeDialog(); }
  });

  onNativeEvent("presetState", applyState);
  renderBar();
  callNative("getPresetList").then(applyState);
}
