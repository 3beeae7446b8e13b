// The status lamp of a notice; its colour and blinking come from the notice's state class.
export function NoticeLamp() {
  return <span className="app-notice__lamp" aria-hidden="true" />;
}
