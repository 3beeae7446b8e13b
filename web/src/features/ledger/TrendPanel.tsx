// The seven-day chart and the token mix of the selected day (or of the whole seven days).
import type { CSSProperties } from 'react';
import { formatDayLabel, formatTokens } from '../../lib/format';
import type { DailyUsage } from '../../lib/types';
import { barHeight, chartMaximum, mixShare, mixSource } from './ledgerModel';

export interface TrendPanelProps {
  days: readonly DailyUsage[];
  selectedDay: string | null;
  onSelectDay(date: string | null): void;
}

type MixField = 'inputTokens' | 'cachedInputTokens' | 'outputTokens' | 'reasoningOutputTokens';

const MIX_ROWS: readonly { label: string; field: MixField; color: string }[] = [
  { label: '输入', field: 'inputTokens', color: '#b7ff35' },
  { label: '缓存', field: 'cachedInputTokens', color: '#55d6be' },
  { label: '输出', field: 'outputTokens', color: '#ffc44a' },
  { label: '推理', field: 'reasoningOutputTokens', color: '#ff7d54' },
];

export function TrendPanel({ days, selectedDay, onSelectDay }: TrendPanelProps) {
  const maximum = chartMaximum(days);
  const source = mixSource(days, selectedDay);
  const mixTitle = selectedDay === null ? '7 日总体' : formatDayLabel(selectedDay);
  return (
    <section className="ledger-panel trend-panel">
      <header className="ledger-panel__header">
        <h2>最近 7 天消费</h2>
        <span>LAST 7 DAYS</span>
      </header>
      <div className="pixel-chart">
        {days.map((day) => {
          const selected = day.date === selectedDay;
          const tokens = formatTokens(day.totalTokens);
          return (
            <button
              key={day.date}
              type="button"
              className={selected ? 'pixel-chart__day is-selected' : 'pixel-chart__day'}
              aria-pressed={selected}
              aria-label={`查看 ${formatDayLabel(day.date)} 的消费数据，共 ${tokens} Token`}
              title={`${day.date}：${tokens} Token`}
              style={{ '--bar-height': barHeight(day.totalTokens, maximum) } as CSSProperties}
              onClick={() => onSelectDay(day.date)}
            >
              <i />
              <small>{formatDayLabel(day.date)}</small>
            </button>
          );
        })}
      </div>
      <div className="token-mix">
        <div className="token-mix__header">
          <strong>{mixTitle}</strong>
          <span>分类消耗</span>
          {selectedDay !== null && (
            <button type="button" className="token-mix__all" onClick={() => onSelectDay(null)}>
              查看 7 日总体
            </button>
          )}
        </div>
        <div className="token-mix__rows">
          {MIX_ROWS.map((row) => (
            <TokenMixRow
              key={row.field}
              label={row.label}
              value={source[row.field]}
              total={source.totalTokens}
              color={row.color}
            />
          ))}
        </div>
        <div className="token-mix__total">
          <span>{mixTitle} Token 总额</span>
          <strong>{formatTokens(source.totalTokens)}</strong>
        </div>
      </div>
    </section>
  );
}

interface TokenMixRowProps {
  label: string;
  value: number;
  total: number;
  color: string;
}

function TokenMixRow({ label, value, total, color }: TokenMixRowProps) {
  return (
    <div className="mix-row">
      <span>{label}</span>
      <div className="mix-row__track">
        <i style={{ width: `${mixShare(value, total)}%`, '--mix-color': color } as CSSProperties} />
      </div>
      <strong>{formatTokens(value)}</strong>
    </div>
  );
}
