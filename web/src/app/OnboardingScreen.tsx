// The first-run screen: how much Codex history the first import covers and whether task titles
// may be kept; its button starts the import through the controller.

import { useState } from 'react';
import type { HistoryScope, ImportProgress } from '../lib/types';
import { errorText } from './errorText';

export interface OnboardingScreenProps {
  progress: ImportProgress | null;
  onComplete: (scope: HistoryScope, includeTitles: boolean) => Promise<void>;
}

const SCOPES: ReadonlyArray<{ value: HistoryScope; title: string; hint: string }> = [
  { value: 'all', title: '全部历史', hint: '进入Zorvane后在后台分析' },
  { value: '30d', title: '最近 30 天', hint: '后台预筛选后快速分析' },
  { value: 'now', title: '从现在开始', hint: '不回溯旧记录' },
];

// Files done out of all, in whole percent (halves upward); 0 while the total is unknown.
export function onboardingPercent(progress: ImportProgress | null): number {
  if (!progress || progress.totalFiles === 0) return 0;
  return Math.round((progress.processedFiles / progress.totalFiles) * 100);
}

export function OnboardingScreen({ progress, onComplete }: OnboardingScreenProps) {
  const [scope, setScope] = useState<HistoryScope>('all');
  const [includeTitles, setIncludeTitles] = useState(false);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');

  const start = async () => {
    setStarting(true);
    setError('');
    try {
      await onComplete(scope, includeTitles);
    } catch (e) {
      setError('无法启动后台分析：' + errorText(e));
    } finally {
      setStarting(false);
    }
  };

  return (
    <main className="onboarding-shell">
      <div className="onboarding-machine">
        <div className="onboarding-logo">
          <span>01</span>
          <strong>ZORVANE</strong>
        </div>
        <p className="eyebrow">WELCOME, ZORVANE</p>
        <h1>
          建立你的
          <br />
          <em>Token 消费账本</em>
        </h1>
        <p className="onboarding-copy">
          只读取本机 Codex 会话日志。没有账号密码，没有云端上传，也不会修改原始记录。
        </p>
        <fieldset>
          <legend>首次导入范围</legend>
          {SCOPES.map((option) => (
            <label key={option.value} className={scope === option.value ? 'is-checked' : undefined}>
              <input
                type="radio"
                name="scope"
                value={option.value}
                checked={scope === option.value}
                onChange={() => setScope(option.value)}
              />
              <i />
              <span>
                <strong>{option.title}</strong>
                <small>{option.hint}</small>
              </span>
            </label>
          ))}
        </fieldset>
        {scope !== 'now' && (
          <aside className="background-import-note">
            <strong>后台分析模式</strong>
            <p>
              点击开始后会立即进入Zorvane。历史日志将在后台只读分析，您可以继续使用；完成、取消或失败时都会收到通知。
            </p>
          </aside>
        )}
        <label className="privacy-switch">
          <input
            type="checkbox"
            checked={includeTitles}
            onChange={(e) => setIncludeTitles(e.target.checked)}
          />
          <i />
          <span>
            <strong>显示任务标题</strong>
            <small>默认匿名，仅保存 Token 与项目元数据</small>
          </span>
        </label>
        {starting && (
          <div className="import-progress">
            <span style={{ width: `${onboardingPercent(progress)}%` }} />
            <p>{progress?.message || '正在启动后台账本分析…'}</p>
          </div>
        )}
        {error !== '' && (
          <p className="onboarding-error" role="alert">
            {error}
          </p>
        )}
        <button
          type="button"
          className="primary-pixel-button"
          disabled={starting}
          onClick={() => void start()}
        >
          {starting ? '正在启动后台分析…' : '开始营业 →'}
        </button>
      </div>
    </main>
  );
}
