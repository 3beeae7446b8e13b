// Development only, never part of the program's page: shows the widget in one chosen scene
// (appearance and state) in place of whatever the page showed, waits until it has settled and
// answers its measured layout. The picture checks load it into the real WebKitGTK window and
// into Chromium (see tests/e2e/widget-pictures.mjs and tests/e2e/widget_pictures_test.cpp).
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { ImportJobNotice } from '../components/ImportJobNotice';
import { RuntimeNotice } from '../components/RuntimeNotice';
import { sampleDashboard } from '../lib/samples';
import type { Dashboard, Receipt } from '../lib/types';
import { CompactWidget, type CompactWidgetProps } from '../features/widget/CompactWidget';
import { receiptTimings } from '../features/widget/receiptTimings';
import '../styles/global.css';

export type GalleryState =
  | 'idle'
  | 'fixed'
  | 'printing'
  | 'notice'
  | 'printing-notice'
  | 'menu'
  | 'third-party'
  | 'data-error'
  | 'unknown';

export interface GalleryScene {
  name: string;
  appearance: string;
  state: GalleryState;
  // The main window's height for this state, which the shell must fill exactly, and the
  // notice's distance from the shell's top; the window placement relies on both.
  height: number;
  noticeTop: number | null;
}

const STATES: GalleryState[] = [
  'idle',
  'fixed',
  'printing',
  'notice',
  'printing-notice',
  'menu',
  'third-party',
  'data-error',
  'unknown',
];

function expectedPlace(state: GalleryState, appearance: string): Pick<GalleryScene, 'height' | 'noticeTop'> {
  const printing = state === 'printing' || state === 'printing-notice';
  const notice = state === 'notice' || state === 'printing-notice';
  const allowance = appearance === 'liquid' ? 150 : 125;
  return {
    height: (printing ? 645 : 270) + (notice ? allowance : 0),
    noticeTop: notice ? (printing ? 657 : 282) : null,
  };
}

export const scenes: GalleryScene[] = ['retro', 'modern', 'liquid'].flatMap((appearance) =>
  STATES.map((state) => ({ name: `${appearance}-${state}`, appearance, state, ...expectedPlace(state, appearance) })),
);

function sceneNamed(name: string): GalleryScene {
  const scene = scenes.find((s) => s.name === name);
  if (!scene) throw new Error(`no scene ${name}`);
  return scene;
}

// What the checks compare: the shell's heights and the notice's place, and whether anything
// spills out of the box that should hold it.
export interface GalleryLayout {
  shellMinHeight: number;
  shellHeight: number;
  noticeTop: number | null;
  reducedMotion: boolean;
  chineseFont: boolean;
  clipped: string[];
}

const NOW = Date.now();

function galleryReceipt(): Receipt {
  return {
    turnId: '019b2c7e-41d0-7a3e-9c5f-8e2d6a1f4b07',
    sessionId: 'gallery-session',
    startedAt: new Date(NOW - 96_000).toISOString(),
    completedAt: new Date(NOW).toISOString(),
    projectPath: '/home/lin/work/zorvane-ledger',
    projectName: 'zorvane-ledger',
    model: 'gpt-5.1-codex',
    title: '把账本页面的筛选逻辑拆成独立的钩子，并补上分页测试',
    usage: {
      inputTokens: 186_420,
      cachedInputTokens: 152_064,
      cacheWriteInputTokens: 0,
      outputTokens: 8_312,
      reasoningOutputTokens: 3_904,
      totalTokens: 194_732,
    },
  };
}

function galleryDashboard(state: GalleryState, appearance: string): Dashboard {
  const d = sampleDashboard(NOW);
  // Each look shows another quota style, so the pictures cover all three.
  const quotaDisplayStyle = appearance === 'modern' ? 'all' : appearance === 'liquid' ? 'fiveHour' : 'week';
  d.settings = { ...d.settings, appearance, quotaDisplayStyle };
  if (state === 'third-party') {
    d.usageMode = 'thirdParty';
    d.recentReceipts = [galleryReceipt()];
  }
  if (state === 'unknown') d.usageMode = 'unknown';
  return d;
}

const importJob = {
  jobId: 'gallery-job',
  status: 'running' as const,
  scope: 'all' as const,
  operation: 'initial' as const,
  userInitiated: true,
  processedFiles: 5,
  totalFiles: 12,
  processedBytes: 40_000_000,
  totalBytes: 96_000_000,
  importedTurns: 214,
  message: null,
};

function sceneProps({ appearance, state }: GalleryScene): CompactWidgetProps {
  const printing = state === 'printing' || state === 'printing-notice';
  const notice = state === 'notice' || state === 'printing-notice';
  const nothing = () => {};
  return {
    dashboard: galleryDashboard(state, appearance),
    dataUnavailableMessage: state === 'data-error' ? '本地消耗暂时无法更新' : '',
    receiptQueue: printing ? [galleryReceipt()] : [],
    tearRequestedFor: '',
    onTear: nothing,
    onReceiptPrinted: nothing,
    onReceiptTearStart: nothing,
    onLedger: nothing,
    onSettings: nothing,
    onToggleWindowLayer: nothing,
    onToggleDragging: nothing,
    onToggleRecommendedPosition: nothing,
    allowDragging: state !== 'fixed',
    recommendedPosition: false,
    showEdgeMounts: state === 'idle' || state === 'menu',
    windowLayer: 'top',
    isRunning: printing || state === 'data-error',
    isTaskStarting: false,
    footerNotice: notice ? (
      state === 'notice' ? (
        <ImportJobNotice progress={importJob} onCancel={nothing} onDismiss={nothing} />
      ) : (
        <RuntimeNotice message="无法读取账本：database is locked" onDismiss={nothing} />
      )
    ) : null,
  };
}

const DESKTOP = 'radial-gradient(circle at 30% 15%, #a9c4dc, #4f6f8f 75%)';

let root: Root | null = null;

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Animations start on the page's next frame, which a busy machine can delay past any fixed wait:
// a picture taken before they end shows the slip still outside its stage. Endless ones (the
// printer's light) are left running.
async function animationsEnded(): Promise<void> {
  const ending = document
    .getAnimations()
    .filter((animation) => Number.isFinite(animation.effect?.getComputedTiming().endTime ?? Infinity));
  await Promise.all(ending.map((animation) => animation.finished.catch(() => undefined)));
}

// Boxes whose content must stay inside them (a cut single-line value with an ellipsis is meant).
function clippedParts(): string[] {
  const out: string[] = [];
  const inside = (child: Element, box: Element, name: string) => {
    const c = child.getBoundingClientRect();
    const b = box.getBoundingClientRect();
    if (c.width === 0 && c.height === 0) return;
    if (c.left < b.left - 0.5 || c.right > b.right + 0.5 || c.top < b.top - 0.5 || c.bottom > b.bottom + 0.5) {
      out.push(name);
    }
  };
  const screen = document.querySelector('.crt__screen');
  if (screen) {
    const style = getComputedStyle(screen);
    const r = screen.getBoundingClientRect();
    const content = {
      left: r.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft) - 1,
      right: r.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight) + 1,
      top: r.top + parseFloat(style.borderTopWidth),
      bottom: r.bottom - parseFloat(style.borderBottomWidth),
    };
    for (const part of screen.querySelectorAll(':scope > :not(.scanlines), :scope > * > *')) {
      const c = part.getBoundingClientRect();
      if (c.right > content.right || c.bottom > content.bottom || c.left < content.left || c.top < content.top) {
        out.push(`crt: ${part.className || part.tagName}`);
      }
    }
  }
  const stage = document.querySelector('.receipt-stage');
  const slip = document.querySelector('.receipt');
  if (stage && slip) inside(slip, stage, 'receipt in its stage');
  const shell = document.querySelector('.compact-shell');
  const notice = document.querySelector('.compact-footer-notice');
  if (shell && notice) inside(notice, shell, 'notice in the shell');
  const menu = document.querySelector('.compact-context-menu');
  if (menu) inside(menu, document.documentElement, 'menu in the page');
  return out;
}

async function show(scene: GalleryScene): Promise<GalleryLayout> {
  document.documentElement.dataset.appearance = scene.appearance;
  // The window is transparent: a desktop behind it shows the glass of the liquid look.
  document.documentElement.style.background = DESKTOP;
  root?.unmount();
  // The page's own view stays mounted on the element it had; the scene gets a fresh one.
  const old = document.getElementById('root');
  const host = document.createElement('div');
  host.id = 'root';
  if (old) old.replaceWith(host);
  else document.body.append(host);
  const sceneRoot = createRoot(host);
  root = sceneRoot;
  // Rendered before the waits start: a render left to the scheduler can come after the settle
  // timer on a starved page, and the scene would be measured before it was there.
  flushSync(() => sceneRoot.render(<CompactWidget {...sceneProps(scene)} />));
  await document.fonts.ready;
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  const printing = scene.state === 'printing' || scene.state === 'printing-notice';
  await settle(printing && !reducedMotion ? receiptTimings.receiptPrintMs + 300 : 300);
  await animationsEnded();
  if (scene.state === 'menu') {
    const shell = document.querySelector('.compact-shell')!;
    shell.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 150, clientY: 120 }));
    await settle(300);
    await animationsEnded();
  }
  const shell = document.querySelector<HTMLElement>('.compact-shell')!;
  const notice = document.querySelector<HTMLElement>('.compact-footer-notice');
  return {
    shellMinHeight: parseFloat(getComputedStyle(shell).minHeight),
    shellHeight: shell.getBoundingClientRect().height,
    noticeTop: notice ? notice.getBoundingClientRect().top - shell.getBoundingClientRect().top : null,
    reducedMotion,
    chineseFont: document.fonts.check('14px "Noto Sans CJK SC"'),
    clipped: clippedParts(),
  };
}

// Shows the scene (the window or viewport already has its height) and lists what is wrong.
export async function check(name: string): Promise<{ layout: GalleryLayout; problems: string[] }> {
  const scene = sceneNamed(name);
  const layout = await show(scene);
  const problems: string[] = [];
  if (layout.shellMinHeight !== scene.height) problems.push(`shell minimum height ${layout.shellMinHeight}, wanted ${scene.height}`);
  if (Math.abs(layout.shellHeight - scene.height) > 0.5) problems.push(`shell height ${layout.shellHeight}, wanted ${scene.height}`);
  if (layout.noticeTop !== scene.noticeTop) problems.push(`notice top ${layout.noticeTop}, wanted ${scene.noticeTop}`);
  if (!layout.chineseFont) problems.push('no Chinese font');
  for (const part of layout.clipped) problems.push(`clipped: ${part}`);
  return { layout, problems };
}
