// Whether the page's font stacks draw real glyphs: a character without a glyph is drawn as the
// font's missing-glyph box, the same picture for every such character, so distinct characters
// that come out as the same picture mean boxes.

export const FONT_STACK_VARIABLES = [
  '--font-retro',
  '--font-yahei',
  '--font-yahei-ui',
  '--font-segoe-text',
  '--font-segoe-display',
  '--font-segoe-heading',
  '--font-consolas',
];

// Characters of the page's own texts: Chinese, full-width punctuation, digits and Latin.
const PROBES = ['账', '本', '一', '析', '：', '…', '万', '亿', '$', '0', '7', 'A', 'g'];

function picture(ctx: CanvasRenderingContext2D, family: string, ch: string): string {
  ctx.clearRect(0, 0, 48, 48);
  ctx.font = `32px ${family}`;
  ctx.fillStyle = '#000';
  ctx.textBaseline = 'top';
  ctx.fillText(ch, 4, 4);
  const data = ctx.getImageData(0, 0, 48, 48).data;
  let hash = 0;
  for (let i = 3; i < data.length; i += 4) hash = (hash * 31 + data[i]) | 0;
  return String(hash);
}

export interface GlyphReport {
  variable: string;
  family: string;
  // Characters whose picture equals another's, or that draw nothing at all.
  boxes: string[];
}

export function checkGlyphs(): GlyphReport[] {
  const canvas = document.createElement('canvas');
  canvas.width = 48;
  canvas.height = 48;
  const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
  const blank = picture(ctx, 'monospace', ' ');
  const root = getComputedStyle(document.documentElement);
  return FONT_STACK_VARIABLES.map((variable) => {
    const family = root.getPropertyValue(variable).trim();
    const pictures = PROBES.map((ch) => picture(ctx, family, ch));
    const boxes = PROBES.filter(
      (_ch, i) => pictures[i] === blank || pictures.some((p, j) => j !== i && p === pictures[i]),
    );
    return { variable, family, boxes };
  });
}
