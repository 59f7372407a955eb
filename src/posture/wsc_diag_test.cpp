/*
 * Checks the script runner's result texts and the diagnostic thread, with a scripted process
 * runner in place of PowerShell and a manual clock in place of real waiting. The thread tests
 * follow one order: start the body, wait until it sleeps, advance the clock, join, then read both
 * outputs.
 */
#include "posture/wsc_diag.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "posture/probe_tool.h"
#include "posture/testdata.h"
#include "testing/fake_process_runner.h"
#include "text/trim.h"

namespace orvexia {
namespace {

using testing::exited;
using testing::FakeProcessRunner;
using testing::posture_testdata;
using testing::TempDir;

// The fake runner is scripted with these exact arguments, so a reply is tied to the command line
// that run_powershell builds from the inventory script.
const std::vector<std::string>& inventory_args() {
    static const auto args = powershell_args(k_wsc_inventory_script);
    return args;
}

TEST(WscInventoryScript, IsTheFixedOneLineText) {
    // Pins the length of the joined string literals: an edit that adds or drops a character, such
    // as a space at a literal's edge, fails here.
    EXPECT_EQ(std::string(k_wsc_inventory_script).size(), 241u);
}

TEST(RunPowershell, OutputOrFailureText) {
    const std::string no_namespace = posture_testdata("wsc_no_namespace_bg.stderr.txt");
    const std::string two = posture_testdata("wsc_two_products.json");
    struct Case {
        const char* name;
        FakeProcessRunner::Reply reply;
        std::expected<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"two products", exited(0, two), trim_unicode(two)},
        {"no Security Center namespace", exited(1, "", no_namespace),
         std::unexpected("powershell exit=Some(1) stderr=" + trim_unicode(no_namespace))},
        {"cannot start", std::unexpected(std::string("No such file or directory (os error 2)")),
         std::unexpected(std::string("spawn powershell: No such file or directory (os error 2)"))},
        {"timed out", testing::timed_out(),
         std::unexpected(std::string("powershell timed out after 60 s"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessRunner runner;
        runner.script(tool::powershell, inventory_args(), c.reply);
        EXPECT_EQ(run_powershell(runner, k_wsc_inventory_script), c.expected);
    }
}

// Member order matters, since members are built from top to bottom: the folders need the
// directory's path, the panic log needs the folders, and the seams bind references to the members
// above them.
struct Diag {
    FakeProcessRunner runner;
    ManualClock clock;
    TempDir dir;
    FixedKnownFolders folders{dir.path(), dir.path()};
    PanicLog panic_log{folders};
    std::ostringstream err;
    WscDiagSeams seams{runner, clock, panic_log, err};
    std::string panic_log_text() { return testing::read_file(dir / k_panic_log_name); }
};

TEST(WscDiag, StartsOnlyWithTheSwitchAndWritesOneLineToBothLogs) {
    // The switch value is not trimmed: "1 " with a trailing space leaves the diagnostic off, while
    // "True" below turns it on.
    for (const char* off : {"yes", "2", "1 ", ""}) {
        Diag d;
        MapEnv env;
        env.set(k_wsc_diag_switch, off);
        bool started = false;
        EXPECT_FALSE(maybe_start_wsc_diag(env, d.seams, [&](auto&&, auto&&) { started = true; }));
        EXPECT_FALSE(started) << off;
    }

    Diag d;
    d.runner.script(tool::powershell, inventory_args(),
                    exited(0, posture_testdata("wsc_one_product.json")));
    MapEnv env;
    env.set(k_wsc_diag_switch, "True");
    std::thread worker;
    // This starter keeps the thread in `worker` rather than detaching it, so the test can join it
    // before `d` is destroyed.
    ASSERT_TRUE(maybe_start_wsc_diag(env, d.seams, [&](const std::string& name, auto body) {
        EXPECT_EQ(name, "wsc-diag");
        worker = std::thread(std::move(body));
    }));
    // Once the body is known to be asleep, the empty call list proves that the wait comes before
    // the tool is run.
    ASSERT_TRUE(d.clock.wait_for_sleepers(1));
    EXPECT_TRUE(d.runner.calls().empty());
    d.clock.advance(std::chrono::seconds(3));
    // The join makes sure that both outputs are complete before they are read.
    worker.join();
    const std::string line =
        "[ORVEXIA_WSC_DIAG] AntivirusProduct inventory: "
        R"({"DisplayName":"Windows Defender","Path":"windowsdefender://","State":397568})";
    EXPECT_EQ(d.panic_log_text(), line + "\n");
    EXPECT_EQ(d.err.str(), line + "\n");
}

TEST(WscDiag, FailureGoesIntoTheLine) {
    Diag d;
    d.runner.script(tool::powershell, inventory_args(),
                    exited(1, "", posture_testdata("wsc_no_namespace_bg.stderr.txt")));
    std::thread worker([&] { wsc_antivirus_inventory(d.seams); });
    ASSERT_TRUE(d.clock.wait_for_sleepers(1));
    d.clock.advance(std::chrono::seconds(3));
    worker.join();
    EXPECT_TRUE(d.err.str().starts_with(
        "[ORVEXIA_WSC_DIAG] inventory failed: powershell exit=Some(1) stderr=Get-CimInstance : "
        "Невалидно пространство от имена"))
        << d.err.str();
    // The same line, but for the tool's carriage returns, which the panic log
    // drops before its line feeds (as standard error does behind its buffer).
    std::string line = d.err.str();
    // Searching again from the start after each erase also handles repeated carriage returns:
    // "\r\r\n" becomes "\r\n", then "\n".
    for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;)
        line.erase(at, 1);
    EXPECT_EQ(d.panic_log_text(), line);
}

}  // namespace
}  // namespace orvexia
