// The settings page of the workspace window: its header (back, history check, save, the
// window's buttons), the message line, the sheet of settings with the maintenance blocks, the
// data-boundary footer and the page's questions. What it does is `useSettingsController`.
import { BackIcon } from '../../components/icons/PixelIcons';
import { WorkspaceHeader } from '../../components/WorkspaceHeader';
import type { AppSettings, CostSummary, ImportProgress, UsageMode } from '../../lib/types';
import { PricingSyncRow, RebuildBlock, UnpricedNotice, UpdateBlock } from './maintenanceBlocks';
import { SettingsDialogs } from './SettingsDialogs';
import { SettingsSheet } from './SettingsSheet';
import { useSettingsController } from './useSettingsController';
import '../../assets/workspace-backdrop.css';
import './settings.css';

export interface SettingsPageProps {
  settings: AppSettings;
  costSummary?: CostSummary;
  importProgress?: ImportProgress | null;
  historyRebuildRequired?: boolean;
  usageMode?: UsageMode;
  onBack(): void;
  onSaved(settings: AppSettings): void;
  onDirtyChange(dirty: boolean): void;
  onMinimize(): void;
  onClose(): void;
}

export function SettingsPage(props: SettingsPageProps) {
  const controller = useSettingsController(props);
  const { busy, message, priceSync, update } = controller;
  const historyLocked = busy || props.importProgress?.status === 'running';

  return (
    <div className="settings-shell workspace-backdrop">
      <WorkspaceHeader
        className="settings-header"
        eyebrow="REGISTER CONTROL PANEL"
        title="Zorvane设置"
        actions={
          <div className="settings-header-actions">
            <button type="button" className="is-back" onClick={controller.back}>
              <BackIcon />
              <span>返回</span>
            </button>
            <button type="button" disabled={historyLocked} onClick={() => void controller.checkHistory()}>
              核对历史
            </button>
            <button type="button" className="is-primary" disabled={busy} onClick={() => void controller.save()}>
              保存设置
            </button>
          </div>
        }
        windowButtons="icons"
        onMinimize={props.onMinimize}
        onClose={props.onClose}
      />
      <div className="settings-scroll">
        <div className="settings-paper">
          {message && (
            <p className="settings-message" role="status">
              {message}
            </p>
          )}
          <SettingsSheet
            working={controller.working}
            onEdit={controller.edit}
            subscription={props.usageMode === 'subscription'}
            unpricedNotice={<UnpricedNotice count={props.costSummary?.all.unpricedReceipts ?? 0} />}
            pricingSync={
              <PricingSyncRow
                costSummary={props.costSummary}
                busy={priceSync.busy}
                message={priceSync.message}
                onSync={() => void priceSync.sync()}
              />
            }
            rebuild={
              <RebuildBlock
                rebuildRequired={props.historyRebuildRequired === true}
                disabled={historyLocked}
                onRebuild={controller.askRebuild}
              />
            }
            update={
              <UpdateBlock
                result={update.result}
                status={update.status}
                busy={update.busy}
                onCheck={() => void update.check()}
                onInstall={controller.askInstall}
              />
            }
          />
          <footer className="settings-footer">
            <h2>数据边界</h2>
            <p>
              Token 账本仅读取本机会话日志；实时额度由本机 Codex App Server 查询。数据库保存在
              ~/.local/share，不读取 auth.json，不上传数据。
            </p>
            <div className="settings-identity">版本 {controller.version || '读取中…'}</div>
          </footer>
        </div>
      </div>
      <SettingsDialogs controller={controller} />
    </div>
  );
}
