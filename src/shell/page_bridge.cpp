#include "shell/page_bridge.h"

#include "config/app_config.h"

namespace orvexia::shell {

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
    auto parsed = parse_outside_json(json_text);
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
    if (!uri.starts_with(k_app_origin))
        return false;
    const std::string_view rest = uri.substr(k_app_origin.size());
    // "orvexia://localhost.evil", "orvexia://localhost:8080" and
    // "orvexia://localhost@x" are other origins.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string_view page_bridge_script() {
    return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.orvexia;
  if (!handler || window.__orvexia) return;
  const post = (message) => handler.postMessage(message);
  const errorText = (e) => (e && typeof e === "object" && "message" in e ? String(e.message) : String(e));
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

}  // namespace orvexia::shell
