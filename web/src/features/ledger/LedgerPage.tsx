// The token general ledger of the workspace window: the top bar, the four period cards, the
// seven-day chart with its token mix, one page of receipts and the selected receipt. Totals,
// days and the cost switch come from the controller's dashboard; the receipt pages are asked
// for here, through list_receipts.
import { useState } from 'react';
import { GearIcon } from '../../components/icons/PixelIcons';
import { WorkspaceHeader } from '../../components/WorkspaceHeader';
import type { Dashboard } from '../../lib/types';
import { DetailReceipt } from './DetailReceipt';
import { RecordsPanel } from './RecordsPanel';
import { SummaryCard } from './SummaryCard';
import { TrendPanel } from './TrendPanel';
import { useReceiptPages } from './useReceiptPages';
import '../../assets/workspace-backdrop.css';
import './ledger.css';

export interface LedgerPageProps {
  dashboard: Dashboard;
  onSettings(): void;
  onMinimize(): void;
  onClose(): void;
}

export function LedgerPage({ dashboard, onSettings, onMinimize, onClose }: LedgerPageProps) {
  const pages = useReceiptPages();
  const [selectedDay, setSelectedDay] = useState<string | null>(null);
  const { summary } = dashboard;
  const cost = summary.cost ?? undefined;
  const showCost = dashboard.settings.showEquivalentCost !== false;
  return (
    <div className="ledger-shell workspace-backdrop">
      <WorkspaceHeader
        eyebrow="TOKEN GENERAL LEDGER"
        title="TOKEN 消费总账"
        actions={
          <div className="workspace-page-actions">
            <button type="button" onClick={onSettings}>
              <GearIcon />
              <span>设置</span>
            </button>
          </div>
        }
        windowButtons="labelled"
        onMinimize={onMinimize}
        onClose={onClose}
      />
      <section className="ledger-summary">
        <SummaryCard label="今日消费" tokens={summary.todayTokens} period={cost?.today} accent="lime" showCost={showCost} />
        <SummaryCard label="本周消费" tokens={summary.weekTokens} period={cost?.week} accent="amber" showCost={showCost} />
        <SummaryCard label="本月消费" tokens={summary.monthTokens} period={cost?.month} accent="mint" showCost={showCost} />
        <SummaryCard label="历史总额" tokens={summary.allTokens} period={cost?.all} accent="paper" showCost={showCost} />
      </section>
      <main className="ledger-grid">
        <TrendPanel
          days={dashboard.dailyUsage}
          selectedDay={selectedDay}
          onSelectDay={setSelectedDay}
        />
        <RecordsPanel pages={pages} showCost={showCost} />
        <section className="ledger-panel detail-panel">
          <header className="ledger-panel__header">
            <h2>单据详情</h2>
            <span>RECEIPT</span>
          </header>
          {pages.selected ? (
            <DetailReceipt receipt={pages.selected} />
          ) : (
            <div className="empty-row">选择一笔记录</div>
          )}
        </section>
      </main>
    </div>
  );
}
