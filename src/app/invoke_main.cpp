// orvexia-invoke [OPTIONS] NAME ['JSON-ARGS']: runs one page command through the
// real dispatcher and command table, with the Linux stand-ins and a fresh shared
// state, as the main window's page would, in a process started as the agent's
// is. Test tooling; never installed.
//
//   --save-dialog-path PATH  counts PATH as chosen in the save dialog (repeatable)
//   --update-endpoint URL    asks URL for updates instead of the configured endpoint
#include <future>
#include <iostream>

#include "app/entry.h"
#include "app/stored_secrets.h"
#include "app/wiring.h"
#include "config/app_config.h"
#include "core/panic.h"
#include "core/standard_error.h"

using namespace orvexia;

int main(int argc, char** argv) {
    // Started as the agent's process entry starts, so that a command logs here
    // what the window's would: standard error written as a log, panics to the
    // panic and audit logs, the secrets stored on disk registered first.
    redact_standard_error();
    install_terminate_reporter();
    static AgentSeams& seams = *new AgentSeams;
    install_panic_hook(seams.panic_log, seams.audit);
    register_stored_secrets(seams.folders, seams.process.protector, *seams.program_files);
    // No application runs here: the configuration is the built one.
    UpdaterSettings updater = updater_settings(generated_context(embedded_asset_table()).config);
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--save-dialog-path" || arg == "--update-endpoint") && i + 1 < argc) {
            if (arg == "--save-dialog-path") {
                seams.save_dialog_paths.remember(argv[++i]);
            } else {
                updater.endpoints = {argv[++i]};
            }
            continue;
        }
        positional.push_back(arg);
    }
    if (positional.empty() || positional.size() > 2) {
        std::cerr << "usage: orvexia-invoke [--save-dialog-path PATH] [--update-endpoint URL] NAME "
                     "['JSON-ARGS']"
                  << std::endl;
        return 2;
    }
    Json args = positional.size() == 2
                    ? Json::parse(positional[1], nullptr, /*allow_exceptions=*/false)
                    : Json::object();
    if (args.is_discarded()) {
        std::cerr << "orvexia-invoke: JSON-ARGS is not JSON" << std::endl;
        return 2;
    }
    (void)seams.audit.init();
    auto state = new_runtime_ui_state(seams.clock);
    auto dispatcher =
        make_agent_dispatcher(seams, state, nullptr, nullptr, [updater] { return updater; });

    std::promise<CommandResult> answer;
    dispatcher->invoke(
        CommandCall{"main", std::string(k_app_origin), positional[0], std::move(args)},
        [&answer](auto result) { answer.set_value(std::move(result)); });
    const auto result = answer.get_future().get();
    if (!result) {
        std::cerr << result.error() << std::endl;
        std::_Exit(1);
    }
    std::cout << result->text() << std::endl;
    std::_Exit(0);  // workers and tasks are never joined
}
