// What the gallery checks about itself in the engine that shows it: the appearance's palette
// and shapes took effect, the notices run their animations, and every font stack draws glyphs.
// Answers the failures (none: all is well).
import { checkGlyphs } from './glyphs';

interface Look {
  screenLight: string;
  noticeBackground: [number, number, number, number];
  noticeRadius: string;
  dialogRadius: string;
  rootFamily: string;
}

const LOOKS: Record<string, Look> = {
  retro: { screenLight: '#b7ff35', noticeBackground: [220, 207, 192, 1], noticeRadius: '0px', dialogRadius: '0px', rootFamily: 'Zorvane Mono' },
  modern: { screenLight: '#9eea45', noticeBackground: [232, 237, 239, 1], noticeRadius: '8px', dialogRadius: '10px', rootFamily: 'Segoe UI Variable Text' },
  liquid: { screenLight: '#7fc9ff', noticeBackground: [255, 255, 255, 0.7], noticeRadius: '12px', dialogRadius: '20px', rootFamily: 'Segoe UI Variable Text' },
};

const LIQUID_DENSE_FILL = [244, 249, 253, 1];

const RETRO_VALUES: Record<string, string> = {
  '--ink': '#171914',
  '--plastic': '#d8ceb1',
  '--plastic-light': '#eee5c9',
  '--screen': '#09291d',
  '--screen-light': '#b7ff35',
  '--mint': '#55d6be',
  '--amber': '#ffc44a',
  '--orange': '#ff7d54',
  '--paper': '#fff9df',
  '--paper-ink': '#242218',
};
const SHARED_VARIABLES = Object.keys(RETRO_VALUES);

const OWN_VARIABLES: Record<'modern' | 'liquid', string[]> = {
  modern: ['accent', 'blue', 'blue-soft', 'ink', 'lime', 'lime-hover', 'lime-soft', 'muted', 'on-lime', 'surface',
    'surface-muted', 'surface-strong', 'text', 'workspace-bg', 'workspace-bg-deep', 'workspace-border'].map((n) => `--modern-${n}`),
  liquid: ['blue', 'blue-deep', 'ink', 'muted', 'divider', 'panel', 'panel-muted', 'white-fill-soft', 'white-fill',
    'white-fill-strong', 'receipt-surface', 'receipt-panel', 'receipt-line', 'radius-surface', 'radius-panel',
    'radius-control', 'radius-small'].map((n) => `--liquid-${n}`),
};

function rgba(color: string): number[] {
  const parts = color.match(/[\d.]+/g)?.map(Number) ?? [];
  return parts.length === 3 ? [...parts, 1] : parts;
}

export function selfCheck(): string[] {
  const failures: string[] = [];
  const appearance = document.documentElement.dataset.appearance ?? '';
  const look = LOOKS[appearance] ?? LOOKS.retro;
  const expect = (what: string, got: unknown, want: unknown) => {
    if (JSON.stringify(got) !== JSON.stringify(want)) failures.push(`${what}: ${JSON.stringify(got)}, wanted ${JSON.stringify(want)}`);
  };
  const root = getComputedStyle(document.documentElement);
  expect('--screen-light', root.getPropertyValue('--screen-light').trim(), look.screenLight);
  expect('root font', root.fontFamily.replace(/["']/g, '').split(',')[0].trim(), look.rootFamily);
  expect('font synthesis', root.getPropertyValue('font-synthesis').trim() || 'none', 'none');

  const notice = document.querySelector('.app-notice.is-running');
  if (!notice) {
    failures.push('no running notice');
  } else {
    const style = getComputedStyle(notice);
    const got = rgba(style.backgroundColor);
    // Where the engine draws no blur the glass gets a dense fill (liquid-without-blur.css).
    const withoutBlur = appearance === 'liquid' && document.documentElement.dataset.backdropBlur === 'none';
    const want = withoutBlur ? LIQUID_DENSE_FILL : look.noticeBackground;
    if (got.length !== 4 || got.some((v, i) => Math.abs(v - want[i]) > (i === 3 ? 0.01 : 0.5))) {
      failures.push(`notice background: ${style.backgroundColor}, wanted rgba(${want.join(', ')})`);
    }
    expect('notice corner', style.borderTopLeftRadius, look.noticeRadius);
    expect('notice entry', style.animationName, 'import-notice-in');
    expect('running lamp', getComputedStyle(notice.querySelector('.app-notice__lamp')!).animationName, 'import-job-lamp');
  }
  const dialog = document.querySelector('.pixel-confirm-dialog');
  if (dialog) expect('dialog corner', getComputedStyle(dialog).borderTopLeftRadius, look.dialogRadius);

  // Each look redefines every shared colour and declares its own set.
  if (appearance === 'modern' || appearance === 'liquid') {
    const base = getComputedStyle(document.body);
    for (const name of SHARED_VARIABLES) {
      const value = root.getPropertyValue(name).trim();
      if (value === '' || value === RETRO_VALUES[name]) failures.push(`${appearance} keeps ${name} at ${value || 'nothing'}`);
    }
    for (const name of OWN_VARIABLES[appearance]) {
      if (base.getPropertyValue(name).trim() === '') failures.push(`${appearance} lacks ${name}`);
    }
  }

  for (const report of checkGlyphs()) {
    if (report.boxes.length > 0) failures.push(`${report.variable} draws boxes for ${report.boxes.join(' ')}`);
  }
  return failures;
}
