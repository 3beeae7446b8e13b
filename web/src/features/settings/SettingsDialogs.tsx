// The settings page's questions: discard the unsaved settings on the way back, rebuild the
// user data (held 3 s), install an update.
import { PixelConfirmDialog } from '../../components/PixelConfirmDialog';
import { DiscardSettingsDialog } from './DiscardSettingsDialog';
import { rebuildDescription, updateDescription } from './maintenanceBlocks';
import type { SettingsController } from './useSettingsController';

export const rebuildHoldMs = 3000;

export function SettingsDialogs({ controller }: { controller: SettingsController }) {
  const { dialog, closeDialog, update } = controller;
  if (dialog === 'back') {
    return <DiscardSettingsDialog reason="back" onCancel={closeDialog} onConfirm={controller.confirmBack} />;
  }
  if (dialog === 'rebuild') {
    return (
      <PixelConfirmDialog
        title="完全重建用户数据？"
        description={rebuildDescription(controller.saved.historyScope)}
        confirmLabel="长按 3 秒确认重建"
        holdDurationMs={rebuildHoldMs}
        onCancel={closeDialog}
        onConfirm={() => void controller.rebuild()}
      />
    );
  }
  if (dialog === 'update' && update.result) {
    return (
      <PixelConfirmDialog
        title={`安装 Zorvane v${update.result.latestVersion}？`}
        description={updateDescription(update.result.displaySize)}
        confirmLabel="下载并安装"
        onCancel={closeDialog}
        onConfirm={controller.confirmInstall}
      />
    );
  }
  return null;
}
