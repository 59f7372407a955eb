#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/runtime_state.h"
#include "core/task_runtime.h"
#include "shell/host_ports.h"

namespace orvexia {

// How an argument is read from the page's argument object. `app` and `state`
// are context arguments: never read from the page, whatever it sends under them.
enum class ArgKind {
    text,
    optional_text,
    boolean,
    optional_boolean,
    port,
    optional_port,
    app,
    state
};

// Inline commands run on the calling (event-loop) thread; tasks run on the
// shared runtime.
enum class Route { inline_call, task };

struct ArgDef {
    std::string key;
    ArgKind kind;
};

// The arguments of one call, read and checked against the command's ArgSpecs.
class CommandArgs {
  public:
    using Value = std::variant<std::monostate, std::string, bool, std::uint16_t>;

    const std::string& text(const std::string& key) const;
    std::optional<std::string> optional_text(const std::string& key) const;
    bool boolean(const std::string& key) const;
    std::optional<bool> optional_boolean(const std::string& key) const;
    std::uint16_t port(const std::string& key) const;
    std::optional<std::uint16_t> optional_port(const std::string& key) const;

    void set(const std::string& key, Value value) { values_[key] = std::move(value); }

  private:
    const Value& at(const std::string& key) const;
    std::map<std::string, Value> values_;
};

using CommandBody = std::function<CommandResult(const CommandArgs&)>;
// A task's body as a coroutine on the runtime: it waits on timers and on jobs of
// the blocking pool without holding a worker thread.
using TaskBody = std::function<Task<CommandResult>(CommandArgs)>;

// A command of route task has a `task` body, or a plain `body` that blocks from
// start to end and therefore runs on the runtime's blocking pool as a whole. A
// `task` body is called on the calling thread, in the order of the calls; the
// coroutine it gives back runs on the runtime.
struct CommandEntry {
    std::string name;
    std::vector<ArgDef> args;
    Route route;
    CommandBody body;
    TaskBody task{};
};

// Reads the page-supplied arguments in declared order; the first failure gives
// "invalid args `{key}` for command `{name}`: " and the reason.
std::expected<CommandArgs, std::string> read_command_args(const CommandEntry& entry,
                                                          const Json& payload);

// The one door from the page to the program's own commands.
class CommandDispatcher final : public CommandHandler {
  public:
    // `app_origin` is the origin of the application's own page; calls from any
    // other window or origin are refused.
    CommandDispatcher(std::vector<CommandEntry> table, TaskRuntime& runtime,
                      std::string app_origin);

    // Unknown names are rejected with "Command {name} not found".
    void invoke(const CommandCall& call, CommandReply reply) override;

    const std::vector<CommandEntry>& table() const { return table_; }
    const CommandEntry* find(std::string_view name) const;

  private:
    static void run(const CommandEntry& entry, const Json& payload, const CommandReply& reply);
    void start_task(const CommandEntry& entry, const Json& payload, CommandReply reply);
    static Task<void> finish_task(const CommandEntry& entry, Task<CommandResult> task,
                                  CommandReply reply);
    static Task<void> run_task(const CommandEntry& entry, Json payload, CommandReply reply,
                               TaskRuntime& runtime);

    std::vector<CommandEntry> table_;
    std::map<std::string, std::size_t, std::less<>> index_;
    TaskRuntime& runtime_;
    std::string app_origin_;
};

enum class WindowEventKind { close_requested, other };

// The main-window close rule: a close request on "main" while minimize-to-tray
// is on is prevented; the window is hidden while a tray icon can bring it back,
// and minimised while there is none. Returns true when the close was prevented.
bool on_main_window_event(RuntimeUiState& state, std::string_view window_label,
                          WindowEventKind event, MainWindow* window);

}  // namespace orvexia
