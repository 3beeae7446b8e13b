// The settings page's controller: a private working copy of the settings that the controls
// edit, saved whole (autostart synced first); an appearance preview that is undone when the
// page goes away unsaved; the history check and rebuild, which share the page's message line
// and busy flag; the price sync and the update, which keep their own; and which question the
// page asks.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getAppVersion, rebuildHistory, reimportHistory, saveSettings, syncAutostart } from '../../lib/commands';
import { SETTINGS_UPDATED_EVENT, listenToCore } from '../../lib/events';
import { playSound } from '../../lib/sound';
import type { AppSettings } from '../../lib/types';
import { adoptAnnounced, isDirty, type SettingsCopies } from './settingsCopies';
import { usePriceSync, useUpdateFlow } from './useMaintenance';

export type SettingsDialog = 'none' | 'back' | 'rebuild' | 'update';

export interface SettingsControllerProps {
  settings: AppSettings;
  onBack(): void;
  onSaved(settings: AppSettings): void;
  onDirtyChange(dirty: boolean): void;
}

export function useSettingsController({ settings, onBack, onSaved, onDirtyChange }: SettingsControllerProps) {
  const [copies, setCopies] = useState<SettingsCopies>(() => ({ working: settings, saved: settings }));
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const [version, setVersion] = useState('');
  const [dialog, setDialog] = useState<SettingsDialog>('none');
  const priceSync = usePriceSync();
  const update = useUpdateFlow();
  const { working, saved } = copies;
  const dirty = isDirty(copies);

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
      await syncAutostart(copy.autostart);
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

  // The history check and the rebuild start alike: busy, a line while starting, then the outcome.
  const startHistoryJob = async (start: () => Promise<unknown>, texts: [string, string, string]) => {
    const [starting, started, failed] = texts;
    setBusy(true);
    setMessage(starting);
    try {
      await start();
      setMessage(started);
    } catch (error) {
      setMessage(`${failed}${String(error)}`);
    } finally {
      setBusy(false);
    }
  };

  const checkHistory = async () => {
    if (dirty) {
      setMessage('请先保存历史范围和标题设置，再启动后台核对');
      return;
    }
    await startHistoryJob(reimportHistory, [
      '正在启动后台增量核对…',
      '后台增量核对已启动，您可以继续使用Zorvane',
      '无法启动后台核对：',
    ]);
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
    await startHistoryJob(rebuildHistory, ['正在启动完全重建…', '完全重建已转入后台，完成后会通知您', '无法启动完全重建：']);
  };

  const closeDialog = () => setDialog('none');

  return {
    working,
    saved,
    message,
    busy,
    version,
    dialog,
    priceSync,
    update,
    edit,
    save,
    checkHistory,
    askRebuild,
    rebuild,
    back: () => (dirty ? setDialog('back') : onBack()),
    askInstall: () => setDialog('update'),
    closeDialog,
    confirmBack: () => {
      closeDialog();
      onBack();
    },
    confirmInstall: () => {
      closeDialog();
      void update.install();
    },
  };
}

export type SettingsController = ReturnType<typeof useSettingsController>;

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
