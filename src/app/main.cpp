#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/headless_run.h"
#include "app/linux_standins.h"
#include "core/panic.h"

using namespace orvexia;

int main(int argc, char** argv) {
    install_terminate_reporter();
    const std::vector<std::string> args(argv, argv + argc);

    const Env& env = process_env();
    LinuxConsole console;
    LinuxElevationRelay elevation(env);
    LinuxAutostartService autostart(process_known_folders());
    EntryServices services{
        .env = env,
        .console = console,
        .panic_log = process_panic_log(),
        .audit_log = process_audit_log(),
        .autostart = autostart,
        .elevation = elevation,
        .run_background_sync =
            [] {
                std::cerr << "[orvexia] background sync is not available in this build" << std::endl;
                return 1;
            },
        .run_app = [] { return run_headless(process_audit_log(), system_clock(), std::cerr); },
        .err = std::cerr,
    };
    try {
        return process_entry(args, services);
    } catch (...) {
        // A panic on the main thread ends the process, as it would any thread.
        report_panic(panic_info_from_current_exception(std::source_location::current()));
        return 101;
    }
}
