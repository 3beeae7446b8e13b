// Asks before unsaved settings are thrown away: by the settings page's own back button, by
// closing the workspace, or by the core switching the workspace to the ledger.

import { PixelConfirmDialog } from '../../components/PixelConfirmDialog';

export type DiscardReason = 'back' | 'close' | 'navigate';

const texts: Record<DiscardReason, { description: string; confirmLabel: string }> = {
  back: { description: '当前修改尚未保存。返回总账后，这些修改将不会生效。', confirmLabel: '放弃修改' },
  close: { description: '当前修改尚未保存。关闭设置窗口后，这些修改将不会生效。', confirmLabel: '放弃并关闭' },
  navigate: { description: '当前修改尚未保存。切换到总账后，这些修改将不会生效。', confirmLabel: '放弃并切换' },
};

export interface DiscardSettingsDialogProps {
  reason: DiscardReason;
  onCancel: () => void;
  onConfirm: () => void;
}

export function DiscardSettingsDialog({ reason, onCancel, onConfirm }: DiscardSettingsDialogProps) {
  return (
    <PixelConfirmDialog
      title="放弃未保存的设置？"
      description={texts[reason].description}
      confirmLabel={texts[reason].confirmLabel}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}
