// Development-only gallery: every notice and dialog in the appearance of ?appearance=, so their
// looks can be checked in each engine. ?dialog=plain|hold opens a dialog at once.
import { useState } from 'react';
import { ImportJobNotice } from '../components/ImportJobNotice';
import { PixelConfirmDialog } from '../components/PixelConfirmDialog';
import { RuntimeNotice } from '../components/RuntimeNotice';
import type { ImportProgress } from '../lib/types';
import { FONT_STACK_VARIABLES } from './glyphs';
import './gallery.css';

const MIB = 1_048_576;

const job = (over: Partial<ImportProgress>): ImportProgress => ({
  jobId: 'gallery',
  status: 'running',
  scope: 'all',
  operation: 'initial',
  userInitiated: true,
  processedFiles: 4,
  totalFiles: 12,
  processedBytes: 512 * 1024,
  totalBytes: 3 * MIB,
  importedTurns: 0,
  message: null,
  ...over,
});

const NOTICES: Array<[string, ImportProgress]> = [
  ['running', job({})],
  ['complete', job({ status: 'complete', operation: 'incremental', scope: '30d', processedFiles: 12, processedBytes: 3 * MIB, importedTurns: 42 })],
  ['cancelled', job({ status: 'cancelled', operation: 'rebuild', scope: 'now', processedBytes: 96 * MIB, totalBytes: 180 * MIB, importedTurns: 1_286 })],
  ['error', job({ status: 'error', message: '后台分析失败：无法读取 /home/me/.codex/sessions/2026/06/15/rollout-2026-06-15T04-00-00.jsonl：权限不足 (os error 13)' })],
];

const RUNTIME_MESSAGE =
  '无法读取 Codex 日志：/home/me/.codex/sessions 不存在或无法访问。请确认 Codex CLI 已运行过一次，或在环境变量 CODEX_HOME 中指定它的目录；修复后本通知会在下次刷新时消失。';

const REBUILD_DESCRIPTION =
  '将先清空现有 Token 小票和解析进度，再按已保存范围“全部历史”读取现存日志。已删除、缺失的线程日志对应记录无法恢复；范围外历史不会纳入本次重建，相关统计可能减少。取消或失败也不会自动恢复旧账本。请先备份账本和源日志。设置和额度快照保留。确认承担风险后，按住下方按钮 3 秒（鼠标、触屏或键盘空格/Enter 均可）；松开或移出按钮将取消本次长按。';

export type GalleryDialog = 'plain' | 'hold' | null;

export function Gallery({ appearance, initialDialog }: { appearance: string; initialDialog: GalleryDialog }) {
  const [dialog, setDialog] = useState<GalleryDialog>(initialDialog);
  const [log, setLog] = useState('—');
  const close = (what: string) => () => {
    setLog(what);
    setDialog(null);
  };
  return (
    <main className="gallery">
      <header className="gallery__bar">
        <div>
          <div className="eyebrow">Component gallery</div>
          <h1 className="gallery__title">通知与确认框 · {appearance}</h1>
        </div>
        <nav className="gallery__nav">
          {['retro', 'modern', 'liquid'].map((a) => (
            <a key={a} href={`?appearance=${a}`} className={a === appearance ? 'is-selected' : undefined}>
              {a}
            </a>
          ))}
          <button type="button" onClick={() => setDialog('plain')}>
            确认框
          </button>
          <button type="button" onClick={() => setDialog('hold')}>
            长按确认框
          </button>
          <output className="gallery__log">{log}</output>
        </nav>
      </header>
      <section className="gallery__notices">
        {NOTICES.map(([name, progress]) => (
          <figure key={name} className="gallery__cell">
            <figcaption>{name}</figcaption>
            <ImportJobNotice progress={progress} onCancel={() => setLog(`cancel ${name}`)} onDismiss={() => setLog(`dismiss ${name}`)} />
          </figure>
        ))}
        <figure className="gallery__cell">
          <figcaption>runtime</figcaption>
          <RuntimeNotice message={RUNTIME_MESSAGE} onDismiss={() => setLog('dismiss runtime')} />
        </figure>
      </section>
      <section className="gallery__fonts">
        {FONT_STACK_VARIABLES.map((v) => (
          <p key={v} style={{ fontFamily: `var(${v})` }}>
            <code>{v}</code> 账本收银台 后台分析中：已处理 4 / 12 个日志文件 · 24.9 万 · $1,234.57 · AaGg 0123456789
          </p>
        ))}
      </section>
      {dialog === 'plain' && (
        <PixelConfirmDialog
          title="放弃未保存的设置？"
          description="当前修改尚未保存。关闭设置窗口后，这些修改将不会生效。"
          confirmLabel="放弃并关闭"
          onConfirm={close('confirm plain')}
          onCancel={close('cancel plain')}
        />
      )}
      {dialog === 'hold' && (
        <PixelConfirmDialog
          title="完全重建用户数据？"
          description={REBUILD_DESCRIPTION}
          confirmLabel="长按 3 秒确认重建"
          holdDurationMs={3000}
          onConfirm={close('confirm hold')}
          onCancel={close('cancel hold')}
        />
      )}
    </main>
  );
}
