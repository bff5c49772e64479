// The night scenes around the mascot: the header habitat and the easy-mode stage. Decoration only;
// the stars twinkle and the fireflies drift by CSS, which reduced motion switches off.
const STARS_HEADER = [[6, 5], [17, 11], [29, 4], [41, 9], [52, 3], [58, 13]];
const STARS_STAGE = [[8, 10], [22, 24], [37, 8], [55, 18], [71, 6], [86, 22], [101, 12], [118, 27], [131, 9], [146, 20]];

const stars = (list) => list.map(([x, y], i) =>
  `<circle class="star" cx="${x}" cy="${y}" r="0.7" style="animation-delay:${(i * 0.55).toFixed(2)}s"/>`).join("");

function headerScene() {
  return `<svg class="scene" viewBox="0 0 64 32" preserveAspectRatio="xMidYMid slice" aria-hidden="true">
    <defs><linearGradient id="skyH" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#05070c"/><stop offset="1" stop-color="#0d1220"/></linearGradient></defs>
    <rect class="sky" width="64" height="32" fill="url(#skyH)"/>${stars(STARS_HEADER)}
    <circle class="moonhalo" cx="54" cy="8" r="5"/><circle class="moon" cx="54" cy="8" r="2.6" fill="#e9e4cf"/>
    <path class="reeds" d="M2 32V22M5 32V19M8 32V24M58 32V21M61 32V18" stroke="#1a2230" stroke-width="0.8"/>
    <rect class="water" y="29" width="64" height="3" fill="#0a0f19"/>
    <circle class="firefly" cx="20" cy="20" r="0.8"/></svg>`;
}

export function stageScene() {
  return `<svg class="scene" viewBox="0 0 160 150" preserveAspectRatio="xMidYMid slice" aria-hidden="true">
    <defs><linearGradient id="skyS" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#04060b"/><stop offset="1" stop-color="#101729"/></linearGradient></defs>
    <rect class="sky" width="160" height="150" fill="url(#skyS)"/>${stars(STARS_STAGE)}
    <circle class="moonhalo" cx="128" cy="30" r="14"/><circle class="moon" cx="128" cy="30" r="7" fill="#e9e4cf"/>
    <path class="mountains" d="M0 118L22 96L38 108L62 82L86 106L104 92L126 110L146 94L160 104V150H0Z" fill="#0b111c"/>
    <path class="reeds" d="M6 150V124M10 150V118M14 150V128M146 150V122M151 150V116M155 150V127" stroke="#1a2230" stroke-width="1.2"/>
    <rect class="water" y="140" width="160" height="10" fill="#0a0f19"/>
    <circle class="firefly f1" cx="40" cy="96" r="1.1"/><circle class="firefly f2" cx="118" cy="84" r="1.1"/></svg>`;
}

export function fillHabitat() {
  const habitat = document.getElementById("habitat");
  if (habitat && !habitat.querySelector(".scene")) habitat.insertAdjacentHTML("afterbegin", headerScene());
}
