// One of the four period cards: the period's tokens and, with the cost shown, its equivalent
// dollar amount with the tooltip that explains it.
import { formatTokens } from '../../lib/format';
import type { PeriodCost } from '../../lib/types';
import { periodCostText, periodCostTitle } from './ledgerModel';

export type SummaryAccent = 'lime' | 'amber' | 'mint' | 'paper';

export interface SummaryCardProps {
  label: string;
  tokens: number;
  period: PeriodCost | undefined;
  accent: SummaryAccent;
  showCost: boolean;
}

export function SummaryCard({ label, tokens, period, accent, showCost }: SummaryCardProps) {
  const classes = ['summary-card', accent];
  if (!showCost) classes.push('without-equivalent-cost');
  return (
    <article className={classes.join(' ')}>
      <div className="summary-card__tokens">
        <span className="summary-card__label">{label}</span>
        <strong className="summary-card__value">{formatTokens(tokens)}</strong>
      </div>
      {showCost && (
        <div className="summary-card__cost" title={periodCostTitle(period)}>
          <span className="summary-card__cost-label">等效金额</span>
          <strong className="summary-card__cost-value">{periodCostText(period)}</strong>
        </div>
      )}
    </article>
  );
}
