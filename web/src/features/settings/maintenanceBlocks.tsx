// The rows of the maintenance actions inside the settings sheet: the unpriced notice, the price
// sync row, the rebuild block and the update block. The page owns their state.
import type { CostSummary, UpdateCheckResult } from '../../lib/types';
import { SettingsBlock } from './settingsBlocks';

export function UnpricedNotice({ count }: { count: number }) {
  if (!(count > 0)) return null;
  return (
    <p className="settings-inline-notice is-warning" role="status">
      部分记录暂无匹配的官方价格：历史共 {count} 笔。汇总金额只统计已计价记录。
    </p>
  );
}

const ORIGIN_LABELS: Record<string, string> = { cloud: '官网云端', cache: '本地有效缓存' };

export interface PricingSyncRowProps {
  costSummary: CostSummary | undefined;
  busy: boolean;
  message: string;
  onSync(): void;
}

export function PricingSyncRow({ costSummary, busy, message, onSync }: PricingSyncRowProps) {
  const origin = ORIGIN_LABELS[costSummary?.pricingOrigin ?? ''] ?? '内置备用清单';
  const version = costSummary?.pricingVersion ?? '等待数据';
  const error = costSummary?.pricingError;
  return (
    <SettingsBlock
      title="模型价格"
      className="pricing-sync-row"
      description={`价格来源：${origin} · ${version}`}
      extra={
        <>
          {error && (
            <p className="settings-inline-notice is-warning" role="status">
              云端同步失败，保留有效价格：{error}
            </p>
          )}
          {message && (
            <p
              className={`settings-inline-notice ${message.startsWith('同步失败') ? 'is-error' : 'is-success'}`}
              role="status"
            >
              {message}
            </p>
          )}
        </>
      }
    >
      <button type="button" className="update-action-button" disabled={busy} onClick={onSync}>
        {busy ? '同步中…' : '同步模型价格'}
      </button>
    </SettingsBlock>
  );
}

export interface RebuildBlockProps {
  rebuildRequired: boolean;
  disabled: boolean;
  onRebuild(): void;
}

export function RebuildBlock({ rebuildRequired, disabled, onRebuild }: RebuildBlockProps) {
  return (
    <SettingsBlock
      title="用户数据重建"
      description="清空 Token 小票和解析进度，再按已保存范围从头分析。已删除日志对应的记录无法恢复；执行前请备份账本和源日志。"
      extra={
        rebuildRequired && (
          <p className="settings-inline-notice is-warning" role="status">
            历史 Token 去重规则已更新，请保存“全部历史”范围后执行一次完全重建。
          </p>
        )
      }
    >
      <button type="button" className="history-rebuild-button" disabled={disabled} onClick={onRebuild}>
        完全重建
      </button>
    </SettingsBlock>
  );
}

export interface UpdateBlockProps {
  result: UpdateCheckResult | null;
  status: string;
  busy: boolean;
  onCheck(): void;
  onInstall(): void;
}

export function UpdateBlock({ result, status, busy, onCheck, onInstall }: UpdateBlockProps) {
  return (
    <SettingsBlock title="版本更新" className="update-setting" description={status}>
      {result?.available ? (
        <button type="button" className="update-action-button is-ready" disabled={busy} onClick={onInstall}>
          更新至 v{result.latestVersion}
        </button>
      ) : (
        <button type="button" className="update-action-button" disabled={busy} onClick={onCheck}>
          {busy ? '检查中…' : '检查更新'}
        </button>
      )}
    </SettingsBlock>
  );
}

const SCOPE_LABELS: Record<string, string> = { all: '全部历史', '30d': '最近 30 天' };

export function rebuildDescription(savedScope: string): string {
  const scope = SCOPE_LABELS[savedScope] ?? '从现在开始';
  return (
    `将先清空现有 Token 小票和解析进度，再按已保存范围“${scope}”读取现存日志。` +
    '已删除、缺失的线程日志对应记录无法恢复；范围外历史不会纳入本次重建，相关统计可能减少。' +
    '取消或失败也不会自动恢复旧账本。请先备份账本和源日志。设置和额度快照保留。' +
    '确认承担风险后，按住下方按钮 3 秒（鼠标、触屏或键盘空格/Enter 均可）；松开或移出按钮将取消本次长按。'
  );
}

export function updateDescription(displaySize: string): string {
  return (
    `将从官方网站下载 ${displaySize} 安装包，完成 SHA-256 校验后静默覆盖当前安装。` +
    '应用会自动退出，独立更新窗口将显示安装阶段；完成后自动重新打开软件。' +
    '保持原安装路径，不删除 ~/.local/share 中的账本和设置。'
  );
}
