// The settings page of the workspace window: a private working copy of the settings that the
// controls edit, saved whole with "保存设置" (autostart synced first), an appearance preview
// that is undone when the page goes away unsaved, and the maintenance actions (history check
// and rebuild share the page's message line and busy flag; price sync and update keep their own).
import { useCallback, useEffect, useRef, useState } from 'react';
import { PixelConfirmDialog } from '../../components/PixelConfirmDialog';
import { BackIcon, CloseIcon, MinimizeIcon } from '../../components/icons/PixelIcons';
import { WorkspaceHeader } from '../../components/WorkspaceHeader';
import { inDesktopShell } from '../../lib/bridge';
import { SETTINGS_UPDATED_EVENT, listenToCore } from '../../lib/events';
import {
  getAppVersion,
  rebuildHistory,
  reimportHistory,
  saveSettings,
  syncAutostart,
} from '../../lib/commands';
import { playSound } from '../../lib/sound';
import type { AppSettings, CostSummary, ImportProgress, UsageMode } from '../../lib/types';
import {
  PricingSyncRow,
  RebuildBlock,
  UnpricedNotice,
  UpdateBlock,
  rebuildDescription,
  updateDescription,
} from './maintenanceBlocks';
import { SettingsSheet } from './SettingsSheet';
import { adoptAnnounced, isDirty, type SettingsCopies } from './settingsCopies';
import { usePriceSync, useUpdateFlow } from './useMaintenance';
import '../../assets/workspace-backdrop.css';
import './settings.css';

export const rebuildHoldMs = 3000;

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

type Dialog = 'none' | 'back' | 'rebuild' | 'update';

export function SettingsPage(props: SettingsPageProps) {
  const { onBack, onSaved, onDirtyChange } = props;
  const [copies, setCopies] = useState<SettingsCopies>(() => ({
    working: props.settings,
    saved: props.settings,
  }));
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [version, setVersion] = useState('');
  const [dialog, setDialog] = useState<Dialog>('none');
  const priceSync = usePriceSync();
  const update = useUpdateFlow();
  const { working, saved } = copies;
  const dirty = isDirty(copies);
  const importRunning = props.importProgress?.status === 'running';

  useEffect(() => {
    getAppVersion().then(
      (text) => setVersion(text),
      () => setVersion('未知'),
    );
  }, []);

  useAnnouncedSettings(setCopies);
  useAppearancePreview(working.appearance, saved.appearance);
  useDirtyReport(dirty, onDirtyChange);

  const edit = useCallback((next: AppSettings) => {
    setCopies((c) => ({ ...c, working: next }));
  }, []);

  const save = async () => {
    const copy = working;
    setBusy(true);
    setMessage('');
    try {
      if (inDesktopShell()) await syncAutostart(copy.autostart);
      await saveSettings(copy);
      setCopies((c) => ({ ...c, saved: copy }));
      onSaved(copy);
      setMessage('设置已保存');
      void playSound('settings-saved', {
        soundEnabled: copy.soundEnabled !== false,
        appearance: copy.appearance,
      });
    } catch (error) {
      setMessage(`保存失败：${String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const checkHistory = async () => {
    if (dirty) {
      setMessage('请先保存历史范围和标题设置，再启动后台核对');
      return;
    }
    setBusy(true);
    setMessage('正在启动后台增量核对…');
    try {
      await reimportHistory();
      setMessage('后台增量核对已启动，您可以继续使用Zorvane');
    } catch (error) {
      setMessage(`无法启动后台核对：${String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const askRebuild = () => {
    if (dirty) {
      setMessage('请先保存历史范围和标题设置，再执行完全重建');
      return;
    }
    setDialog('rebuild');
  };

  const rebuild = async () => {
    setDialog('none');
    setBusy(true);
    setMessage('正在启动完全重建…');
    try {
      await rebuildHistory();
      setMessage('完全重建已转入后台，完成后会通知您');
    } catch (error) {
      setMessage(`无法启动完全重建：${String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const back = () => (dirty ? setDialog('back') : onBack());
  const historyLocked = busy || importRunning;
  const closeDialog = () => setDialog('none');

  return (
    <div className="settings-shell workspace-backdrop">
      <WorkspaceHeader
        className="settings-header"
        eyebrow="REGISTER CONTROL PANEL"
        title="Zorvane设置"
        actions={
          <div className="settings-header-actions">
            <button type="button" className="is-back" onClick={back}>
              <BackIcon />
              <span>返回</span>
            </button>
            <button type="button" disabled={historyLocked} onClick={() => void checkHistory()}>
              核对历史
            </button>
            <button type="button" className="is-primary" disabled={busy} onClick={() => void save()}>
              保存设置
            </button>
          </div>
        }
        controls={
          <div className="settings-window-controls">
            <button type="button" className="icon-window-button" aria-label="最小化窗口" onClick={props.onMinimize}>
              <MinimizeIcon />
            </button>
            <button
              type="button"
              className="icon-window-button is-close"
              aria-label="关闭窗口"
              onClick={props.onClose}
            >
              <CloseIcon />
            </button>
          </div>
        }
      />
      <div className="settings-scroll">
        <div className="settings-paper">
          {message && (
            <p className="settings-message" role="status">
              {message}
            </p>
          )}
          <SettingsSheet
            working={working}
            onEdit={edit}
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
                onRebuild={askRebuild}
              />
            }
            update={
              <UpdateBlock
                result={update.result}
                status={update.status}
                busy={update.busy}
                onCheck={() => void update.check()}
                onInstall={() => setDialog('update')}
              />
            }
          />
          <footer className="settings-footer">
            <h2>数据边界</h2>
            <p>
              Token 账本仅读取本机会话日志；实时额度由本机 Codex App Server 查询。数据库保存在
              ~/.local/share，不读取 auth.json，不上传数据。
            </p>
            <div className="settings-identity">版本 {version || '读取中…'}</div>
          </footer>
        </div>
      </div>
      {dialog === 'back' && (
        <PixelConfirmDialog
          title="放弃未保存的设置？"
          description="当前修改尚未保存。返回总账后，这些修改将不会生效。"
          confirmLabel="放弃修改"
          onCancel={closeDialog}
          onConfirm={() => {
            closeDialog();
            onBack();
          }}
        />
      )}
      {dialog === 'rebuild' && (
        <PixelConfirmDialog
          title="完全重建用户数据？"
          description={rebuildDescription(saved.historyScope)}
          confirmLabel="长按 3 秒确认重建"
          holdDurationMs={rebuildHoldMs}
          onCancel={closeDialog}
          onConfirm={() => void rebuild()}
        />
      )}
      {dialog === 'update' && update.result && (
        <PixelConfirmDialog
          title={`安装 Zorvane v${update.result.latestVersion}？`}
          description={updateDescription(update.result.displaySize)}
          confirmLabel="下载并安装"
          onCancel={closeDialog}
          onConfirm={() => {
            closeDialog();
            void update.install();
          }}
        />
      )}
    </div>
  );
}

// Settings the core announces while the page is open refresh the keys the user left alone.
function useAnnouncedSettings(setCopies: (update: (c: SettingsCopies) => SettingsCopies) => void) {
  useEffect(() => {
    let gone = false;
    let remove: (() => void) | null = null;
    void listenToCore(SETTINGS_UPDATED_EVENT, (settings) => {
      setCopies((c) => adoptAnnounced(c, settings));
    }).then((unlisten) => {
      if (gone) unlisten();
      else remove = unlisten;
    });
    return () => {
      gone = true;
      remove?.();
    };
  }, [setCopies]);
}

// The window shows the working copy's appearance; the saved one comes back first whenever the
// preview changes and when the page goes away.
function useAppearancePreview(working: string, saved: string) {
  useEffect(() => {
    const root = document.documentElement;
    root.dataset.appearance = working;
    return () => {
      root.dataset.appearance = saved;
    };
  }, [working, saved]);
}

function useDirtyReport(dirty: boolean, onDirtyChange: (dirty: boolean) => void) {
  const report = useRef(onDirtyChange);
  useEffect(() => {
    report.current = onDirtyChange;
  });
  const first = useRef(true);
  useEffect(() => {
    if (first.current && !dirty) {
      first.current = false;
      return;
    }
    first.current = false;
    report.current(dirty);
  }, [dirty]);
  useEffect(() => () => report.current(false), []);
}
