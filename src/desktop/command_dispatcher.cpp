/*
 * Takes a call by name, checks which window and origin sent it and how deeply its arguments nest,
 * then runs the command on the calling thread or on the task runtime. The arguments are read by
 * the command's own declarations into a CommandArgs before the body starts, and the body gets them
 * back through typed accessors. A failed check, a bad argument or a panicking body reaches the
 * page as an error text. Started tasks keep references into the dispatcher's table, so the
 * dispatcher must outlive them. The window close rule at the end stands apart from this path.
 */
#include "desktop/command_dispatcher.h"

#include <fmt/format.h>

#include <cmath>

#include "core/panic.h"

namespace orvexia {
namespace {

// Gives the wording for type errors. Scalars are shown with their value, and dump keeps the quotes
// of a string: "yes" becomes `string "yes"`, 5 becomes "integer `5`". Containers are named without
// their content.
std::string json_type_description(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return fmt::format("string {}", v.dump());
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.dump());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", v.dump());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "null";
    }
}

// Context arguments are skipped wherever this is false, so a page that sends a key called `state`
// neither fails nor has any effect.
bool is_page_supplied(ArgKind kind) {
    return kind != ArgKind::app && kind != ArgKind::state;
}

// For these kinds a missing key and an explicit null mean the same: the argument is stored as an
// empty value instead of failing the call.
bool is_optional(ArgKind kind) {
    return kind == ArgKind::optional_text || kind == ArgKind::optional_boolean ||
           kind == ArgKind::optional_port;
}

// Converts one present, non-null JSON value to its kind.
std::expected<CommandArgs::Value, std::string> convert(const Json& v, ArgKind kind) {
    switch (kind) {
        case ArgKind::text:
        case ArgKind::optional_text:
            if (v.is_string())
                return v.get<std::string>();
            return std::unexpected(
                fmt::format("invalid type: {}, expected a string", json_type_description(v)));
        case ArgKind::boolean:
        case ArgKind::optional_boolean:
            if (v.is_boolean())
                return v.get<bool>();
            return std::unexpected(
                fmt::format("invalid type: {}, expected a boolean", json_type_description(v)));
        case ArgKind::port:
        case ArgKind::optional_port:
            // A float is refused as a type even when it is whole: 80.0 gives "invalid type:
            // floating point `80.0`, expected u16".
            if (v.is_number_integer()) {  // signed or unsigned
                // Signed and unsigned values are each compared in their own type, so nothing wraps
                // before the range is known. 65535 passes, while 65536 and -1 are refused as
                // invalid values.
                if (v.is_number_unsigned()
                        ? v.get<std::uint64_t>() <= 65535
                        : (v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 65535)) {
                    // The range check above makes this narrowing lossless.
                    return static_cast<std::uint16_t>(v.get<std::int64_t>());
                }
                return std::unexpected(
                    fmt::format("invalid value: integer `{}`, expected u16", v.dump()));
            }
            return std::unexpected(
                fmt::format("invalid type: {}, expected u16", json_type_description(v)));
        default:
            // Only the context kinds get here, and read_command_args skips those before it
            // converts anything.
            return CommandArgs::Value{};
    }
}

// Arguments nested beyond the bound are refused before anything copies or reads
// them, named like every other argument failure by the first page-supplied key.
std::expected<void, std::string> check_payload_depth(const CommandEntry& entry,
                                                     const Json& payload) {
    if (json_depth_within(payload))
        return {};
    // The key named is the first one the page could have supplied, not necessarily the one that
    // nests too deeply: a deep value under an undeclared key is still reported under the first
    // declared one.
    for (const auto& arg : entry.args) {
        if (is_page_supplied(arg.kind)) {
            return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", arg.key,
                                               entry.name, k_json_too_deep_text));
        }
    }
    // Reached when the command declares no page-supplied argument, so there is no key to name.
    return std::unexpected(
        fmt::format("invalid args for command `{}`: {}", entry.name, k_json_too_deep_text));
}

}  // namespace

// An optional argument that was left out is still in the map, as an empty value. A key that is not
// found therefore means that the body asked for an undeclared or a context argument, which is a
// programming error and not bad input.
const CommandArgs::Value& CommandArgs::at(const std::string& key) const {
    const auto it = values_.find(key);
    expect(it != values_.end(), "command body read an argument it did not declare");
    return it->second;
}

// Throws std::bad_variant_access when the stored value is not a string, so use it only for
// arguments declared as `text`; an absent optional one would throw here.
const std::string& CommandArgs::text(const std::string& key) const {
    return std::get<std::string>(at(key));
}

// Gives nullopt for a value of another type as well as for an absent one, so a mismatch with the
// declared kind stays silent here.
std::optional<std::string> CommandArgs::optional_text(const std::string& key) const {
    const auto& v = at(key);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    return std::nullopt;
}

bool CommandArgs::boolean(const std::string& key) const {
    return std::get<bool>(at(key));
}

std::optional<bool> CommandArgs::optional_boolean(const std::string& key) const {
    const auto& v = at(key);
    if (const auto* b = std::get_if<bool>(&v))
        return *b;
    return std::nullopt;
}

std::uint16_t CommandArgs::port(const std::string& key) const {
    return std::get<std::uint16_t>(at(key));
}

std::optional<std::uint16_t> CommandArgs::optional_port(const std::string& key) const {
    const auto& v = at(key);
    if (const auto* p = std::get_if<std::uint16_t>(&v))
        return *p;
    return std::nullopt;
}

std::expected<CommandArgs, std::string> read_command_args(const CommandEntry& entry,
                                                          const Json& payload) {
    if (auto depth = check_payload_depth(entry, payload); !depth)
        return std::unexpected(depth.error());
    CommandArgs args;
    for (const auto& arg : entry.args) {
        if (!is_page_supplied(arg.kind))
            continue;
        const auto fail = [&](const std::string& why) {
            return std::unexpected(
                fmt::format("invalid args `{}` for command `{}`: {}", arg.key, entry.name, why));
        };
        // Checked inside the loop, so a command without page-supplied arguments accepts any
        // payload within the depth bound. A null payload is treated like an object with no keys.
        if (!payload.is_object() && !payload.is_null()) {
            return fail(fmt::format("command {} expected an object of arguments but got {}",
                                    entry.name, json_type_description(payload)));
        }
        // For a null payload the iterator is only a placeholder; the condition below tests
        // is_object first and never looks at it.
        const auto it = payload.is_object() ? payload.find(arg.key) : payload.end();
        if (!payload.is_object() || it == payload.end() || it->is_null()) {
            if (is_optional(arg.kind)) {
                // Stored rather than skipped, because the accessors treat a key missing from the
                // map as an error in the body.
                args.set(arg.key, std::monostate{});
                continue;
            }
            return fail(fmt::format("command {} missing required key {}", entry.name, arg.key));
        }
        auto value = convert(*it, arg.kind);
        if (!value)
            return fail(value.error());
        args.set(arg.key, std::move(*value));
    }
    return args;
}

CommandDispatcher::CommandDispatcher(std::vector<CommandEntry> table, TaskRuntime& runtime,
                                     std::string app_origin)
    : table_(std::move(table)), runtime_(runtime), app_origin_(std::move(app_origin)) {
    // The index holds positions in `table_`, which does not change after construction, so the
    // pointers that find gives out stay valid for the dispatcher's lifetime.
    for (std::size_t i = 0; i < table_.size(); ++i) {
        // emplace leaves an existing entry alone and returns false, which is how a second command
        // of the same name shows up.
        const bool unique = index_.emplace(table_[i].name, i).second;
        expect(unique, "command table names a command twice");
    }
}

// Names match exactly, including case. The index compares with std::less<>, so the view is looked
// up without building a string.
const CommandEntry* CommandDispatcher::find(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &table_[it->second];
}

// Does everything on the calling thread, so the reply has been called by the time this returns.
void CommandDispatcher::run(const CommandEntry& entry, const Json& payload,
                            const CommandReply& reply) {
    auto args = read_command_args(entry, payload);
    if (!args) {
        reply(std::unexpected(args.error()));
        return;
    }
    // A placeholder that is replaced on both outcomes below, by the body's result or by the
    // failure text.
    CommandResult result = std::unexpected(std::string());
    if (!run_guarded([&] { result = entry.body(*args); })) {
        // The body's thread lives on; the page gets an answer instead of a hang.
        result = std::unexpected(fmt::format("command {} failed unexpectedly", entry.name));
    }
    reply(std::move(result));
}

// What a task body reads before it gives its coroutine back (the stored
// credentials of a signed request) is read before a later call can change it.
void CommandDispatcher::start_task(const CommandEntry& entry, const Json& payload,
                                   CommandReply reply) {
    auto args = read_command_args(entry, payload);
    if (!args) {
        reply(std::unexpected(args.error()));
        return;
    }
    // Optional because the task can only be created inside the guarded call, yet has to outlive
    // it.
    std::optional<Task<CommandResult>> task;
    // This guards only what the body does before it returns its coroutine. An exception thrown
    // while the coroutine itself runs arrives at the co_await in finish_task.
    if (!run_guarded([&] { task.emplace(entry.task(std::move(*args))); })) {
        reply(std::unexpected(fmt::format("command {} failed unexpectedly", entry.name)));
        return;
    }
    runtime_.spawn(finish_task(entry, std::move(*task), std::move(reply)));
}

// Owns the task and the reply, but refers to the entry in the dispatcher's table, which must still
// exist when the task ends.
Task<void> CommandDispatcher::finish_task(const CommandEntry& entry, Task<CommandResult> task,
                                          CommandReply reply) {
    CommandResult result = std::unexpected(std::string());
    // The flag lets the reply be sent after the try block. An exception from the reply itself is
    // then not taken for a failure of the body and answered a second time.
    bool panicked = false;
    try {
        result = co_await std::move(task);
    } catch (...) {
        report_panic(panic_info_from_current_exception(std::source_location::current()));
        panicked = true;
    }
    // The runtime lives on; the page gets an answer instead of a hang.
    if (panicked)
        result = std::unexpected(fmt::format("command {} failed unexpectedly", entry.name));
    reply(std::move(result));
}

// The payload is taken by value because the coroutine can outlive the call that invoke was given;
// the entry and the runtime are references and must outlive it.
Task<void> CommandDispatcher::run_task(const CommandEntry& entry, Json payload, CommandReply reply,
                                       TaskRuntime& runtime) {
    auto args = read_command_args(entry, payload);
    if (!args) {
        reply(std::unexpected(args.error()));
        co_return;
    }
    CommandResult result = std::unexpected(std::string());
    bool panicked = false;
    try {
        // Captures by reference are enough: `args` lives in this coroutine's frame, which stays
        // suspended until the offloaded job is done.
        auto body = [&entry, &args] { return entry.body(*args); };
        result = co_await runtime.offload(body);
    } catch (...) {
        report_panic(panic_info_from_current_exception(std::source_location::current()));
        panicked = true;
    }
    // The runtime lives on; the page gets an answer instead of a hang.
    if (panicked)
        result = std::unexpected(fmt::format("command {} failed unexpectedly", entry.name));
    reply(std::move(result));
}

void CommandDispatcher::invoke(const CommandCall& call, CommandReply reply) {
    const CommandEntry* entry = find(call.name);
    if (entry == nullptr) {
        reply(std::unexpected(fmt::format("Command {} not found", call.name)));
        return;
    }
    // Both must match exactly; the right origin in another window is refused, and so is another
    // origin in the main window.
    if (call.window_label != "main" || call.origin != app_origin_) {
        reply(std::unexpected(fmt::format(
            "Command {} refused: only the main window's own page may call commands", call.name)));
        return;
    }
    // Has to come before run_task, whose by-value payload is a copy, and copying recurses once per
    // nesting level. The later check in read_command_args covers callers that do not come through
    // here.
    if (auto depth = check_payload_depth(*entry, call.args); !depth) {
        reply(std::unexpected(depth.error()));
        return;
    }
    // A coroutine body takes precedence if an entry has both. It is started on this thread,
    // whereas a plain body goes to the blocking pool.
    if (entry->route == Route::task) {
        if (entry->task)
            start_task(*entry, call.args, std::move(reply));
        else
            runtime_.spawn(run_task(*entry, call.args, std::move(reply), runtime_));
        return;
    }
    run(*entry, call.args, reply);
}

bool on_main_window_event(RuntimeUiState& state, std::string_view window_label,
                          WindowEventKind event, MainWindow* window) {
    if (event != WindowEventKind::close_requested || window_label != "main")
        return false;
    if (!state.minimize_to_tray.load(std::memory_order_relaxed))
        return false;
    // Stays false when the slot cannot be locked, so an unreadable slot counts as no icon and the
    // window is minimised rather than hidden out of reach.
    bool tray_icon = false;
    if (auto slot = state.tray.lock())
        tray_icon = **slot != nullptr;
    // The outcome of hiding or minimising is ignored, and a null window is only skipped: the close
    // is prevented in these cases too.
    if (window != nullptr)
        (void)(tray_icon ? window->hide() : window->minimize());
    return true;
}

}  // namespace orvexia
