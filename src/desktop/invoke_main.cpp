// orvexia-invoke NAME 'JSON-ARGS': runs one page command through the real
// dispatcher and command table, with the Linux stand-ins and a fresh shared
// state, as the main window's page would. Test tooling; never installed.
#include <future>
#include <iostream>

#include "config/app_config.h"
#include "desktop/agent_commands.h"

using namespace orvexia;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: orvexia-invoke NAME ['JSON-ARGS']" << std::endl;
        return 2;
    }
    Json args =
        argc == 3 ? Json::parse(argv[2], nullptr, /*allow_exceptions=*/false) : Json::object();
    if (args.is_discarded()) {
        std::cerr << "orvexia-invoke: JSON-ARGS is not JSON" << std::endl;
        return 2;
    }
    static AgentSeams seams;
    (void)seams.audit.init();
    auto state = new_runtime_ui_state(seams.clock);
    auto dispatcher = make_agent_dispatcher(seams, state, nullptr, nullptr);

    std::promise<std::expected<OrderedJson, std::string>> answer;
    dispatcher->invoke(CommandCall{"main", std::string(k_app_origin), argv[1], std::move(args)},
                       [&answer](auto result) { answer.set_value(std::move(result)); });
    const auto result = answer.get_future().get();
    if (!result) {
        std::cerr << result.error() << std::endl;
        std::_Exit(1);
    }
    std::cout << to_json_text(*result) << std::endl;
    std::_Exit(0);  // workers and tasks are never joined
}
