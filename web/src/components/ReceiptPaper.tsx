// The paper the widget's printed slip and the ledger's detail receipt share below their heads:
// meta, the optional task title, the four token lines, the total and the thanks. No cost is
// shown. `block` is the caller's class block (its parts are `${block}__meta` and so on), so each
// view keeps its own look.
import { formatDateTime, formatTokens, projectLabel, taskTitle } from '../lib/format';
import type { Receipt } from '../lib/types';

export function ReceiptPaper({ receipt, block }: { receipt: Receipt; block: string }) {
  const title = taskTitle(receipt.title);
  const usage = receipt.usage;
  const lines: readonly [string, number][] = [
    ['输入 TOKEN', usage.inputTokens],
    ['缓存输入', usage.cachedInputTokens],
    ['输出 TOKEN', usage.outputTokens],
    ['推理输出', usage.reasoningOutputTokens],
  ];
  return (
    <>
      <dl className={`${block}__meta`}>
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
      {title && <p className={`${block}__title`}>“{title}”</p>}
      <div className={`${block}__dash`} />
      <dl className={`${block}__lines`}>
        {lines.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{formatTokens(value)}</dd>
          </div>
        ))}
      </dl>
      <div className={`${block}__total`}>
        <span>本轮合计</span>
        <strong>{formatTokens(usage.totalTokens)}</strong>
        <small>TOKENS</small>
      </div>
      <p className={`${block}__thanks`}>THANK YOU FOR CODING!</p>
    </>
  );
}
