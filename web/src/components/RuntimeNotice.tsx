// The latest data failure the controller holds (Codex logs, the dashboard, a failed save or
// sync), with a dismiss button.
import { NoticeLamp } from './NoticeLamp';
import './app-notice.css';

export interface RuntimeNoticeProps {
  message: string;
  onDismiss: () => void;
}

export function RuntimeNotice({ message, onDismiss }: RuntimeNoticeProps) {
  return (
    <aside className="app-notice runtime-notice is-error" role="alert" aria-live="assertive">
      <NoticeLamp />
      <div className="app-notice__body">
        <div className="app-notice__header">
          <strong className="app-notice__title">数据读取失败</strong>
          <span className="app-notice__side">CODEX RUNTIME</span>
        </div>
        <p className="app-notice__message runtime-notice__message">{message}</p>
      </div>
      <button type="button" className="app-notice__button is-dismiss" onClick={onDismiss}>
        知道了
      </button>
    </aside>
  );
}
