/*
 * Loads the desktop host from a shared module and obtains its AppBuilder through one exported C
 * function. ModuleAppBuilder stands in for that builder beforehand: each registration is stored as
 * a closure, and build() loads the module, replays the closures in call order on the real builder
 * and passes the context on.
 */
#include <dlfcn.h>

#include "shell/host_module.h"

namespace orvexia::shell {

std::expected<std::unique_ptr<AppBuilder>, std::string> load_gtk_app_builder(
    const std::filesystem::path& module_path, GtkHostOptions options) {
    // Kept loaded for the life of the process: the loop, its threads and the
    // tray live in it until the process ends.
    void* module = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the module's function symbols during the load, so a missing library or
    // symbol shows up here as an error text and not later in the middle of a call.
    if (module == nullptr) {
        const char* error = dlerror();
        return std::unexpected("desktop host not loaded: " +
                               std::string(error ? error : "unknown error"));
    }
    // The lookup is by plain name, which works because the entry point is declared extern "C".
    auto make = reinterpret_cast<MakeAppBuilderFn>(dlsym(module, k_host_module_entry));
    if (make == nullptr) {
        return std::unexpected("desktop host not loaded: " + module_path.string() + " has no " +
                               k_host_module_entry);
    }
    // The entry point copies the options, so a pointer to this local parameter is enough. It
    // releases ownership of the builder, which the unique_ptr takes up here.
    return std::unique_ptr<AppBuilder>(make(&options));
}

namespace {

class ModuleAppBuilder final : public AppBuilder {
  public:
    ModuleAppBuilder(std::filesystem::path path, GtkHostOptions options)
        : path_(std::move(path)), options_(std::move(options)) {}

    void single_instance(SecondInstanceHandler h) override {
        add([h](AppBuilder& b) { b.single_instance(h); });
    }
    void manage(RuntimeUiStateHandle state) override {
        add([state](AppBuilder& b) { b.manage(state); });
    }
    void url_opener() override {
        add([](AppBuilder& b) { b.url_opener(); });
    }
    void os_info() override {
        add([](AppBuilder& b) { b.os_info(); });
    }
    void dialogs() override {
        add([](AppBuilder& b) { b.dialogs(); });
    }
    void file_system() override {
        add([](AppBuilder& b) { b.file_system(); });
    }
    void notifications() override {
        add([](AppBuilder& b) { b.notifications(); });
    }
    void updater() override {
        add([](AppBuilder& b) { b.updater(); });
    }
    void autostart(std::vector<std::string> args) override {
        add([args](AppBuilder& b) { b.autostart(args); });
    }
    void setup(SetupHandler h) override {
        add([h](AppBuilder& b) { b.setup(h); });
    }
    void window_events(WindowEventHandler h) override {
        add([h](AppBuilder& b) { b.window_events(h); });
    }
    // The handler is captured by reference, unlike the other arguments, so it must still exist
    // when build() replays the call.
    void commands(CommandHandler& h) override {
        add([&h](AppBuilder& b) { b.commands(h); });
    }

    // A failed load returns before any replay and leaves inner_ empty. The registrations are not
    // used up: another call would load again and replay the same list on a new builder.
    std::expected<std::unique_ptr<App>, std::string> build(AppContext context) override {
        auto loaded = load_gtk_app_builder(path_, options_);
        if (!loaded)
            return std::unexpected(loaded.error());
        // Kept as a member, so the module's builder lives on after build() returns.
        inner_ = std::move(*loaded);
        for (auto& replay : registrations_)
            replay(*inner_);
        return inner_->build(std::move(context));
    }

  private:
    void add(std::function<void(AppBuilder&)> replay) {
        registrations_.push_back(std::move(replay));
    }

    std::filesystem::path path_;
    GtkHostOptions options_;
    std::vector<std::function<void(AppBuilder&)>> registrations_;  // in order
    std::unique_ptr<AppBuilder> inner_;
};

}  // namespace

std::unique_ptr<AppBuilder> make_module_app_builder(std::filesystem::path module_path,
                                                    GtkHostOptions options) {
    return std::make_unique<ModuleAppBuilder>(std::move(module_path), std::move(options));
}

}  // namespace orvexia::shell
