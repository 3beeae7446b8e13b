// The selected receipt drawn as a paper receipt: meta, optional task title, the four token
// lines and the total. It shows no cost.
import { formatDateTime, formatTokens, projectLabel, taskTitle } from '../../lib/format';
import type { Receipt } from '../../lib/types';
import { receiptNumber } from './ledgerModel';

export function DetailReceipt({ receipt }: { receipt: Receipt }) {
  const title = taskTitle(receipt.title);
  const usage = receipt.usage;
  const lines: readonly [string, number][] = [
    ['输入 TOKEN', usage.inputTokens],
    ['缓存输入', usage.cachedInputTokens],
    ['输出 TOKEN', usage.outputTokens],
    ['推理输出', usage.reasoningOutputTokens],
  ];
  return (
    <article className="detail-receipt">
      <div className="detail-receipt__edge" aria-hidden="true" />
      <header className="detail-receipt__header">
        <span>ZORVANE</span>
        <strong>对话消费小票</strong>
        <small>NO. {receiptNumber(receipt.turnId)}</small>
      </header>
      <div className="detail-receipt__dash" />
      <dl className="detail-receipt__meta">
        <div>
          <dt>时间</dt>
          <dd>{formatDateTime(receipt.completedAt)}</dd>
        </div>
        <div>
          <dt>项目</dt>
          <dd>{projectLabel(receipt.projectPath, receipt.projectName)}</dd>
        </div>
        <div>
          <dt>模型</dt>
          <dd>{receipt.model || '未知'}</dd>
        </div>
      </dl>
      {title && <p className="detail-receipt__title">“{title}”</p>}
      <div className="detail-receipt__dash" />
      <dl className="detail-receipt__lines">
        {lines.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{formatTokens(value)}</dd>
          </div>
        ))}
      </dl>
      <div className="detail-receipt__total">
        <span>本轮合计</span>
        <strong>{formatTokens(usage.totalTokens)}</strong>
        <small>TOKENS</small>
      </div>
      <p className="detail-receipt__thanks">THANK YOU FOR CODING!</p>
    </article>
  );
}
