// Entry of the development-only gallery bundle (vite.checks.config.ts, mode "gallery"): renders
// into #root of whatever page runs it, and offers its checks to the test that loaded it.
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { Gallery, type GalleryDialog } from './Gallery';
import '../styles/global.css';

export { checkGlyphs } from './glyphs';
export { selfCheck } from './self-check';

const params = new URLSearchParams(window.location.search);
const appearance = params.get('appearance') ?? 'retro';
const dialog = params.get('dialog');
document.documentElement.dataset.appearance = appearance;
document.documentElement.lang = 'zh-CN';

let root = document.getElementById('root');
if (!root) {
  root = document.createElement('div');
  root.id = 'root';
  document.body.append(root);
}
flushSync(() => {
  createRoot(root).render(
    <Gallery appearance={appearance} initialDialog={dialog === 'plain' || dialog === 'hold' ? (dialog as GalleryDialog) : null} />,
  );
});
