// Draws the liquid appearance's workspace background: a near-white, light-blue scene with
// translucent glass tiles, a glowing chip towards the lower right and circuit traces along the
// edges, the centre left empty for the page's content. 1672 x 941, 8-bit RGB PNG.
//
//   node liquid-background.mjs OUT.png          writes the picture
//   node liquid-background.mjs --check IN.png   exits 1 unless IN.png holds exactly these pixels
//
// Every shape is drawn with an anti-aliased edge from its signed distance, so the picture is the
// same on every machine (no randomness, no fonts, no libraries beyond Node's zlib).
import { deflateSync, inflateSync } from 'node:zlib';
import { readFileSync, writeFileSync } from 'node:fs';

export const WIDTH = 1672;
export const HEIGHT = 941;

const rgb = (hex) => [parseInt(hex.slice(1, 3), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(5, 7), 16)];
const clamp01 = (v) => (v < 0 ? 0 : v > 1 ? 1 : v);
const smooth = (t) => t * t * (3 - 2 * t);

// Linear-light would be nicer; plain sRGB mixing keeps the tints light, which is what we want.
class Canvas {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.px = new Float32Array(w * h * 3);
  }
  blend(x, y, color, alpha) {
    if (alpha <= 0) return;
    const i = (y * this.w + x) * 3;
    const a = alpha > 1 ? 1 : alpha;
    this.px[i] += (color[0] - this.px[i]) * a;
    this.px[i + 1] += (color[1] - this.px[i + 1]) * a;
    this.px[i + 2] += (color[2] - this.px[i + 2]) * a;
  }
  // Calls paint(x, y) for every pixel of the box, clipped to the canvas.
  each(x0, y0, x1, y1, paint) {
    const xa = Math.max(0, Math.floor(x0));
    const ya = Math.max(0, Math.floor(y0));
    const xb = Math.min(this.w - 1, Math.ceil(x1));
    const yb = Math.min(this.h - 1, Math.ceil(y1));
    for (let y = ya; y <= yb; y++) for (let x = xa; x <= xb; x++) paint(x + 0.5, y + 0.5, x, y);
  }
}

// Signed distance to a rounded rectangle centred at (cx, cy) with half sizes hw, hh.
function roundedBox(px, py, cx, cy, hw, hh, r) {
  const qx = Math.abs(px - cx) - hw + r;
  const qy = Math.abs(py - cy) - hh + r;
  const ox = Math.max(qx, 0);
  const oy = Math.max(qy, 0);
  return Math.hypot(ox, oy) + Math.min(Math.max(qx, qy), 0) - r;
}

function segmentDistance(px, py, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return Math.hypot(px - ax - t * dx, py - ay - t * dy);
}

function background(c) {
  const top = rgb('#f7fbff');
  const bottom = rgb('#dbeaf7');
  for (let y = 0; y < c.h; y++) {
    for (let x = 0; x < c.w; x++) {
      const t = clamp01((y / c.h) * 0.7 + (x / c.w) * 0.3);
      const i = (y * c.w + x) * 3;
      for (let k = 0; k < 3; k++) c.px[i + k] = top[k] + (bottom[k] - top[k]) * t;
    }
  }
}

function glow(c, cx, cy, radius, color, strength) {
  c.each(cx - radius, cy - radius, cx + radius, cy + radius, (px, py, x, y) => {
    const d = Math.hypot(px - cx, py - cy) / radius;
    if (d < 1) c.blend(x, y, color, strength * smooth(1 - d));
  });
}

// A glass tile: a faint white fill with a light top, a bright hairline rim and a soft shadow.
function glassTile(c, { x, y, w, h, r }) {
  const cx = x + w / 2;
  const cy = y + h / 2;
  const shadow = rgb('#8fb3d6');
  c.each(x - 24, y - 10, x + w + 24, y + h + 34, (px, py, ix, iy) => {
    const d = roundedBox(px, py - 12, cx, cy, w / 2, h / 2, r);
    if (d > 0 && d < 22) c.blend(ix, iy, shadow, 0.16 * smooth(1 - d / 22));
  });
  const white = rgb('#ffffff');
  const tint = rgb('#cfe6fb');
  c.each(x - 2, y - 2, x + w + 2, y + h + 2, (px, py, ix, iy) => {
    const d = roundedBox(px, py, cx, cy, w / 2, h / 2, r);
    const inside = clamp01(0.5 - d);
    if (inside <= 0) return;
    const t = (py - y) / h;
    c.blend(ix, iy, tint, inside * 0.22 * t);
    c.blend(ix, iy, white, inside * (0.42 - 0.22 * t));
    const rim = clamp01(1.2 - Math.abs(d + 1));
    c.blend(ix, iy, white, rim * 0.85);
  });
}

function trace(c, points, color, width) {
  const half = width / 2;
  for (let k = 0; k + 1 < points.length; k++) {
    const [ax, ay] = points[k];
    const [bx, by] = points[k + 1];
    c.each(Math.min(ax, bx) - width, Math.min(ay, by) - width, Math.max(ax, bx) + width,
      Math.max(ay, by) + width, (px, py, x, y) => {
        const d = segmentDistance(px, py, ax, ay, bx, by) - half;
        c.blend(x, y, color, clamp01(0.5 - d) * 0.8);
      });
  }
  const [ex, ey] = points[points.length - 1];
  pad(c, ex, ey, color);
}

function pad(c, cx, cy, color) {
  c.each(cx - 6, cy - 6, cx + 6, cy + 6, (px, py, x, y) => {
    const d = Math.hypot(px - cx, py - cy);
    c.blend(x, y, color, clamp01(4.5 - d) * 0.9);
    c.blend(x, y, rgb('#ffffff'), clamp01(2 - d) * 0.9);
  });
}

function chip(c, cx, cy, size) {
  glow(c, cx, cy, size * 2.4, rgb('#7cc4ff'), 0.55);
  glow(c, cx, cy, size * 1.2, rgb('#b9e2ff'), 0.6);
  const pin = rgb('#6aa9e6');
  const pins = 7;
  for (let k = 0; k < pins; k++) {
    const off = -size / 2 + (size / (pins + 1)) * (k + 1);
    trace(c, [[cx + off, cy - size / 2], [cx + off, cy - size / 2 - 26]], pin, 3);
    trace(c, [[cx + off, cy + size / 2], [cx + off, cy + size / 2 + 26]], pin, 3);
    trace(c, [[cx - size / 2, cy + off], [cx - size / 2 - 26, cy + off]], pin, 3);
    trace(c, [[cx + size / 2, cy + off], [cx + size / 2 + 26, cy + off]], pin, 3);
  }
  const body = rgb('#3c8ff0');
  const deep = rgb('#1a5fc4');
  const light = rgb('#e9f6ff');
  c.each(cx - size / 2 - 2, cy - size / 2 - 2, cx + size / 2 + 2, cy + size / 2 + 2, (px, py, x, y) => {
    const d = roundedBox(px, py, cx, cy, size / 2, size / 2, 18);
    const inside = clamp01(0.5 - d);
    if (inside <= 0) return;
    const t = clamp01((px - cx + py - cy) / size + 0.5);
    c.blend(x, y, body, inside * 0.9);
    c.blend(x, y, deep, inside * 0.55 * t);
    c.blend(x, y, light, clamp01(1.5 - Math.abs(d + 2)) * 0.9);
    const core = roundedBox(px, py, cx, cy, size * 0.26, size * 0.26, 10);
    c.blend(x, y, light, clamp01(0.5 - core) * 0.35 + clamp01(1.2 - Math.abs(core)) * 0.8);
  });
  glow(c, cx - size * 0.1, cy - size * 0.12, size * 0.3, rgb('#ffffff'), 0.35);
}

export function draw() {
  const c = new Canvas(WIDTH, HEIGHT);
  background(c);
  glow(c, 1380, 640, 620, rgb('#a8d4fa'), 0.55);
  glow(c, 160, 120, 420, rgb('#ffffff'), 0.7);
  glow(c, 260, 860, 360, rgb('#c3e0f8'), 0.45);

  const line = rgb('#92c1ec');
  // Left edge: traces that run in from the border and turn at 45 degrees.
  trace(c, [[0, 210], [70, 210], [110, 250], [110, 420]], line, 2.5);
  trace(c, [[0, 260], [44, 260], [70, 286], [70, 520], [100, 550]], line, 2.5);
  trace(c, [[0, 640], [60, 640], [96, 676], [190, 676]], line, 2.5);
  trace(c, [[0, 700], [40, 700], [80, 740], [80, 941]], line, 2.5);
  // Top edge.
  trace(c, [[380, 0], [380, 46], [420, 86], [600, 86]], line, 2.5);
  trace(c, [[430, 0], [430, 30], [452, 52], [700, 52], [730, 22]], line, 2.5);
  trace(c, [[1180, 0], [1180, 40], [1214, 74], [1420, 74]], line, 2.5);
  // Right edge, feeding the chip.
  trace(c, [[1672, 300], [1600, 300], [1560, 340], [1560, 560]], line, 2.5);
  trace(c, [[1672, 360], [1628, 360], [1600, 388], [1600, 520]], line, 2.5);
  trace(c, [[1672, 860], [1560, 860], [1520, 820], [1420, 820]], line, 2.5);
  // Bottom edge.
  trace(c, [[520, 941], [520, 900], [560, 860], [760, 860]], line, 2.5);
  trace(c, [[980, 941], [980, 884], [1012, 852], [1180, 852], [1222, 810]], line, 2.5);

  for (const tile of [
    { x: 36, y: 40, w: 220, h: 140, r: 22 },
    { x: 150, y: 330, w: 150, h: 190, r: 20 },
    { x: 40, y: 760, w: 260, h: 130, r: 24 },
    { x: 1290, y: 110, w: 250, h: 150, r: 24 },
    { x: 1470, y: 40, w: 160, h: 110, r: 20 },
    { x: 620, y: 820, w: 240, h: 90, r: 20 },
    { x: 1440, y: 760, w: 200, h: 140, r: 22 },
  ]) glassTile(c, tile);

  chip(c, 1330, 640, 150);
  return c;
}

// Raw PNG scan lines, each led by filter type 1 (difference to the left neighbour), which suits
// the smooth gradients.
export function scanlines(c) {
  const stride = c.w * 3 + 1;
  const out = Buffer.alloc(stride * c.h);
  for (let y = 0; y < c.h; y++) {
    const row = y * stride;
    out[row] = 1;
    for (let x = 0; x < c.w * 3; x++) {
      const v = Math.round(c.px[y * c.w * 3 + x]);
      const here = v < 0 ? 0 : v > 255 ? 255 : v;
      const left = x >= 3 ? Math.round(c.px[y * c.w * 3 + x - 3]) : 0;
      out[row + 1 + x] = (here - (left < 0 ? 0 : left > 255 ? 255 : left)) & 0xff;
    }
  }
  return out;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let v = n;
  for (let k = 0; k < 8; k++) v = v & 1 ? 0xedb88320 ^ (v >>> 1) : v >>> 1;
  return v >>> 0;
});
function crc32(buf) {
  let v = 0xffffffff;
  for (const b of buf) v = crcTable[(v ^ b) & 0xff] ^ (v >>> 8);
  return (v ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function encodePng(raw, w, h) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The scan lines of a PNG written by encodePng (one IDAT chunk).
function readScanlines(file) {
  const png = readFileSync(file);
  let at = 8;
  const parts = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at);
    const type = png.toString('ascii', at + 4, at + 8);
    if (type === 'IDAT') parts.push(png.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  return inflateSync(Buffer.concat(parts));
}

const [flag, file] = process.argv.slice(2);
if (flag === '--check') {
  const same = readScanlines(file).equals(scanlines(draw()));
  console.log(same ? `ok ${file} matches the generator` : `FAILED ${file} differs from the generator`);
  process.exit(same ? 0 : 1);
} else if (flag) {
  writeFileSync(flag, encodePng(scanlines(draw()), WIDTH, HEIGHT));
}
