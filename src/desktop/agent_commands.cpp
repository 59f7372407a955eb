/*
 * Builds the page's command dispatcher by tying one context to the process's seams and handing the
 * resulting command table to the dispatcher together with the task runtime and the application's
 * origin.
 */
#include "desktop/agent_commands.h"

#include "config/app_config.h"

namespace orvexia {

// The context keeps addresses of members of `seams` as well as `window` and `events`, so these
// must stay valid as long as commands can run.
std::unique_ptr<CommandDispatcher> make_agent_dispatcher(AgentSeams& seams, RuntimeUiStateHandle state,
                                                         MainWindow* window, EventSink* events) {
    // The table's bodies keep a reference to their context: it lives with the process.
    auto* ctx = new CommandContext{
        .state = std::move(state),
        .clock = seams.clock,
        .audit = seams.audit,
        .autostart_registration = seams.autostart_registration,
        .runtime = &seams.runtime,
        .runner = &seams.runner,
        .folders = &seams.folders,
        .env = &seams.env,
        .err = &std::cerr,
        .wazuh_manager_ipv4 = std::nullopt,
        .main_window = window,
        .events = events,
    };
    return std::make_unique<CommandDispatcher>(build_command_table(*ctx), seams.runtime,
                                               std::string(k_app_origin));
}

}  // namespace orvexia
