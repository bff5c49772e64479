// Markup of the easy-mode side panels: the METER panel on the left, the ZUREZID/MACROS panel
// (mascot stage or macro assignments) on the right.
import { stageScene } from "./mascot-scene.js";

const meter = (id, caption) =>
  `<div class="mtcol"><div class="meter" id="${id}"><i class="mtfill"></i><i class="mtpeak"></i></div><span class="mtcap">${caption}</span></div>`;

export function buildEasyPanels() {
  const engine = document.querySelector(".easy-engine");
  if (engine && !engine.querySelector(".meter"))
    engine.innerHTML = `<div class="ehead">METER</div><div class="meters">${meter("mtIn", "IN")}
      <div class="mtscale"><span style="top:1%">0</span><span style="top:25%">-12</span><span style="top:50%">-24</span><span style="top:99%">-48</span></div>
      ${meter("mtOut", "OUT")}</div>`;
  const zz = document.querySelector(".easy-zurezid");
  if (zz && !zz.querySelector("#skInnerBig"))
    zz.innerHTML = `<div class="ehead" id="skViewLabel">ZUREZID</div>
      <div class="skstage">${stageScene()}<div class="skbig"><div id="skInnerBig"></div></div></div>
      <div class="emview" id="easyEngineTele"></div>
      <div class="skswitch"><button type="button" data-skview="zurezid">ZUREZID</button><button type="button" data-skview="macros">MACROS</button></div>`;
}
