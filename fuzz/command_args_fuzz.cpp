// A message from the page as the bridge receives it, read by the bridge and
// then by the dispatcher against commands of every argument kind (the keys and
// kinds of real commands; the bodies only read what they declared). Every call
// is answered exactly once, and a body runs only with arguments of its kinds.
#include <optional>
#include <string_view>
#include <variant>

#include "core/json.h"
#include "desktop/command_dispatcher.h"
#include "fuzz/fuzz_input.h"
#include "shell/page_bridge.h"

using namespace orvexia;

namespace {

constexpr const char* k_origin = "orvexia://localhost";

// Reads each declared argument through the accessor for its kind, so a value the dispatcher let
// through under the wrong kind would surface here. It has no failure path of its own: an error
// answer to a known command therefore comes from before the body ran.
CommandResult echo(const std::vector<ArgDef>& declared, const CommandArgs& args) {
    OrderedJson record = OrderedJson::object();
    for (const ArgDef& arg : declared) {
        switch (arg.kind) {
            case ArgKind::text:
                record[arg.key] = args.text(arg.key);
                break;
            case ArgKind::optional_text:
                // An optional argument that holds no value leaves its key out of the record
                // instead of writing a null.
                if (auto v = args.optional_text(arg.key))
                    record[arg.key] = *v;
                break;
            case ArgKind::boolean:
                record[arg.key] = args.boolean(arg.key);
                break;
            case ArgKind::optional_boolean:
                if (auto v = args.optional_boolean(arg.key))
                    record[arg.key] = *v;
                break;
            case ArgKind::port:
                record[arg.key] = args.port(arg.key);
                break;
            case ArgKind::optional_port:
                if (auto v = args.optional_port(arg.key))
                    record[arg.key] = *v;
                break;
            // The state and app kinds used in the table land here: they are declared, but the body
            // does not read them.
            default:
                break;
        }
    }
    return record;
}

std::vector<CommandEntry> table() {
    // The key "state" is of kind state in sync_agent but a boolean in isolate_network, so a kind
    // has to be looked up per command, not per key.
    const std::vector<std::pair<std::string, std::vector<ArgDef>>> specs = {
        {"sync_agent",
         {{"state", ArgKind::state},
          {"url", ArgKind::text},
          {"deviceId", ArgKind::text},
          {"localIp", ArgKind::optional_text}}},
        {"apply_wazuh_manager_config",
         {{"host", ArgKind::text},
          {"port", ArgKind::port},
          {"authdPort", ArgKind::optional_port},
          {"wazuhAgentName", ArgKind::optional_text},
          {"enrollmentPassword", ArgKind::optional_text}}},
        {"set_autostart_enabled",
         {{"app", ArgKind::app},
          {"enabled", ArgKind::boolean},
          {"startInTrayOnLogin", ArgKind::optional_boolean}}},
        {"isolate_network", {{"uiState", ArgKind::state}, {"state", ArgKind::boolean}}},
        {"get_boot_safe_mode", {}},
    };
    std::vector<CommandEntry> entries;
    for (const auto& [name, declared] : specs) {
        // The lambda keeps its own copy of the declared list, because specs is gone once this
        // function returns.
        entries.push_back(
            CommandEntry{name, declared, Route::inline_call,
                         [declared](const CommandArgs& args) { return echo(declared, args); }});
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and reused for later ones. The runtime comes first because the
    // dispatcher is constructed with it, and statics are destroyed in reverse order.
    static TaskRuntime runtime(1, 1);
    static CommandDispatcher dispatcher(table(), runtime, k_origin);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto message = shell::parse_bridge_message(text);
    if (message) {
        if (auto* call = std::get_if<shell::InvokeMessage>(&*message)) {
            int answers = 0;
            std::optional<CommandResult> answer;
            // The callback writes to locals of this block, so it must run before they go out of
            // scope. The command name is copied, not moved, because the lookup below needs it
            // again.
            dispatcher.invoke(CommandCall{"main", k_origin, call->command, std::move(call->args)},
                              [&](CommandResult result) {
                                  ++answers;
                                  answer = std::move(result);
                              });
            // Checked before the answer is dereferenced: zero calls would leave the optional
            // empty.
            FUZZ_CHECK(answers == 1);
            if (*answer)
                (void)(*answer)->text();
            else if (dispatcher.find(call->command) != nullptr)
                FUZZ_CHECK(answer->error().starts_with("invalid args "));
        }
    }

    // The same text as a bare argument payload, for each kind of command.
    if (auto payload = parse_outside_json(text)) {
        // One payload is tried against every entry, without needing a valid bridge message around
        // it. Bodies are not run here; only the wording of a refusal is checked.
        for (const CommandEntry& entry : dispatcher.table()) {
            auto args = read_command_args(entry, *payload);
            if (!args)
                FUZZ_CHECK(args.error().starts_with("invalid args "));
        }
    }
    return 0;
}
