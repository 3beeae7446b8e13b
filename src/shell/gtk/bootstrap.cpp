/*
 * Builds the script each page runs first, and the text of each reply. The script defines a frozen
 * window.__ZORVANE__ only once: invoke() posts {cmd, args} as JSON text on the named message
 * handler and turns the reply's ok, value and error into a promise. listen() registers through
 * plugin:event|listen and keeps the handler by id for deliver(), which receives the event name,
 * the id list and the payload as JSON texts. A left press on a marked element starts a window
 * drag, and a double press toggles maximize.
 */
#include "shell/gtk/bootstrap.h"

#include "util/json_write.h"

namespace zorvane::shell::gtk {

namespace {

// Replies and events are parsed as JSON, never run: a hostile answer stays data.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (window.__ZORVANE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[HANDLER];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse, stringify = JSON.stringify;
  const listeners = new Map();

  function invoke(cmd, args) {
    let text;
    try {
      text = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(text).then(function (reply) {
      const answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  function deliver(event, ids, payload) {
    const value = parse(payload);
    for (const id of parse(ids)) {
      const handler = listeners.get(id);
      if (!handler) continue;
      try {
        handler({ event: event, id: id, payload: value });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    }
  }

  async function listen(event, handler) {
    const id = await invoke('plugin:event|listen', { event: event });
    listeners.set(id, handler);
    return function unlisten() {
      listeners.delete(id);
      return invoke('plugin:event|unlisten', { event: event, eventId: id }).catch(function () {});
    };
  }

  Object.defineProperty(window, '__ZORVANE__', {
    value: Object.freeze({ label: LABEL, invoke: invoke, listen: listen, deliver: deliver }),
    writable: false,
    configurable: false,
  });

  // Only a press on a marked element itself moves the window: its children (a receipt on the
  // widget's case, a title's text) keep their own press.
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.hasAttribute('data-zorvane-drag-region')) return;
    e.preventDefault();
    const op = e.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    invoke('plugin:window|' + op).catch(function () {});
  }, true);
})();
)JS";

}  // namespace

// The label is baked into the script, so each view needs its own copy built with its window's
// label.
std::string bootstrap_script(std::string_view label) {
  std::string out(kScript);
  // Each placeholder stands once in the script and becomes a JSON string literal.
  const auto put = [&out](std::string_view placeholder, std::string_view value) {
    std::string literal;
    json::append_string(literal, value);
    // find() takes the first match; HANDLER is put before LABEL, so text inside the label is never
    // searched for a placeholder.
    out.replace(out.find(placeholder), placeholder.size(), literal);
  };
  put("HANDLER", kMessageHandler);
  put("LABEL", label);
  return out;
}

std::string reply_text(bool ok, std::string_view json) {
  // json must already be one JSON value; e.g. reply_text(false, "\"no\"") gives
  // {"ok":false,"error":"no"}, which invoke() throws as the string no.
  std::string out = ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
  out.append(json).push_back('}');
  return out;
}

}  // namespace zorvane::shell::gtk
