// The records panel: count and project filter, the table of one loaded page, and the
// pagination with its jump form. All state lives in useReceiptPages.
import type { FormEvent } from 'react';
import { formatDateTime, formatTokens, projectLabel } from '../../lib/format';
import { pageButtons, receiptCostText, receiptCostTitle } from './ledgerModel';
import type { ReceiptPages } from './useReceiptPages';

export interface RecordsPanelProps {
  pages: ReceiptPages;
  showCost: boolean;
}

export function RecordsPanel({ pages, showCost }: RecordsPanelProps) {
  const { loaded, loading, selected, firstLoadError } = pages;
  const tableClass = `record-table ${showCost ? 'has-equivalent-cost' : 'without-equivalent-cost'}`;
  let emptyLine: string | null = null;
  if (loading) emptyLine = '正在翻阅账本…';
  else if (firstLoadError !== null) emptyLine = `无法读取消费记录：${firstLoadError}`;
  else if (loaded.items.length === 0) emptyLine = '没有符合条件的消费记录';
  return (
    <section className="ledger-panel records-panel">
      <header className="ledger-panel__header">
        <div className="records-panel__title">
          <h2>消费记录</h2>
          {firstLoadError === null && <span>{loaded.total} 笔</span>}
        </div>
        <label className="records-panel__filter">
          <span>筛选项目</span>
          <input
            type="text"
            placeholder="输入项目名…"
            value={pages.filter}
            onChange={(e) => pages.setFilter(e.target.value)}
          />
        </label>
      </header>
      <div className={tableClass} aria-busy={loading}>
        <div className="record-row record-head">
          <span>时间 / 项目</span>
          <span>模型</span>
          <span>Token</span>
          {showCost && <span title="按官方 API Standard 价格折算">等效金额</span>}
        </div>
        {emptyLine !== null && (
          <div className={firstLoadError !== null && !loading ? 'empty-row is-error' : 'empty-row'}>
            {emptyLine}
          </div>
        )}
        {loaded.items.map((receipt) => (
          <button
            key={receipt.turnId}
            type="button"
            className={receipt.turnId === selected?.turnId ? 'record-row is-selected' : 'record-row'}
            onClick={() => pages.select(receipt)}
          >
            <span className="record-row__project">
              <strong>{projectLabel(receipt.projectPath, receipt.projectName)}</strong>
              <small>{formatDateTime(receipt.completedAt)}</small>
            </span>
            <span className="record-row__model">{receipt.model || '未知'}</span>
            <span className="record-row__tokens">{formatTokens(receipt.usage.totalTokens)}</span>
            {showCost && (
              <span className="record-cost" title={receiptCostTitle(receipt)}>
                {receiptCostText(receipt)}
              </span>
            )}
          </button>
        ))}
      </div>
      <Pagination pages={pages} />
    </section>
  );
}

function Pagination({ pages }: { pages: ReceiptPages }) {
  const { page, lastPage, loading } = pages;
  const onJump = (event: FormEvent<HTMLFormElement>) => {
    // Reached only when the field passed the form's own validation (1 … last, whole).
    event.preventDefault();
    if (pages.jumpText.trim() === '') return;
    const target = Number.parseInt(pages.jumpText, 10);
    if (Number.isNaN(target)) return;
    pages.goToPage(target);
  };
  return (
    <nav className="ledger-pagination" aria-label="消费记录分页">
      <button type="button" disabled={page <= 1 || loading} onClick={() => pages.goToPage(page - 1)}>
        上一页
      </button>
      <span className="ledger-pagination__pages">
        {pageButtons(page, lastPage).map((entry, i) =>
          entry === 'gap' ? (
            <span key={`gap-${i}`} className="ledger-pagination__gap" aria-hidden="true">
              …
            </span>
          ) : (
            <button
              key={entry}
              type="button"
              className={entry === page ? 'is-current' : undefined}
              aria-label={`第 ${entry} 页`}
              aria-current={entry === page ? 'page' : undefined}
              disabled={loading}
              onClick={() => pages.goToPage(entry)}
            >
              {entry}
            </button>
          ),
        )}
      </span>
      <button
        type="button"
        disabled={page >= lastPage || loading}
        onClick={() => pages.goToPage(page + 1)}
      >
        下一页
      </button>
      <form className="ledger-pagination__jump" onSubmit={onJump}>
        <label htmlFor="ledger-jump-page">跳至</label>
        <input
          id="ledger-jump-page"
          type="number"
          min={1}
          max={lastPage}
          step={1}
          inputMode="numeric"
          value={pages.jumpText}
          onChange={(e) => pages.setJumpText(e.target.value)}
        />
        <span>/ {lastPage}</span>
        <button type="submit" disabled={loading}>
          跳转
        </button>
      </form>
    </nav>
  );
}
