// The page's background (the body's two corner glows over its diagonal
// shade, in the style sheet) drawn once into a bitmap. While a job streams in,
// the page shows this bitmap instead: a software renderer draws a bitmap
// under each change far faster than it works out three gradients anew
// (measured in WebKitGTK: 4 to 10 ms a frame). The values are the style
// sheet's; the page's look test compares the two pictures.

/** Start and end of a CSS `linear-gradient(<angle>)` line over a w × h box. */
export function gradientLine(angleDeg: number, w: number, h: number) {
  const a = (angleDeg * Math.PI) / 180;
  // 0deg points up and angles turn clockwise; the line is long enough for
  // the box's corners to fall on its ends' perpendiculars.
  const dx = Math.sin(a);
  const dy = -Math.cos(a);
  const half = (Math.abs(w * dx) + Math.abs(h * dy)) / 2;
  return { x0: w / 2 - dx * half, y0: h / 2 - dy * half, x1: w / 2 + dx * half, y1: h / 2 + dy * half };
}

/** Radius of a CSS circle gradient sized to the farthest corner, centred at (x, y). */
export function farthestCorner(x: number, y: number, w: number, h: number): number {
  return Math.hypot(Math.max(x, w - x), Math.max(y, h - y));
}

type Rgb = readonly [number, number, number];
type Painter = Pick<
  CanvasRenderingContext2D,
  'createLinearGradient' | 'createRadialGradient' | 'fillRect' | 'setTransform'
> & { fillStyle: CanvasRenderingContext2D['fillStyle'] };

const SHADE: readonly (readonly [number, string])[] = [
  [0, '#061019'],
  [0.45, '#0a1e28'],
  [1, '#08151d'],
];
// A glow fades to its own colour made clear (the style sheet's `#0000` mixes
// premultiplied, which comes to the same).
const GLOWS: readonly { at: (w: number, h: number) => [number, number]; rgb: Rgb; alpha: number; reach: number }[] = [
  { at: (w, h) => [w, h], rgb: [0xff, 0x9f, 0x1c], alpha: 0x29 / 255, reach: 0.32 },
  { at: () => [0, 0], rgb: [0x2e, 0xc4, 0xb6], alpha: 0x2e / 255, reach: 0.28 },
];

const rgba = ([r, g, b]: Rgb, alpha: number) => `rgba(${r}, ${g}, ${b}, ${alpha})`;

/** Paints the background of a w × h page (CSS pixels) at `scale` device pixels each. */
export function paintBackdrop(painter: Painter, w: number, h: number, scale: number) {
  painter.setTransform(scale, 0, 0, scale, 0, 0);
  // Covers the bitmap's last part-pixel too when the page's size has a fraction.
  const fill = () => painter.fillRect(0, 0, Math.ceil(w) + 1, Math.ceil(h) + 1);
  const line = gradientLine(160, w, h);
  const shade = painter.createLinearGradient(line.x0, line.y0, line.x1, line.y1);
  for (const [at, colour] of SHADE) shade.addColorStop(at, colour);
  painter.fillStyle = shade;
  fill();
  // Bottom layer first: the style sheet lists the top one first.
  for (const glow of GLOWS) {
    const [x, y] = glow.at(w, h);
    const radius = farthestCorner(x, y, w, h);
    const gradient = painter.createRadialGradient(x, y, 0, x, y, radius);
    gradient.addColorStop(0, rgba(glow.rgb, glow.alpha));
    gradient.addColorStop(glow.reach, rgba(glow.rgb, 0));
    painter.fillStyle = gradient;
    fill();
  }
}
