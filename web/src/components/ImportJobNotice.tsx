// The state of a history import job: title by status, operation and scope, the file count or
// the job's message, a progress bar with percent and sizes, and a cancel button while it runs
// (else a dismiss button). The controller decides when it shows and hides it.
import { formatBytes } from '../lib/format';
import type { ImportProgress } from '../lib/types';
import { NoticeLamp } from './NoticeLamp';
import './app-notice.css';

export interface ImportJobNoticeProps {
  progress: ImportProgress;
  onCancel: () => void;
  onDismiss: () => void;
}

const STATUS_TITLES: Record<string, string> = {
  running: '后台分析中',
  complete: '分析完成',
  cancelled: '分析已取消',
  error: '分析失败',
};

const OPERATION_LABELS: Record<string, string> = {
  initial: '首次分析',
  incremental: '增量核对',
  rebuild: '完全重建',
};

const SCOPE_LABELS: Record<string, string> = {
  all: '全部历史',
  '30d': '最近 30 天',
  now: '从现在开始',
};

// A value outside a table shows nothing in its place.
const labelOf = (table: Record<string, string>, key: string) =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : '';

// Whole percent of the bytes done, at most 100; with no bytes to read, 0 while running and
// 100 once the job has ended.
export function importPercent(progress: Pick<ImportProgress, 'status' | 'processedBytes' | 'totalBytes'>): number {
  if (progress.totalBytes > 0) {
    return Math.min(100, Math.round((progress.processedBytes / progress.totalBytes) * 100));
  }
  return progress.status === 'running' ? 0 : 100;
}

export function ImportJobNotice({ progress, onCancel, onDismiss }: ImportJobNoticeProps) {
  const running = progress.status === 'running';
  const percent = importPercent(progress);
  const sizes = `${formatBytes(progress.processedBytes)} / ${formatBytes(progress.totalBytes)}`;
  const turns = progress.importedTurns > 0 ? ` · ${progress.importedTurns} 笔` : '';
  return (
    <aside
      className={`app-notice import-job-notice is-${progress.status}`}
      role={progress.status === 'error' ? 'alert' : 'status'}
      aria-live={running ? 'polite' : 'assertive'}
    >
      <NoticeLamp />
      <div className="app-notice__body">
        <div className="app-notice__header">
          <strong className="app-notice__title">{labelOf(STATUS_TITLES, progress.status)}</strong>
          <span className="app-notice__side">
            {labelOf(OPERATION_LABELS, progress.operation)} · {labelOf(SCOPE_LABELS, progress.scope)}
          </span>
        </div>
        <p className="app-notice__message">
          {progress.message || `已处理 ${progress.processedFiles} / ${progress.totalFiles} 个日志文件`}
        </p>
        <div
          className="import-job-notice__track"
          role="progressbar"
          aria-label="后台账本分析进度"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <i style={{ width: `${percent}%` }} />
        </div>
        <div className="app-notice__footer">
          <span>{percent}%</span>
          <span className="app-notice__sizes">
            {sizes}
            {turns}
          </span>
        </div>
      </div>
      {running ? (
        <button type="button" className="app-notice__button is-cancel" onClick={onCancel}>
          取消
        </button>
      ) : (
        <button type="button" className="app-notice__button is-dismiss" onClick={onDismiss}>
          知道了
        </button>
      )}
    </aside>
  );
}
