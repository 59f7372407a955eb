#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/app_builder.h"

namespace orvexia::shell {

struct GtkHostOptions {
    std::vector<std::string> args;  // the process's arguments, program path first
    std::filesystem::path single_instance_dir;
    // How long a held single-instance lock is waited for before the launch is
    // handed over to its holder.
    std::chrono::milliseconds single_instance_release_wait{0};
    // Where the web view keeps local storage; none for a session that forgets.
    std::optional<std::filesystem::path> web_data_dir;
    // Ends a second launch once it has handed over.
    std::function<void(int)> end_process = [](int code) { std::exit(code); };
    std::ostream* err = nullptr;  // standard error when null
};

// The desktop host on GTK 3 and WebKitGTK: one frameless window "main" showing
// the embedded page from the application's own origin, the command bridge,
// events to the page, the tray and the other facilities.
std::unique_ptr<AppBuilder> make_gtk_app_builder(GtkHostOptions options);

// The argument that lets WebKitWebDriver drive the window; honoured only by
// builds made with the test tooling.
inline constexpr const char* k_arg_automation = "--automation";
// With --automation, in the same builds only: `--automation-save-path PATH`
// makes the save dialog answer PATH without showing ("" answers as a cancel).
inline constexpr const char* k_arg_automation_save_path = "--automation-save-path";

}  // namespace orvexia::shell
