/*
 * Lets a test play the desktop host in one process without an event loop. The builder stores
 * handlers in a registration record, and the application it builds reads them from there: run()
 * calls them in a fixed sequence, and the test's steps fire window events and second launches in
 * between. The facility fakes keep what they were given in public containers, which a test fills
 * beforehand or inspects afterwards. The builder owns the record and shares the application, so it
 * must stay alive during the run and any later inspection.
 */
#pragma once

// Test doubles of the desktop host, for code that uses its facilities without a
// display: a builder that records what is registered, an application whose
// events a test fires, and recording fakes of each facility.

#include <deque>
#include <map>
#include <mutex>

#include "shell/app_builder.h"

namespace orvexia::shell::testing {

class FakeMainWindow final : public MainWindow {
  public:
    std::vector<std::string> calls;
    // While set, operations still enter `calls` and then return an error, so a test can see that a
    // failing call was attempted.
    bool fail = false;
    std::expected<void, std::string> show() override { return record("show"); }
    std::expected<void, std::string> hide() override { return record("hide"); }
    std::expected<void, std::string> minimize() override { return record("minimize"); }
    std::expected<void, std::string> unminimize() override { return record("unminimize"); }
    std::expected<void, std::string> set_always_on_top(bool on) override {
        return record(on ? "always_on_top(true)" : "always_on_top(false)");
    }
    std::expected<void, std::string> set_focus() override { return record("focus"); }

  private:
    // The common end of the window operations: logs first, then decides the result, so the log
    // keeps the call order whether or not calls fail.
    std::expected<void, std::string> record(std::string call) {
        calls.push_back(std::move(call));
        if (fail)
            return std::unexpected("window operation failed");
        return {};
    }
};

class FakeEventSink final : public EventSink {
  public:
    std::vector<std::pair<std::string, Json>> emitted;
    std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
        emitted.emplace_back(std::string(event), payload);
        return {};
    }
};

// Writes its own creation and destruction into the log, so a test can see when the owner lets the
// icon go. The log is borrowed from the facility that made the icon and must outlive it, because
// the destructor writes to it too.
class FakeTrayIcon final : public TrayIconHandle {
  public:
    explicit FakeTrayIcon(std::vector<std::string>& log) : log_(log) { log_.push_back("created"); }
    ~FakeTrayIcon() override { log_.push_back("released"); }
    std::expected<void, std::string> set_picture(const TrayPicture& p) override {
        log_.push_back("picture " + std::to_string(p.width) + "x" + std::to_string(p.height));
        return {};
    }
    std::expected<void, std::string> set_tooltip(const std::string& text) override {
        log_.push_back("tooltip " + text);
        return {};
    }

  private:
    std::vector<std::string>& log_;
};

// Gives the queued failures one creation each, then makes icons that log to `log`.
class FakeTrayFacility final : public TrayFacility {
  public:
    std::deque<TrayBuildError> failures;
    std::vector<std::string> log;
    std::vector<TrayOptions> created;
    std::expected<std::unique_ptr<TrayIconHandle>, TrayBuildError> create(
        TrayOptions options) override {
        // Recorded before the failure check, so failed attempts count as well: with one failure
        // queued, two calls leave two entries here but one "created" in the log.
        created.push_back(options);
        if (!failures.empty()) {
            TrayBuildError failure = failures.front();
            failures.pop_front();
            return std::unexpected(failure);
        }
        return std::make_unique<FakeTrayIcon>(log);
    }
};

class FakeUrlOpener final : public UrlOpener {
  public:
    std::vector<std::string> opened;
    std::expected<void, std::string> open(std::string_view url) override {
        // Applies the same rule as real openers, so a test sees a refused link as an error and
        // finds nothing in `opened`.
        if (!url_openable(url))
            return std::unexpected("refused to open " + std::string(url));
        opened.emplace_back(url);
        return {};
    }
};

class FakeOsInfo final : public OsInfo {
  public:
    // Filled by position, in the field order of OsInformation: platform, family, version, arch,
    // hostname, locale. A test may overwrite it before the code under test asks.
    OsInformation value{"linux", "unix", "6.1.0", "x86_64", "test-host", "bg-BG"};
    OsInformation info() override { return value; }
};

// Answers with the queued choices, then "cancelled".
class FakeSaveDialog final : public SaveDialog {
  public:
    std::deque<std::filesystem::path> choices;
    std::vector<SaveDialogOptions> asked;
    std::expected<std::optional<std::filesystem::path>, std::string> ask(
        const SaveDialogOptions& options) override {
        asked.push_back(options);
        // Cancelling is a success that holds an empty optional, not an error; callers have to tell
        // the two apart.
        if (choices.empty())
            return std::optional<std::filesystem::path>{};
        auto path = choices.front();
        choices.pop_front();
        return std::optional<std::filesystem::path>(path);
    }
};

class FakeFileWriter final : public FileWriter {
  public:
    std::map<std::filesystem::path, std::string> files;
    std::expected<void, std::string> write(const std::filesystem::path& path,
                                           std::string_view bytes) override {
        // A second write to the same path replaces the first content, as the real writer does. No
        // directory needs to exist.
        files[path] = std::string(bytes);
        return {};
    }
};

class FakeNotifier final : public Notifier {
  public:
    std::vector<std::pair<std::string, std::string>> shown;
    std::expected<void, std::string> notify(std::string_view title,
                                            std::string_view body) override {
        shown.emplace_back(std::string(title), std::string(body));
        return {};
    }
};

// What the builder was given. `order` holds one name per registration call, so a test can compare
// the whole sequence. `commands` is a borrowed pointer: the handler must outlive its use through
// this record.
struct FakeRegistrations {
    std::vector<std::string> order;
    SecondInstanceHandler on_second_instance;
    RuntimeUiStateHandle state;
    SetupHandler setup;
    WindowEventHandler window_events;
    CommandHandler* commands = nullptr;
    std::vector<std::string> autostart_args;
};

// An application whose loop is a script: run() fires ready, calls the setup
// step, then runs each queued step (a test's window events, commands, second
// launches), and ends with the exit event unless a step already asked to exit.
class FakeApp final : public App, public AppHandle {
  public:
    FakeApp(FakeRegistrations& reg, AppContext context) : reg_(reg), context_(std::move(context)) {
        // Points at this object's own members, in the field order of Facilities, so the
        // application must stay at one address: a copy's pointers would still lead to the
        // original.
        facilities_ = {&url_opener, &os_info, &save_dialog, &file_writer, &notifier, &tray};
    }
    std::vector<std::function<void(FakeApp&)>> steps;
    std::vector<RunEvent> run_events;
    std::optional<int> exit_code;
    FakeMainWindow main_window;
    bool main_window_exists = true;
    FakeEventSink event_sink;
    FakeTrayFacility tray;
    FakeUrlOpener url_opener;
    FakeOsInfo os_info;
    FakeSaveDialog save_dialog;
    FakeFileWriter file_writer;
    FakeNotifier notifier;

    int run(RunEventHandler on_run_event) override {
        auto fire = [&](RunEvent e) {
            // Recorded before the handler runs, so the handler already finds the current event in
            // the list.
            run_events.push_back(e);
            on_run_event(*this, e);
        };
        fire(RunEvent::ready);
        if (reg_.setup)
            reg_.setup(*this);
        for (auto& step : steps) {
            // Tested before each step, so an exit asked for during ready, setup or an earlier step
            // skips the remaining ones.
            if (exit_code)
                break;
            step(*this);
        }
        // A script that simply runs out gives ready, exit and code 0; one in which a step calls
        // exit(3) gives ready, exit_requested, exit and code 3.
        if (exit_code)
            fire(RunEvent::exit_requested);
        fire(RunEvent::exit);
        return exit_code.value_or(0);
    }
    // A close request as the window manager sends it; true when the window closed.
    bool request_close(const std::string& label = "main") {
        WindowEvent event{label, WindowEventKind::close_requested};
        // The handler gets the event by reference, and its change to prevent_close is read right
        // after. Without a handler the flag stays false and the window closes.
        if (reg_.window_events)
            reg_.window_events(*this, event);
        if (!event.prevent_close) {
            // Cleared before the destroyed event is sent, so a handler that looks the window up
            // then gets null.
            main_window_exists = false;
            WindowEvent destroyed{label, WindowEventKind::destroyed};
            if (reg_.window_events)
                reg_.window_events(*this, destroyed);
            // Closing the window asks for exit with code 0, but a code set earlier stays, since
            // the first one wins.
            exit(0);
        }
        return !event.prevent_close;
    }
    void second_launch(std::vector<std::string> args, std::filesystem::path cwd) {
        if (reg_.on_second_instance)
            reg_.on_second_instance(*this, args, cwd);
    }

    MainWindow* window(std::string_view label) override {
        return label == "main" && main_window_exists ? &main_window : nullptr;
    }
    EventSink& events() override { return event_sink; }
    Facilities& facilities() override { return facilities_; }
    const AppContext& context() const override { return context_; }
    void exit(int code) override {
        // The first request wins: exit(3) followed by exit(0) leaves 3.
        if (!exit_code)
            exit_code = code;
    }
    // Runs the function at once on the calling thread, so its effects are visible when this
    // returns. Nothing is queued, unlike with a real event loop.
    void run_on_main(std::function<void()> fn) override { fn(); }

  private:
    FakeRegistrations& reg_;
    AppContext context_;
    Facilities facilities_;
};

// Stores each registration and adds its name to the order list. Registering a handler again
// replaces the earlier one, while the order list shows both calls.
class FakeAppBuilder final : public AppBuilder {
  public:
    FakeRegistrations reg;
    std::optional<std::string> build_error;            // set to make build() fail
    std::vector<std::function<void(FakeApp&)>> steps;  // handed to the app it builds
    std::shared_ptr<FakeApp> app;                      // the one built, kept after its run

    void single_instance(SecondInstanceHandler h) override {
        reg.order.push_back("single_instance");
        reg.on_second_instance = std::move(h);
    }
    void manage(RuntimeUiStateHandle state) override {
        reg.order.push_back("managed_state");
        reg.state = std::move(state);
    }
    void url_opener() override { reg.order.push_back("url_opener"); }
    void os_info() override { reg.order.push_back("os_info"); }
    void dialogs() override { reg.order.push_back("dialogs"); }
    void file_system() override { reg.order.push_back("file_system"); }
    void notifications() override { reg.order.push_back("notifications"); }
    void updater() override { reg.order.push_back("updater"); }
    void autostart(std::vector<std::string> args) override {
        reg.order.push_back("autostart");
        reg.autostart_args = std::move(args);
    }
    void setup(SetupHandler h) override {
        reg.order.push_back("setup");
        reg.setup = std::move(h);
    }
    void window_events(WindowEventHandler h) override {
        reg.order.push_back("window_events");
        reg.window_events = std::move(h);
    }
    void commands(CommandHandler& h) override {
        reg.order.push_back("commands");
        reg.commands = &h;
    }
    std::expected<std::unique_ptr<App>, std::string> build(AppContext context) override {
        // Noted before the error check, so a failed build also appears in the order.
        reg.order.push_back("build");
        if (build_error)
            return std::unexpected(*build_error);
        // The application keeps a reference to `reg` rather than a copy, so handlers are looked up
        // in this builder at run time and the builder must outlive the run.
        app = std::make_shared<FakeApp>(reg, std::move(context));
        // Copied here: steps added to the builder after build do not reach this application,
        // though they can still be added to `app->steps`.
        app->steps = steps;
        return std::unique_ptr<App>(std::make_unique<Runner>(app));
    }

  private:
    // The caller owns and may destroy the App it receives. This wrapper gives it one that merely
    // shares the FakeApp, so the test can still read `app` after the caller has dropped its own.
    struct Runner final : App {
        explicit Runner(std::shared_ptr<FakeApp> a) : app(std::move(a)) {}
        int run(RunEventHandler on_run_event) override { return app->run(std::move(on_run_event)); }
        std::shared_ptr<FakeApp> app;
    };
};

}  // namespace orvexia::shell::testing
