#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"

namespace orvexia::shell {

// The page half of the bridge and the message format both halves speak.
//
// Only the main frame of the main view may call. The web view's script-message
// handler does not say which frame a message came from, so the handler lives in
// a script world of its own ("orvexia-bridge") into which the host injects one
// script, in the top frame only: no frame's page scripts can reach the handler,
// nor can a frame inside the page, of whatever origin, since nothing of that
// world exists there. The page's own door, window.__orvexia (invoke, listen,
// windowControl) and the event entry point, is injected into the top frame's
// page world; it hands each message to the bridge world as text through events
// on its own document, which a frame of another origin cannot reach.

// The name of the web view's script-message handler and of its script world.
inline constexpr std::string_view k_bridge_handler_name = "orvexia";
inline constexpr std::string_view k_bridge_world_name = "orvexia-bridge";

// A command call: the command name and its JSON arguments.
struct InvokeMessage {
    std::string command;
    Json args;
};

// A control of the frameless window from the page's own title bar: the granted
// window functions (is_maximized, minimize, toggle_maximize,
// internal_toggle_maximize, close) as "is-maximized" (answers a boolean),
// "minimize", "toggle-maximize", "internal-toggle-maximize" (the drag area's
// double-click) and "close", and "start-drag", the stand-in for the web view's
// native drag region.
struct WindowControlMessage {
    std::string operation;
};

using BridgeMessage = std::variant<InvokeMessage, WindowControlMessage>;

// Reads a message posted by the page script (as JSON text). The errors are the
// texts the page's Promise rejects with.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text);

// True only for URIs of the application's own origin, "orvexia://localhost".
bool is_app_origin_uri(std::string_view uri);

// The script injected into the top frame's page world: the page's door.
std::string_view page_bridge_script();

// The script injected into the top frame's bridge world: the only holder of the
// script-message handler, which posts each message as its JSON text.
std::string_view bridge_world_script();

// The function the host calls to deliver an event; its two arguments, `event`
// and `payload` (the payload's JSON text), are passed as values, never pasted
// into the script.
inline constexpr std::string_view k_deliver_event_function =
    "if (typeof window.__orvexia_deliver === 'function') window.__orvexia_deliver(event, payload);";

}  // namespace orvexia::shell
