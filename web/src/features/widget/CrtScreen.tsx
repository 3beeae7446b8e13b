// The register's CRT: a button that opens the ledger, whose screen shows one face chosen from
// the dashboard (quota, third-party use, unknown mode, data error). Every face is a stateless
// view; countdowns move only when the widget renders again.
import {
  formatCountdown,
  formatDaysLeft,
  formatResetDate,
  formatResetTime,
  formatTokens,
} from '../../lib/format';
import { pickQuotaWindows, resetWindowForAll } from '../../lib/quotaWindows';
import type { Dashboard, UsageWindow } from '../../lib/types';
import { PixelMeter, percentText, roundPercent } from './PixelMeter';
import './crt.css';

export interface CrtScreenProps {
  dashboard: Dashboard;
  dataUnavailableMessage: string;
  isRunning: boolean;
  // The status line's names and whether the data is live, derived by the widget.
  software: string;
  account: string;
  isLive: boolean;
  onLedger: () => void;
}

export function CrtScreen(props: CrtScreenProps) {
  return (
    <button type="button" className="crt" aria-label="打开完整 Token 账本" onClick={props.onLedger}>
      <div className="crt__screen">
        <div className="scanlines" aria-hidden="true" />
        <CrtFace {...props} />
      </div>
    </button>
  );
}

function CrtFace({ dashboard, dataUnavailableMessage, isRunning, software, account, isLive }: CrtScreenProps) {
  if (dataUnavailableMessage !== '') {
    return <CrtDataErrorView isRunning={isRunning} message={dataUnavailableMessage} />;
  }
  if (dashboard.usageMode === 'subscription') {
    return (
      <CrtSubscriptionView
        dashboard={dashboard}
        account={account}
        software={software}
        isLive={isLive}
        isRunning={isRunning}
      />
    );
  }
  if (dashboard.usageMode === 'thirdParty') {
    return <CrtThirdPartyView dashboard={dashboard} isRunning={isRunning} />;
  }
  const message = dashboard.usageError ? '暂时无法获取使用信息' : '等待识别使用模式';
  return <CrtUnknownView isRunning={isRunning} message={message} />;
}

export function CrtStatusLine({
  identity,
  state,
  stateClass,
}: {
  identity: string;
  state: string;
  stateClass: string;
}) {
  return (
    <div className="crt__status">
      <span title={identity}>{identity}</span>
      <span className={stateClass}>{state}</span>
    </div>
  );
}

type QuotaStyle = 'week' | 'fiveHour' | 'all';

// Any value but the two others shows the week, as the default does.
function quotaStyle(value: string | undefined): QuotaStyle {
  return value === 'fiveHour' || value === 'all' ? value : 'week';
}

interface ResetLine {
  caption: string;
  time: string;
  countdown: string;
}

// The countdowns count to the page's clock at this render (the formatters' own "now").
function resetLine(style: QuotaStyle, windows: ReturnType<typeof pickQuotaWindows>): ResetLine {
  if (style === 'all') {
    const resetWindow = resetWindowForAll(windows);
    return {
      caption: '周额度重置剩余',
      time: formatDaysLeft(windows.week?.resetsAt),
      countdown: formatCountdown(resetWindow?.resetsAt),
    };
  }
  const single = style === 'fiveHour' ? windows.fiveHour : windows.week;
  const isFiveHour = single !== null && single === windows.fiveHour;
  return {
    caption: '重置日期',
    time: isFiveHour ? formatResetTime(single.resetsAt) : formatResetDate(single?.resetsAt),
    countdown: formatCountdown(single?.resetsAt),
  };
}

export function CrtSubscriptionView({
  dashboard,
  account,
  software,
  isLive,
  isRunning,
}: {
  dashboard: Dashboard;
  account: string;
  software: string;
  isLive: boolean;
  isRunning: boolean;
}) {
  const windows = pickQuotaWindows(dashboard.usage);
  const style = quotaStyle(dashboard.settings.quotaDisplayStyle);
  const reset = resetLine(style, windows);
  const single = style === 'fiveHour' ? windows.fiveHour : windows.week;
  const [state, stateClass] = isRunning
    ? ['▶ RUN', 'is-running']
    : isLive
      ? ['● LIVE', 'is-live']
      : ['◆ STALE', 'is-stale'];
  return (
    <>
      <CrtStatusLine
        identity={`${account} / ${software.toUpperCase()}`}
        state={state}
        stateClass={stateClass}
      />
      {style === 'all' ? (
        <div className="crt__quota-list">
          <CrtQuotaRow label="5h" window={windows.fiveHour} />
          <CrtQuotaRow label="WEEK" window={windows.week} />
        </div>
      ) : (
        <>
          <div className="crt__label">{style === 'fiveHour' ? '5h剩余额度' : '本周剩余额度'}</div>
          <CrtBigNumber value={single?.remainingPercent} />
          <PixelMeter value={single?.remainingPercent} label={style === 'fiveHour' ? '5小时' : '本周'} />
        </>
      )}
      <div className={style === 'all' ? 'crt__reset is-compact' : 'crt__reset'}>
        <div>
          <small>{reset.caption}</small>
          <time>{reset.time}</time>
        </div>
        <strong>{reset.countdown}</strong>
      </div>
    </>
  );
}

export function CrtQuotaRow({ label, window }: { label: string; window: UsageWindow | null }) {
  return (
    <div className="crt__quota-row">
      <strong>
        {label} <span>{percentText(window?.remainingPercent)}</span>
      </strong>
      <PixelMeter value={window?.remainingPercent} label={label} />
    </div>
  );
}

export function CrtBigNumber({ value }: { value: number | null | undefined }) {
  if (value == null) return <div className="crt__number">--</div>;
  return (
    <div className="crt__number">
      {roundPercent(value)}
      <span>%</span>
    </div>
  );
}

export function CrtThirdPartyView({ dashboard, isRunning }: { dashboard: Dashboard; isRunning: boolean }) {
  const newest = dashboard.recentReceipts[0];
  const identity = newest?.model ? newest.model.toUpperCase() : 'THIRD-PARTY';
  return (
    <>
      <CrtStatusLine
        identity={identity}
        state={isRunning ? '▶ RUN' : '● LOCAL'}
        stateClass={isRunning ? 'is-running' : 'is-live'}
      />
      <div className="crt__third-party">
        <span className="crt__label">今日用量</span>
        <strong>
          {formatTokens(dashboard.summary.todayTokens)} <small>TOKEN</small>
        </strong>
        <div>
          <span>最近一轮</span>
          <b>{newest ? formatTokens(newest.usage.totalTokens) : '--'}</b>
        </div>
      </div>
    </>
  );
}

export function CrtUnknownView({ isRunning, message }: { isRunning: boolean; message: string }) {
  return (
    <div className="crt__unknown">
      {isRunning && <span className="is-running">▶ RUN</span>}
      <strong role="img" aria-label="无法识别使用模式">
        •_•
      </strong>
      <small>{message}</small>
    </div>
  );
}

export function CrtDataErrorView({ isRunning, message }: { isRunning: boolean; message: string }) {
  return (
    <div className="crt__unknown crt__data-unavailable">
      {isRunning ? (
        <span className="is-running">▶ RUN / DATA ERR</span>
      ) : (
        <span className="is-error">◆ DATA ERROR</span>
      )}
      <strong role="img" aria-label="数据暂时无法更新">
        ×_×
      </strong>
      <small>{message}</small>
    </div>
  );
}
