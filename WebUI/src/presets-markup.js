// Markup of the preset bar, the browser overlay and the name dialog. The bar is written at boot so
// that it shows "—" before the preset module starts; the overlays when the module starts.

export const PRESET_BAR = `
<span class="pbcap">PRESET</span>
<button id="pbPrev" type="button" title="Previous Preset">◀</button>
<button id="pbName" type="button"><span id="pbNameText">—</span><span id="pbDirty"></span></button>
<button id="pbNext" type="button" title="Next Preset">▶</button>
<button id="pbInit" type="button" title="Load Init Preset">INIT</button>
<button id="pbSave" type="button">SAVE</button>
<button id="pbSaveAs" type="button">SAVE AS</button>`;

export const BROWSER = `
<div class="popanel">
  <div class="pohead"><span class="potitle">PRESETS</span>
    <input id="poSearch" type="text" placeholder="SEARCH" spellcheck="false" autocomplete="off">
    <button id="poClose" type="button" title="Close">×</button></div>
  <div class="pomain">
    <div class="porail">
      <div id="fFav" class="fgroup"></div>
      <div class="fcap">CATEGORY</div><div id="fCats" class="fgroup"></div>
      <div class="fcap">TAGS</div><div id="fTags" class="fgroup chips"></div>
      <div class="fcap">SOURCE</div><div id="fSource" class="fgroup"></div>
    </div>
    <div id="poResults"></div>
  </div>
  <div class="pofoot"><span id="poCount"></span><button id="poClear" type="button">× CLEAR FILTERS</button></div>
</div>`;

// The fields' lengths bound what a paste can hand the native side. A name keeps at most 128
// characters as a file name there, so the field takes no more.
export const DIALOG = `
<div class="dlg">
  <div id="dlgTitle">SAVE PRESET</div>
  <label>NAME<input id="dlgName" type="text" maxlength="128" spellcheck="false" autocomplete="off"></label>
  <label>CATEGORY<input id="dlgCat" type="text" maxlength="64" list="dlgCatList" spellcheck="false" autocomplete="off"></label>
  <datalist id="dlgCatList"></datalist>
  <label>TAGS<input id="dlgTags" type="text" maxlength="256" list="dlgTagList" placeholder="warm, dark, wide" spellcheck="false" autocomplete="off"></label>
  <datalist id="dlgTagList"></datalist>
  <label>DESCRIPTION<input id="dlgDesc" type="text" maxlength="512" placeholder="optional" spellcheck="false" autocomplete="off"></label>
  <div id="dlgErr"></div>
  <div class="dlgbtns"><button id="dlgCancel" type="button">CANCEL</button><button id="dlgOk" type="button">SAVE</button></div>
</div>`;
