#pragma once

// What the desktop host and the program exchange: the window "main", events to
// the page, and the page's command calls with their answers.

#include <concepts>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/json.h"

namespace orvexia {

// The window operations the start-up and hand-over code use on the window
// "main". Every operation may fail; callers here ignore the failures.
class MainWindow {
  public:
    virtual ~MainWindow() = default;
    virtual std::expected<void, std::string> show() = 0;
    virtual std::expected<void, std::string> hide() = 0;
    virtual std::expected<void, std::string> minimize() = 0;
    virtual std::expected<void, std::string> unminimize() = 0;
    virtual std::expected<void, std::string> set_always_on_top(bool on) = 0;
    virtual std::expected<void, std::string> set_focus() = 0;
};

// Events from the native side to the page; the payload is delivered as data.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual std::expected<void, std::string> emit(std::string_view event, const Json& payload) = 0;
};

// One call of a page command as the host's bridge delivers it.
struct CommandCall {
    std::string window_label;  // the window whose page made the call ("main")
    std::string origin;        // the origin the page was showing when it called
    std::string name;          // the command name
    Json args;                 // the JSON arguments (normally an object)
};

// A command's answer: a JSON value, or a JSON text encoded already. The value
// is ordered JSON because records keep their declared key order on the wire (a
// plain Json converts to it implicitly). The encoded form carries a portal
// answer as its text was written once, within its bound, and a portal body that
// is JSON itself as it came, so a reply of several MB is neither copied into a
// value first nor parsed twice by the page.
class CommandValue {
  public:
    CommandValue() = default;  // null
    template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, CommandValue> &&
             std::constructible_from<OrderedJson, T>) CommandValue(T&& value)
        : value_(std::forward<T>(value)) {}

    // `json_text` must be one complete JSON text (is_json_text); it is sent unchanged.
    static CommandValue encoded(std::string json_text) {
        CommandValue v;
        v.encoded_ = std::move(json_text);
        return v;
    }

    // The JSON text the page receives.
    std::string text() const { return encoded_ ? *encoded_ : to_json_text(value_); }
    // The value, an encoded text parsed.
    OrderedJson value() const { return encoded_ ? OrderedJson::parse(*encoded_) : value_; }

    friend bool operator==(const CommandValue& a, const OrderedJson& b) { return a.value() == b; }

  private:
    OrderedJson value_;
    std::optional<std::string> encoded_;
};

using CommandResult = std::expected<CommandValue, std::string>;

// Resolves (a JSON value) or rejects (an error text) the page's Promise. Called
// exactly once, from any thread; the host marshals it to its event loop.
using CommandReply = std::function<void(CommandResult)>;

// The command dispatcher as the host sees it.
class CommandHandler {
  public:
    virtual ~CommandHandler() = default;
    virtual void invoke(const CommandCall& call, CommandReply reply) = 0;
};

}  // namespace orvexia
