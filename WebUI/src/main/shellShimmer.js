// The header's decorative hex texture: static, so it costs nothing after boot.
const HEX = "0123456789ABCDEF";

export function fillShimmer() {
  const el = document.getElementById("shimmer");
  if (!el) return;
  let text = "";
  for (let i = 0; i < 600; i++) text += HEX[(7 * i + 3) % 16];
  el.textContent = text;
}
