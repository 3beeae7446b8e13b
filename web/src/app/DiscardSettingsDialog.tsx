// Asks before unsaved settings are thrown away by closing the workspace or leaving the page.

import { PixelConfirmDialog } from '../components/PixelConfirmDialog';
import type { PendingDiscard } from './useWorkspaceNavigation';

export interface DiscardSettingsDialogProps {
  pending: PendingDiscard;
  onCancel: () => void;
  onConfirm: () => void;
}

export function DiscardSettingsDialog({ pending, onCancel, onConfirm }: DiscardSettingsDialogProps) {
  const closing = pending.action === 'close';
  return (
    <PixelConfirmDialog
      title="放弃未保存的设置？"
      description={
        closing
          ? '当前修改尚未保存。关闭设置窗口后，这些修改将不会生效。'
          : '当前修改尚未保存。切换到总账后，这些修改将不会生效。'
      }
      confirmLabel={closing ? '放弃并关闭' : '放弃并切换'}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}
