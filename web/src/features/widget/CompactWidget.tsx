// The cash-register widget of the main window: a plastic case with the CRT, the printer whose
// slot prints the head receipt of the queue, the edge brackets, an optional notice below and the
// right-click menu. It renders what the main window's root passes and reports clicks back; its only
// state is where the menu is open.
import { useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
import type { Dashboard, Receipt } from '../../lib/types';
import { CompactContextMenu } from './CompactContextMenu';
import { CrtScreen } from './CrtScreen';
import { menuPosition, type MenuPosition } from './menuPosition';
import { ReceiptSlip } from './ReceiptSlip';
import { receiptTimings } from './receiptTimings';
import './register.css';

export interface CompactWidgetProps {
  dashboard: Dashboard;
  // The CRT's error text; empty when there is none.
  dataUnavailableMessage?: string;
  // Receipts waiting to be printed; the first one is on the printer.
  receiptQueue: Receipt[];
  // Turn id of the receipt a newer one has asked to go, or empty.
  tearRequestedFor: string;
  onTear: () => void;
  onReceiptPrinted: () => void;
  onReceiptTearStart: () => void;
  onLedger: () => void;
  onSettings: () => void;
  onToggleWindowLayer: () => void;
  onToggleDragging: () => void;
  onToggleRecommendedPosition: () => void;
  // The effective value: dragging allowed and no recommended position.
  allowDragging: boolean;
  recommendedPosition: boolean;
  showEdgeMounts: boolean;
  windowLayer: string;
  isRunning: boolean;
  isTaskStarting: boolean;
  footerNotice?: ReactNode;
}

// The attribute the desktop shell starts a window drag on.
const DRAG_REGION = 'data-zorvane-drag-region';

function classes(...names: Array<string | false>): string {
  return names.filter(Boolean).join(' ');
}

export function CompactWidget(props: CompactWidgetProps) {
  const { dashboard, receiptQueue, allowDragging, footerNotice } = props;
  const [menu, setMenu] = useState<MenuPosition | null>(null);
  const head = receiptQueue[0];
  const hasNotice = footerNotice != null && footerNotice !== false;

  const openMenu = (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu(menuPosition(e.clientX, e.clientY, window.innerWidth, window.innerHeight));
  };

  const usage = dashboard.usage;
  const software = usage?.limitName || 'CODEX';
  const account = usage?.planType ? usage.planType.toUpperCase() : 'ACCOUNT';
  const isLive = dashboard.sourceStatus === 'connected' && !dashboard.usageError;
  const drag = allowDragging ? { [DRAG_REGION]: '' } : {};
  const shakeCycle = {
    '--register-shake-cycle': `${receiptTimings.taskStartMs / 10}ms`,
  } as CSSProperties;

  return (
    <main
      className={classes(
        'compact-shell',
        head !== undefined && 'is-printing',
        hasNotice && 'has-footer-notice',
        props.showEdgeMounts && 'is-edge-docked',
      )}
      onContextMenu={openMenu}
    >
      <section className="register">
        <div
          className={classes(
            'register__body',
            props.isRunning && 'is-running',
            props.isTaskStarting && 'is-starting',
          )}
          style={shakeCycle}
          {...drag}
        >
          <CrtScreen
            dashboard={dashboard}
            dataUnavailableMessage={props.dataUnavailableMessage ?? ''}
            isRunning={props.isRunning}
            software={software}
            account={account}
            isLive={isLive}
            onLedger={props.onLedger}
          />
          <div className="register__printer" role="img" aria-label="小票出口" {...drag}>
            <i />
          </div>
          <div className="receipt-stage">
            {head && (
              <ReceiptSlip
                key={head.turnId}
                receipt={head}
                queued={Math.max(0, receiptQueue.length - 1)}
                onTear={props.onTear}
                onPrinted={props.onReceiptPrinted}
                onTearStart={props.onReceiptTearStart}
                tearRequested={props.tearRequestedFor === head.turnId}
              />
            )}
          </div>
        </div>
        <div className="register__mounts" aria-hidden="true">
          <i />
          <i />
        </div>
      </section>
      {hasNotice && <div className="compact-footer-notice">{footerNotice}</div>}
      {menu && (
        <CompactContextMenu
          position={menu}
          windowLayer={props.windowLayer}
          allowDragging={allowDragging}
          recommendedPosition={props.recommendedPosition}
          onToggleWindowLayer={props.onToggleWindowLayer}
          onToggleDragging={props.onToggleDragging}
          onToggleRecommendedPosition={props.onToggleRecommendedPosition}
          onLedger={props.onLedger}
          onSettings={props.onSettings}
          onClose={() => setMenu(null)}
        />
      )}
    </main>
  );
}
