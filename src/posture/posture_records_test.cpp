/*
 * Pins the exact JSON text of the audit and summary records and the rules that derive the summary
 * from a probe. The first two tests fill a record by hand and compare the whole serialised string,
 * so key names, key order and spacing all count. The last one runs a small table for the combined
 * verdicts, then a single probe for the fields that are copied across.
 */
#include "posture/posture_records.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(PostureRecords, VulnAuditResultWritesDeclaredKeyOrderCompactly) {
    VulnAuditResult r;
    r.firewall = {.domain_enabled = true,
                  .private_enabled = false,
                  .public_enabled = true,
                  .raw_output = "Ok.\r\n"};
    r.updates = {.last_check = "Unknown", .pending_count = 0, .details = ""};
    r.antivirus_active = true;
    r.uac_enabled = false;
    // This value does not fit in 32 bits, so a narrowed timestamp would show up in the text.
    r.audit_timestamp = 1'765'000'000'123;
    // Inside the raw string, \r\n is four plain characters: the escapes that JSON must write for
    // the real CR and LF set above.
    EXPECT_EQ(to_json_text(to_ordered_json(r)),
              R"({"firewall":{"domain_enabled":true,"private_enabled":false,"public_enabled":true,)"
              R"("raw_output":"Ok.\r\n"},"updates":{"last_check":"Unknown","pending_count":0,)"
              R"("details":""},"antivirus_active":true,"uac_enabled":false,)"
              R"("audit_timestamp":1765000000123})");
}

TEST(PostureRecords, SnapshotWritesDeclaredKeyOrder) {
    // The flags alternate between true and false, so swapping two neighbouring values changes the
    // text.
    PostureSnapshot s{.firewall_ok = true,
                      .antivirus_active = false,
                      .updates_ok = true,
                      .disk_encrypted = false,
                      .uac_enabled = true,
                      .integrity_ok = false,
                      .integrity_dev_mode = true,
                      .integrity_status_code = "manifest_missing"};
    EXPECT_EQ(to_json_text(to_ordered_json(s)),
              R"({"firewall_ok":true,"antivirus_active":false,"updates_ok":true,)"
              R"("disk_encrypted":false,"uac_enabled":true,"integrity_ok":false,)"
              R"("integrity_dev_mode":true,"integrity_status_code":"manifest_missing"})");
}

TEST(PostureRecords, SnapshotDerivation) {
    struct Case {
        const char* name;
        bool d, pr, pu;
        std::uint32_t pending;
        bool firewall_ok, updates_ok;
    };
    // Each row gives the three profile flags, the pending count and the two expected verdicts. A
    // count of 2 must fail updates_ok while leaving firewall_ok true.
    const Case cases[] = {
        {"all profiles on", true, true, true, 0, true, true},
        {"one profile off", true, false, true, 0, false, true},
        {"update fallback", true, true, true, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostureProbe probe;
        probe.audit.firewall = {.domain_enabled = c.d,
                                .private_enabled = c.pr,
                                .public_enabled = c.pu,
                                .raw_output = ""};
        probe.audit.updates.pending_count = c.pending;
        const PostureSnapshot s = derive_posture_snapshot(probe);
        EXPECT_EQ(s.firewall_ok, c.firewall_ok);
        EXPECT_EQ(s.updates_ok, c.updates_ok);
    }

    // The remaining fields are copied unchanged. ok and dev_mode get opposite values, so mixing
    // them up would fail the checks below.
    PostureProbe probe;
    probe.audit.antivirus_active = true;
    probe.audit.uac_enabled = true;
    probe.disk_encrypted = true;
    probe.integrity = {.sha256 = "ab",
                       .exe_path = "/x",
                       .status_code = "manifest_missing",
                       .expected_sha256 = std::nullopt,
                       .ok = false,
                       .dev_mode = true};
    const PostureSnapshot s = derive_posture_snapshot(probe);
    EXPECT_TRUE(s.antivirus_active);
    EXPECT_TRUE(s.uac_enabled);
    EXPECT_TRUE(s.disk_encrypted);
    EXPECT_FALSE(s.integrity_ok);
    EXPECT_TRUE(s.integrity_dev_mode);
    EXPECT_EQ(s.integrity_status_code, "manifest_missing");
}

}  // namespace
}  // namespace orvexia
