/*
 * Turns the configured endpoints into https manifest URLs, asks them for a release and decides
 * whether it outranks the running version. Updater::obtain settles what can be judged before a
 * request, check walks the URLs with the caller's fetch function, and read_update_manifest turns
 * an answer into an update, no update or an error text. Errors travel as strings in std::expected
 * and "no update" as an empty optional inside a success, so callers test two levels.
 * startup_update_check runs the same steps after a delay and turns the outcome into a page event
 * or a line on its error stream.
 */
#include "desktop/update_check.h"

#include <algorithm>

#include "text/lower.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

// What an error text shows of a value taken from the manifest.
std::string shown(std::string_view value) {
    // The limit applies before quoting, so quotes and escapes come on top of it. The dots stand
    // outside the quotes and cannot be taken for part of the value.
    constexpr std::size_t k_max = 64;
    const std::string_view prefix = utf8_prefix(value, k_max);
    return debug_quote(prefix) + (prefix.size() < value.size() ? "..." : "");
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. `from` must not be empty: it would match at every position and the loop would
// not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size() ||
        !equals_ignore_ascii_case(url.substr(0, scheme.size()), scheme))
        return false;
    const char host_start = url[scheme.size()];
    return host_start != '/' && host_start != '?' && host_start != '#';
}

// Reads exactly `count` decimal digits; -1 means too short or not a digit and cannot be a real
// value, since no sign is accepted. The length test lets update_date_text use fixed positions on a
// text of any length.
int digits(std::string_view s, std::size_t at, std::size_t count) {
    if (at + count > s.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// `month` must be 1 to 12, as it indexes the table. 2000 is a leap year through the 400 rule, 1900
// is not.
int days_in_month(int year, int month) {
    static constexpr int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : k_days[month - 1];
}

}  // namespace

OrderedJson to_ordered_json(const UpdateInfo& info) {
    OrderedJson j = OrderedJson::object();
    j["body"] = info.body ? OrderedJson(*info.body) : OrderedJson(nullptr);
    j["date"] = info.date ? OrderedJson(*info.date) : OrderedJson(nullptr);
    j["version"] = info.version;
    return j;
}

// Target and architecture are fixed by the preprocessor, so they describe the build, not the
// machine: a 32-bit x86 program on a 64-bit system still asks for "i686".
UpdaterSettings updater_settings(const AppConfig& config) {
    UpdaterSettings s;
    s.endpoints = config.updater.endpoints;
    s.current_version = config.version;
#if defined(_WIN32)
    s.target = "windows";
#elif defined(__APPLE__)
    s.target = "darwin";
#else
    s.target = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    s.arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    s.arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    s.arch = "i686";
#else
    s.arch = "unknown";
#endif
    return s;
}

std::expected<Updater, std::string> Updater::obtain(const UpdaterSettings& settings) {
    if (settings.endpoints.empty())
        return std::unexpected(std::string("the updater has no endpoint configured"));
    auto current = parse_semver(settings.current_version);
    if (!current) {
        return std::unexpected("the running version is not a semantic version: " +
                               shown(settings.current_version));
    }
    std::vector<std::string> urls;
    // One unusable endpoint refuses the whole list, even when the others are good. The
    // placeholders are filled before the https test, so the test judges the URL that will be
    // requested.
    for (const std::string& endpoint : settings.endpoints) {
        std::string url = replace_all(replace_all(endpoint, "{{target}}", settings.target),
                                      "{{arch}}", settings.arch);
        // Release information is taken only over a verified connection.
        if (!is_https_url(url))
            return std::unexpected("update endpoint is not an https URL: " + shown(url));
        urls.push_back(std::move(url));
    }
    return Updater(std::move(urls), std::move(*current));
}

std::expected<std::optional<UpdateInfo>, std::string> Updater::check(
    const ManifestFetch& fetch) const {
    std::string last_error;
    // Only a failed fetch moves on to the next URL, and when all fail the caller sees the last
    // error alone. A manifest that cannot be read ends the search with its own error. obtain
    // refuses an empty list, so last_error has been set when the loop runs out.
    for (const std::string& url : urls_) {
        auto body = fetch(url);
        if (!body) {
            last_error = body.error();
            continue;
        }
        if (!*body)
            return std::nullopt;
        return read_update_manifest(**body, current_);
    }
    return std::unexpected(last_error);
}

std::expected<std::optional<UpdateInfo>, std::string> read_update_manifest(std::string_view body,
                                                                           const SemVer& current) {
    auto parsed = parse_outside_json(body);
    if (!parsed) {
        // The nesting error is recognised by comparing the parser's text with
        // k_json_too_deep_text; every other parse error becomes one fixed message.
        return std::unexpected(std::string(parsed.error() == k_json_too_deep_text
                                               ? "update manifest is nested too deeply"
                                               : "update manifest is not valid JSON"));
    }
    const Json manifest = std::move(*parsed);
    if (!manifest.is_object())
        return std::unexpected(std::string("update manifest is not a JSON object"));
    const auto version = manifest.find("version");
    if (version == manifest.end() || !version->is_string())
        return std::unexpected(std::string("update manifest has no version text"));
    const std::string version_text = version->get<std::string>();
    auto offered = parse_semver(version_text);
    if (!offered)
        return std::unexpected("update manifest version is not a semantic version: " +
                               shown(version_text));

    UpdateInfo info;
    info.version = version_text;
    if (const auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
        if (!notes->is_string())
            return std::unexpected(std::string("update manifest notes are not a text"));
        info.body = notes->get<std::string>();
    }
    if (const auto date = manifest.find("pub_date"); date != manifest.end() && !date->is_null()) {
        // A value of another type is dumped so that the error can show it: the number 20260301
        // appears as "20260301". It is refused below whatever update_date_text makes of it.
        const std::string text = date->is_string() ? date->get<std::string>() : date->dump();
        info.date = update_date_text(text);
        if (!date->is_string() || !info.date)
            return std::unexpected("update manifest pub_date is not an RFC 3339 date-time: " +
                                   shown(text));
    }
    // Compared last, so bad notes or a bad date are an error even in a manifest that is not newer.
    // Build metadata does not count in the precedence: 1.0.0+build.7 does not outrank 1.0.0.
    if (semver_precedence(*offered, current) != std::strong_ordering::greater)
        return std::nullopt;
    return info;
}

std::optional<std::string> update_date_text(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    // The numbers must be tested before the separators: `second` is -1 unless there are 19
    // characters, so s[4] to s[16] are read only when they exist. Second 60 admits a leap second,
    // at any minute.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || s[4] != '-' || s[7] != '-' || s[13] != ':' ||
        s[16] != ':')
        return std::nullopt;
    if (day > days_in_month(year, month))
        return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ')
        return std::nullopt;
    std::size_t at = 19;
    // The fraction to the nanosecond, the finest the time of day holds.
    std::string fraction;
    if (at < s.size() && s[at] == '.') {
        const std::size_t start = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            ++at;
        if (at == start)
            return std::nullopt;
        // Digits past the ninth are cut, not rounded: ".0000000009" leaves nine zeros, which the
        // trimming below reduces to "0".
        fraction = std::string(s.substr(start, std::min<std::size_t>(at - start, 9)));
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (fraction.empty())
        fraction = "0";
    std::string offset;
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        offset = "+00:00:00";
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        const int oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59 || at + 3 >= s.size() || s[at + 3] != ':')
            return std::nullopt;
        // A zero offset has no west: "-00:00" is UTC as well.
        const char sign = oh == 0 && om == 0 ? '+' : s[at];
        offset = sign + std::string(s.substr(at + 1, 5)) + ":00";
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size())
        return std::nullopt;
    // The plain display form of a date, a time of day and an offset, as the audit
    // log writes its time: the hour unpadded, the fraction without trailing zeros
    // but with at least one digit, the offset to the second.
    return std::string(s.substr(0, 10)) + " " + std::to_string(hour) + ":" +
           std::string(s.substr(14, 5)) + "." + fraction + " " + offset;
}

std::expected<std::optional<UpdateInfo>, std::string> check_for_app_update(
    const UpdaterSettings& settings, const ManifestFetch& fetch) {
    auto updater = Updater::obtain(settings);
    if (!updater)
        return std::unexpected(updater.error());
    return updater->check(fetch);
}

// The seams are taken by value so that settings and fetch live in the coroutine frame across its
// suspensions. The runtime, scheduler, event sink and stream are references and must outlive the
// task.
Task<void> startup_update_check(StartupUpdateSeams seams, std::chrono::seconds delay) {
    co_await wait_for(seams.waits, std::chrono::duration_cast<Millis>(delay));
    auto updater = Updater::obtain(seams.settings);
    if (!updater) {
        seams.err << "[orvexia] Updater init failed: " << updater.error() << std::endl;
        co_return;
    }
    // The fetch blocks, so it runs on the blocking pool and not on a worker. The lambda borrows
    // from the frame, which stays suspended here until the result arrives.
    auto asked = co_await seams.runtime.blocking([&] { return updater->check(seams.fetch); });
    // A panic inside the check comes back as its join error.
    using Checked = std::expected<std::optional<UpdateInfo>, std::string>;
    const Checked update = asked ? std::move(*asked) : Checked(std::unexpect, asked.error());
    if (!update) {
        seams.err << "[orvexia] Update check failed: " << update.error() << std::endl;
        co_return;
    }
    if (!*update)
        co_return;
    // Handed to the page as data; the page shows the notes as text.
    const UpdateInfo& info = **update;
    const Json payload = {{"body", info.body ? Json(*info.body) : Json(nullptr)},
                          {"date", info.date ? Json(*info.date) : Json(nullptr)},
                          {"version", info.version}};
    (void)seams.events.emit("update-available", payload);
}

}  // namespace orvexia
