/*
 * Checks three limits on what the page may do: which functions it may call, which links may be
 * opened and which files may be written. A call is granted on the function, the window's name and
 * the page's origin together, so the refused rows include ones where a single one of the three is
 * wrong. Link and path checks are tested on their own, without a grant.
 */
#include "desktop/page_grant.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

constexpr const char* k_origin = "orvexia://localhost";

TEST(PageGrant, AllowsOnlyTheGrantedFunctionsForTheMainWindowsOwnPage) {
    const PageGrant grant(k_origin);
    EXPECT_TRUE(grant.check("dialog|save", "main", k_origin));
    // A granted call also carries a scope, which tells a file write from the opening of a link.
    EXPECT_EQ(grant.check("fs|write_file", "main", k_origin)->scope, GrantScope::save_dialog_paths);
    EXPECT_EQ(grant.check("opener|open_url", "main", k_origin)->scope, GrantScope::url_patterns);
    const struct {
        const char* function;
        const char* window;
        const char* origin;
    } refused[] = {
        {"os|hostname", "main", k_origin},            // the page asks get_computer_hostname instead
        {"window|start_dragging", "main", k_origin},  // the drag region moves the window natively
        {"fs|read_file", "main", k_origin},
        {"fs|remove", "main", k_origin},
        {"autostart|enable", "main", k_origin},
        {"updater|download_and_install", "main", k_origin},
        {"dialog|save", "main", "https://portal.example"},  // after a navigation away
        {"dialog|save", "other", k_origin},
        {"sync_agent", "main", k_origin},  // program commands go to the dispatcher, not here
    };
    for (const auto& r : refused) {
        const auto result = grant.check(r.function, r.window, r.origin);
        // Stops the test here if a row is granted, because error() may not be read from a result
        // that holds a value.
        ASSERT_FALSE(result) << r.function;
        // The message names the function alone, so a wrong window and a wrong origin give the same
        // text.
        EXPECT_EQ(result.error(), std::string("Command ") + r.function + " not allowed by ACL");
    }
}

TEST(PageGrant, OpensOnlyMailTelephoneAndWebLinks) {
    const std::pair<const char*, bool> cases[] = {
        {"https://portal.example/dashboard/bg/x", true},
        {"http://example.org", true},
        {"mailto:soc@example.org", true},
        {"tel:+35921234567", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"orvexia://localhost/", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(PageGrant::url_allowed(url), allowed) << url;
}

TEST(SaveDialogPaths, WritesOnlyWhereTheUserChose) {
    SaveDialogPaths paths;
    EXPECT_FALSE(paths.check_write("/home/u/report.pdf"));
    // The remembered path is normalised: "/home/u/Documents/../report.pdf" permits a write to
    // "/home/u/report.pdf".
    paths.remember("/home/u/Documents/../report.pdf");
    EXPECT_TRUE(paths.check_write("/home/u/report.pdf"));
    EXPECT_FALSE(paths.check_write("/home/u/.bashrc"));
    EXPECT_FALSE(paths.check_write("report.pdf"));
    EXPECT_FALSE(paths.check_write(""));
}

}  // namespace
}  // namespace orvexia
