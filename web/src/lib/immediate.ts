// React's scheduler hands each slice of rendering work on through a MessageChannel unless the
// global setImmediate exists. In WebKit every MessageChannel message travels through the network
// process (a few IPC round trips per render, so a strip redrawn every second wakes it many times
// a second); a message a window posts to itself stays in the page process. Imported before React,
// which reads the global once when it loads.

const tag = `zorvane-immediate-${Math.random().toString(36).slice(2)}`;
const waiting: Array<() => void> = [];

function runWaiting(event: MessageEvent): void {
  if (event.source !== window || event.data !== tag) return;
  event.stopImmediatePropagation();
  const callback = waiting.shift();
  callback?.();
}

function installImmediate(): void {
  const holder = globalThis as { setImmediate?: (callback: () => void) => void };
  if (typeof holder.setImmediate === 'function' || typeof window === 'undefined') return;
  window.addEventListener('message', runWaiting);
  holder.setImmediate = (callback: () => void) => {
    waiting.push(callback);
    window.postMessage(tag, '*');
  };
}

installImmediate();
