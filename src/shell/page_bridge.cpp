/*
 * Turns the page's JSON text into a typed message, tells the application's own origin from others,
 * and supplies the scripts for the two script worlds. A call starts in the page script, which
 * numbers it, stores its promise callbacks and dispatches an event. The bridge-world script
 * forwards the text to the host's handler and sends back the same number with a success flag,
 * which lets the page script settle the right promise. Host events take a separate path, through
 * the deliver function straight to the registered listeners.
 */
#include "shell/page_bridge.h"

#include "config/app_config.h"

namespace orvexia::shell {

// Every field's presence and type is tested before it is read, so a malformed message ends in an
// error text. Fields not looked at here are ignored, whatever they hold.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
    auto parsed = parse_outside_json(json_text);
    // Only the nesting error keeps its own wording. Any other parse failure becomes an empty Json
    // below, fails the object test and gets the general text, as "{not json" does.
    if (!parsed && parsed.error() == k_json_too_deep_text)
        return std::unexpected("invalid bridge message: " + parsed.error());
    Json message = parsed ? std::move(*parsed) : Json();
    if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string()) {
        return std::unexpected("invalid bridge message");
    }
    const std::string kind = message["kind"].get<std::string>();
    if (kind == "invoke") {
        if (!message.contains("command") || !message["command"].is_string()) {
            return std::unexpected("invalid bridge message: no command name");
        }
        // Absent and null arguments both become an empty object, so a command without arguments
        // has one form. Other types, such as an array or a number, pass through unchecked, leaving
        // their validation to whoever runs the command.
        Json args = message.contains("args") ? std::move(message["args"]) : Json::object();
        if (args.is_null())
            args = Json::object();
        return InvokeMessage{message["command"].get<std::string>(), std::move(args)};
    }
    if (kind == "window") {
        if (!message.contains("operation") || !message["operation"].is_string()) {
            return std::unexpected("invalid bridge message: no window operation");
        }
        return WindowControlMessage{message["operation"].get<std::string>()};
    }
    return std::unexpected("invalid bridge message: unknown kind " + kind);
}

bool is_app_origin_uri(std::string_view uri) {
    // This test must come first: substr throws when the URI is shorter than the prefix. The match
    // is case-sensitive.
    if (!uri.starts_with(k_app_origin))
        return false;
    const std::string_view rest = uri.substr(k_app_origin.size());
    // "orvexia://localhost.evil", "orvexia://localhost:8080" and
    // "orvexia://localhost@x" are other origins.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Calls and answers cross between the two worlds of the top frame as strings
// ("<id>\n<message JSON>", "<id>\n<1 or 0>\n<answer or error text>"), since only
// plain values pass from one world to the other unchanged.
std::string_view page_bridge_script() {
    // The pending entry is stored before the event goes out because dispatchEvent runs its
    // listeners synchronously. In an answer such as "7\n1\nnull" the first line feed is at index
    // 1, the flag at 2 and the text starts at 4, hence idEnd + 3. Delivery iterates over a copy of
    // the listener set, so a listener may unsubscribe while running, and one that throws doesn't
    // stop the rest.
    return R"JS((() => {
  if (window.__orvexia) return;
  const errorText = (e) => (e && typeof e === "object" && "message" in e ? String(e.message) : String(e));
  const pending = new Map();
  let lastId = 0;
  document.addEventListener("orvexia:bridge-answer", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const idEnd = detail.indexOf("\n");
    const id = Number(detail.slice(0, idEnd));
    const call = pending.get(id);
    if (idEnd < 0 || !call) return;
    pending.delete(id);
    const text = detail.slice(idEnd + 3);
    if (detail.charAt(idEnd + 1) === "1") call.resolve(text);
    else call.reject(text);
  });
  const post = (message) => new Promise((resolve, reject) => {
    const text = JSON.stringify(message);
    const id = ++lastId;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent("orvexia:bridge-call", { detail: id + "\n" + text }));
  });
  const listeners = new Map();
  const bridge = Object.freeze({
    invoke(command, args) {
      return post({ kind: "invoke", command: String(command), args: args === undefined ? {} : args })
        .then((text) => JSON.parse(text), (e) => { throw errorText(e); });
    },
    listen(event, fn) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (payload) => fn(payload);
      listeners.get(name).add(entry);
      return () => listeners.get(name).delete(entry);
    },
    windowControl(operation) {
      return post({ kind: "window", operation: String(operation) }).then((text) => {
        const value = JSON.parse(text);
        return value === null ? undefined : value;
      }, (e) => { throw errorText(e); });
    },
  });
  Object.defineProperty(window, "__orvexia", { value: bridge, writable: false, configurable: false });
  Object.defineProperty(window, "__orvexia_deliver", {
    value: (event, payloadText) => {
      const payload = JSON.parse(payloadText);
      for (const fn of [...(listeners.get(event) || [])]) {
        try { fn(payload); } catch (e) { console.error("[orvexia]", e); }
      }
    },
    writable: false,
    configurable: false,
  });
})();)JS";
}

std::string_view bridge_world_script() {
    // The id stays text here and is echoed unchanged; the page script converts it to a number. A
    // rejected handler promise is answered with flag 0, so the page's promise rejects too.
    return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.orvexia;
  if (!handler) return;
  const errorText = (e) => (e && typeof e === "object" && "message" in e ? String(e.message) : String(e));
  const answer = (id, ok, text) => document.dispatchEvent(
    new CustomEvent("orvexia:bridge-answer", { detail: id + "\n" + (ok ? "1" : "0") + "\n" + text }));
  document.addEventListener("orvexia:bridge-call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const idEnd = detail.indexOf("\n");
    if (idEnd < 0) return;
    const id = detail.slice(0, idEnd);
    handler.postMessage(detail.slice(idEnd + 1)).then(
      (text) => answer(id, true, String(text)),
      (e) => answer(id, false, errorText(e)));
  });
})();)JS";
}

}  // namespace orvexia::shell
