// The selected receipt drawn as a paper receipt, under the ledger's own head. It shows no cost.
import { ReceiptPaper } from '../../components/ReceiptPaper';
import type { Receipt } from '../../lib/types';
import { receiptNumber } from './ledgerModel';

export function DetailReceipt({ receipt }: { receipt: Receipt }) {
  return (
    <article className="detail-receipt">
      <div className="detail-receipt__edge" aria-hidden="true" />
      <header className="detail-receipt__header">
        <span>ZORVANE</span>
        <strong>对话消费小票</strong>
        <small>NO. {receiptNumber(receipt.turnId)}</small>
      </header>
      <div className="detail-receipt__dash" />
      <ReceiptPaper receipt={receipt} block="detail-receipt" />
    </article>
  );
}
