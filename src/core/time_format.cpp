/*
 * Turns a clock reading into UTC text in two layouts. Both formatters first break the instant into
 * calendar and clock fields, then share the year and fraction helpers; they differ in separators,
 * hour padding and whether a zero fraction is shown.
 */
#include "core/time_format.h"

#include <fmt/format.h>

#include <chrono>

namespace orvexia {
namespace {

struct Parts {
    long long year;
    unsigned month, day, hour, minute, second;
    long long nanos;
};

Parts split(SystemTime t) {
    using namespace std::chrono;
    const auto ns = time_point_cast<nanoseconds>(t);
    // Rounds down, not towards zero, so a time before 1970 still gets a non-negative time of day:
    // one nanosecond before the epoch is 1969-12-31 23:59:59.999999999.
    const auto day = floor<days>(ns);
    const year_month_day ymd{day};
    const auto since_midnight = ns - day;
    const hh_mm_ss hms{duration_cast<nanoseconds>(since_midnight)};
    return Parts{static_cast<int>(ymd.year()),
                 static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day()),
                 static_cast<unsigned>(hms.hours().count()),
                 static_cast<unsigned>(hms.minutes().count()),
                 static_cast<unsigned>(hms.seconds().count()),
                 hms.subseconds().count()};
}

std::string fraction_digits(long long nanos) {
    // Padding to nine digits keeps the leading zeros that give each digit its place: 50'000'000
    // becomes "050000000" and is cut to "05", while 0 ends as "0".
    std::string digits = fmt::format("{:09}", nanos);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

// Years 0 to 9999 take four digits; outside that range a sign is added, so 12345 gives "+12345"
// and -5 gives "-0005".
std::string year_text(long long year) {
    if (year > 9999)
        return fmt::format("+{}", year);
    if (year < 0)
        return fmt::format("-{:04}", -year);
    return fmt::format("{:04}", year);
}

}  // namespace

std::string format_audit_time(SystemTime t) {
    const Parts p = split(t);
    return fmt::format("{}-{:02}-{:02} {}:{:02}:{:02}.{} +00:00:00", year_text(p.year), p.month,
                       p.day, p.hour, p.minute, p.second, fraction_digits(p.nanos));
}

std::string format_rfc3339_utc(SystemTime t) {
    const Parts p = split(t);
    std::string text = fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", year_text(p.year), p.month,
                                   p.day, p.hour, p.minute, p.second);
    if (p.nanos != 0)
        text += "." + fraction_digits(p.nanos);
    return text + "Z";
}

}  // namespace orvexia
