/*
 * Checks both UTC layouts against instants built from calendar fields, with the cases chosen
 * around the fraction of the second: absent, with trailing zeros, with leading zeros, and a single
 * nanosecond.
 */
#include "core/time_format.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

using namespace std::chrono;

SystemTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, long long ns) {
    // The cast is needed because the clock's own tick may be coarser than a nanosecond; digits
    // below that tick would be dropped.
    return SystemTime{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
                      duration_cast<system_clock::duration>(nanoseconds{ns})};
}

TEST(AuditTime, MatchesTheJournalFormat) {
    EXPECT_EQ(format_audit_time(at(2025, 3, 4, 7, 5, 9, 123'456'700)),
              "2025-03-04 7:05:09.1234567 +00:00:00");
    EXPECT_EQ(format_audit_time(at(2025, 11, 30, 14, 0, 0, 0)), "2025-11-30 14:00:00.0 +00:00:00");
    // 50 ms has a zero straight after the point, which must survive the trimming, and midnight
    // shows as a single "0" hour.
    EXPECT_EQ(format_audit_time(at(2026, 1, 1, 0, 0, 0, 50'000'000)),
              "2026-01-01 0:00:00.05 +00:00:00");
    EXPECT_EQ(format_audit_time(at(2026, 12, 31, 23, 59, 59, 1)),
              "2026-12-31 23:59:59.000000001 +00:00:00");
}

TEST(Rfc3339, WritesUtcWithOptionalFraction) {
    EXPECT_EQ(format_rfc3339_utc(at(2025, 3, 4, 7, 5, 9, 0)), "2025-03-04T07:05:09Z");
    EXPECT_EQ(format_rfc3339_utc(at(2025, 3, 4, 7, 5, 9, 120'000'000)), "2025-03-04T07:05:09.12Z");
}

}  // namespace
}  // namespace orvexia
