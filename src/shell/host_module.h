#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/gtk_host.h"

namespace orvexia::shell {

// The GTK host is a module of its own, loaded only when the window is wanted:
// the windowless modes of the same executable never map GTK or WebKit.
inline constexpr const char* k_host_module_name = "orvexia-desktop-host.so";
inline constexpr const char* k_host_module_entry = "orvexia_make_gtk_app_builder";

// What the module exports under k_host_module_entry.
using MakeAppBuilderFn = AppBuilder* (*)(const GtkHostOptions* options);

// Loads the module and makes the GTK builder.
std::expected<std::unique_ptr<AppBuilder>, std::string> load_gtk_app_builder(
    const std::filesystem::path& module_path, GtkHostOptions options);

// A builder that takes the registrations now and loads the module only in
// build(), so a missing module is a failed build like any other.
std::unique_ptr<AppBuilder> make_module_app_builder(std::filesystem::path module_path,
                                                    GtkHostOptions options);

}  // namespace orvexia::shell
