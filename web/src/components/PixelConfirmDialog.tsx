// The confirm dialog before a step that loses data or installs software. "取消" takes the focus
// when it opens, and Escape anywhere in the window cancels (also during a hold). A click on the
// backdrop does nothing; focus is not trapped. It is drawn over the whole window from the
// document's body, so no transformed or blurred ancestor can hold it in.
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { HoldConfirmButton } from './HoldConfirmButton';
import './PixelConfirmDialog.css';

export interface PixelConfirmDialogProps {
  title: string;
  description: string;
  confirmLabel: string;
  // Given and not 0: the confirm button must be held this long.
  holdDurationMs?: number;
  onConfirm: () => void;
  onCancel: () => void;
}

export function PixelConfirmDialog({
  title,
  description,
  confirmLabel,
  holdDurationMs,
  onConfirm,
  onCancel,
}: PixelConfirmDialogProps) {
  const cancelButton = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef(onCancel);
  useEffect(() => {
    cancelRef.current = onCancel;
  }, [onCancel]);

  useEffect(() => {
    cancelButton.current?.focus();
  }, []);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === 'Escape') cancelRef.current();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return createPortal(
    <div className="pixel-confirm-backdrop">
      <section
        className="pixel-confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="pixel-confirm-title"
        aria-describedby="pixel-confirm-description"
      >
        <p className="pixel-confirm-dialog__eyebrow">ACTION REQUIRED</p>
        <h2 id="pixel-confirm-title" className="pixel-confirm-dialog__title">
          {title}
        </h2>
        <p id="pixel-confirm-description" className="pixel-confirm-dialog__description">
          {description}
        </p>
        <div className="pixel-confirm-dialog__actions">
          <button ref={cancelButton} type="button" onClick={onCancel}>
            取消
          </button>
          {holdDurationMs ? (
            <HoldConfirmButton durationMs={holdDurationMs} label={confirmLabel} onConfirm={onConfirm} />
          ) : (
            <button type="button" className="is-danger" onClick={onConfirm}>
              {confirmLabel}
            </button>
          )}
        </div>
      </section>
    </div>,
    document.body,
  );
}
