#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "core/json.h"
#include "core/task_runtime.h"
#include "desktop/semver.h"
#include "platform/clock.h"
#include "shell/host_ports.h"

namespace orvexia {

// The application's own update check. It only asks: nothing is downloaded or
// installed. The endpoint (one per target and architecture) answers with a
// manifest of this form, only "version" being required:
//
//   {"version": "1.2.0", "notes": "What changed", "pub_date": "2026-03-01T12:00:00Z"}
//
// "notes" and "pub_date" may be absent or null; other keys are ignored.

// An available update, as the page receives it (keys in ascending order).
struct UpdateInfo {
    std::optional<std::string> body;  // the release notes, as plain text
    std::optional<std::string> date;  // "2026-03-01 12:00:00.0 +00:00:00"
    std::string version;
};
OrderedJson to_ordered_json(const UpdateInfo& info);

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // with {{target}} and {{arch}} in them
    std::string current_version;         // the running version
    std::string target;                  // "linux" for this stand-in, "windows" there
    std::string arch;                    // "x86_64", "aarch64", ...
};

// The configuration's updater settings for the target and architecture this
// program was built for.
UpdaterSettings updater_settings(const AppConfig& config);

// Fetches the manifest at an https URL: its body; none when the endpoint
// answered 204 No Content, its way of saying that nothing newer is released; or
// the error text.
using ManifestFetch =
    std::function<std::expected<std::optional<std::string>, std::string>(const std::string& url)>;

class Updater {
  public:
    // Refuses settings it cannot use: no endpoint, an endpoint that is not https,
    // a running version that is not a semantic version.
    static std::expected<Updater, std::string> obtain(const UpdaterSettings& settings);

    // Asks the endpoints in order until one answers; an update only when its
    // manifest's version ranks above the running one (an answer without a
    // manifest is no update).
    std::expected<std::optional<UpdateInfo>, std::string> check(const ManifestFetch& fetch) const;

    const std::vector<std::string>& urls() const { return urls_; }

  private:
    Updater(std::vector<std::string> urls, SemVer current)
        : urls_(std::move(urls)), current_(std::move(current)) {}
    std::vector<std::string> urls_;
    SemVer current_;
};

// The manifest against the running version: none when it is not newer.
std::expected<std::optional<UpdateInfo>, std::string> read_update_manifest(std::string_view body,
                                                                           const SemVer& current);

// An RFC 3339 date-time ("2026-03-01T07:00:00.50+02:00") as the three-part text
// of date, time of day and offset in their plain display form, the form of the
// audit log's time: "2026-03-01 7:00:00.5 +02:00:00" (the hour unpadded, the
// fraction to the nanosecond without trailing zeros but at least ".0", the offset
// with its seconds); none when it is not one.
std::optional<std::string> update_date_text(std::string_view rfc3339);

// The page command's body: the update, none, or the updater's error text.
std::expected<std::optional<UpdateInfo>, std::string> check_for_app_update(
    const UpdaterSettings& settings, const ManifestFetch& fetch);

struct StartupUpdateSeams {
    TaskRuntime& runtime;  // the request runs on its blocking pool
    Scheduler& waits;      // the start-up delay (the runtime's timers, or a test's clock)
    UpdaterSettings settings;
    ManifestFetch fetch;
    EventSink& events;
    std::ostream& err;
};

// The start-up check, a task on the runtime: waits `delay`, then asks once and
// tells the page "update-available" when there is an update. Failures go to
// standard error only; nothing is retried.
Task<void> startup_update_check(StartupUpdateSeams seams, std::chrono::seconds delay);

}  // namespace orvexia
