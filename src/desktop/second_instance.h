#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/elevation_relay.h"
#include "shell/host_ports.h"

namespace orvexia {

// Runs a piece of work elsewhere: away from the event loop, or back on it.
using WorkRunner = std::function<void(std::function<void()> work)>;

// The elevation relay of the hand-over, one attempt at a time. An attempt runs
// away from the event loop: on Windows it is a consent prompt that stays up
// until the user answers it. Launches that come in meanwhile are answered by
// that attempt (it brings the window to the front when it fails) instead of
// each raising a prompt of its own.
class ElevationRelayAttempts {
  public:
    explicit ElevationRelayAttempts(WorkRunner off_loop);
    // Starts an attempt unless one is in flight (then false). `on_loop` takes
    // the outcome back to the event loop, where `done` runs with it; `done`
    // must not start another attempt. After a started copy no further attempt
    // is made: this process is ending.
    bool start(ElevationRelay& relay, WorkRunner on_loop,
               std::function<void(std::expected<void, std::string>)> done);
    // Once the event loop has ended, outcomes are dropped.
    void close();

  private:
    struct Shared {
        std::mutex mutex;
        bool in_flight = false;
        bool closed = false;
    };
    WorkRunner off_loop_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// What a hand-over works with. The references are to objects that live as
// long as the event loop.
struct SecondInstanceContext {
    MainWindow* main_window;  // null when the window "main" does not exist
    EventSink& events;
    ElevationRelay& elevation;
    std::function<void(int)> exit_process;
    std::ostream& err;
    ElevationRelayAttempts& relay_attempts;  // the process's one
    WorkRunner run_on_loop;                  // queues work to the event loop
};

// Runs in the running instance when the program is launched again. Outside
// boot-safe mode it first tries the elevation relay, away from the event loop
// (a started relay ends this process with 0; a launch while an attempt is in
// flight is answered by that attempt); then, back on the loop, it brings the
// main window to the front and tells the page "main-window-shown". The second
// launch's arguments and folder are not used.
void on_second_instance(SecondInstanceContext& ctx, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd);

}  // namespace orvexia
