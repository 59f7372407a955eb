/*
 * Drives apply_wazuh_manager_config against a temporary directory laid out like a Windows agent
 * installation, with scripted `net` commands and a recording clock standing in for the service and
 * its pauses. A typical test places an ossec.conf, applies settings, and checks what that left
 * behind: the returned text, the bytes of ossec.conf and authd.pass, and the service commands run.
 * Two rules run through the cases: a refused request leaves both files and the service alone, and
 * a request that changes nothing does not restart the agent. The wording of write errors is
 * checked separately, without the fixture.
 */
#include "wazuh/manager_config.h"

#include <gtest/gtest.h>

#include "core/secrets.h"
#include "platform/test_support.h"
#include "wazuh/manager_host.h"
#include "wazuh/wazuh_test_support.h"

namespace orvexia {
namespace {

using testing::call_lines;
using testing::FakeProcessRunner;
using testing::read_file;
using testing::write_file;

const std::string k_simple_conf =
    "<ossec_config>\n  <client>\n    <server>\n      <address>10.0.0.1</address>\n"
    "      <port>1514</port>\n    </server>\n  </client>\n</ossec_config>\n";

// Comparing this value before and after an apply tells a file that was left alone from one
// replaced by a new file with the same bytes, which read_file cannot show.
std::uint64_t inode_of(const std::filesystem::path& p) {
    return testing::file_identity(p);
}

// Members are initialised in declaration order, so `dir` has to stay ahead of `folders`, whose
// paths are built from it. GoogleTest makes a new fixture for each test, so files, recorded calls
// and sleeps start empty every time.
class ApplyManagerConfig : public ::testing::Test {
  protected:
    // Both service commands succeed by default; a test that needs a failing restart brings its own
    // runner.
    void SetUp() override {
        runner.script_output(tool::net, testing::k_net_stop, 0, "stopped");
        runner.script_output(tool::net, testing::k_net_start, 0, "started");
    }
    // Lies under the first of the two directories given to `folders`, the x86 one; the second
    // stays empty in these tests.
    std::filesystem::path conf_path() const {
        return dir / "Program Files (x86)" / "ossec-agent" / "ossec.conf";
    }
    std::filesystem::path pass_path() const { return conf_path().parent_path() / "authd.pass"; }
    void place(const std::string& text) { write_file(conf_path(), text); }

    // The defaults stand for a request with only a host: agent port 1514, and no enrolment port,
    // agent name or password. Goes through the fixture's runner and clock, so what the call did
    // can be read from those afterwards.
    std::expected<std::string, std::string> apply(
        const std::string& host, std::uint16_t port = 1514,
        std::optional<std::uint16_t> authd = std::nullopt,
        std::optional<std::string> name = std::nullopt,
        std::optional<std::string> password = std::nullopt) {
        return apply_wazuh_manager_config(folders, runner, clock, host, port, authd, name,
                                          password);
    }

    testing::TempDir dir;
    testing::FixedProgramFiles folders{dir / "Program Files (x86)", dir / "Program Files"};
    FakeProcessRunner runner;
    testing::RecordingClock clock;
};

// Host, name and password arrive with white space around them and are written trimmed. The
// password's closing newline goes the same way, so it is not refused as a control character,
// unlike one in the middle.
TEST_F(ApplyManagerConfig, RealWindowsAgentConfigKeepsItsBytesWhereNothingChanges) {
    const std::string original = read_file(testing::testdata("windows-agent-ossec.conf"));
    // Guards the premise of the test: if the sample file lost its CRLF line ends, the byte
    // comparison below would no longer show that they are preserved.
    ASSERT_NE(original.find("\r\n"), std::string::npos);
    place(original);

    auto r = apply(" wazuh.example.org ", 1600, std::nullopt, std::string(" pc-01 "),
                   std::string("  s3cret \n"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "ok");

    std::string expected = original;
    // Edits the first occurrence only, as the code under test is expected to. A failed ASSERT in a
    // lambda leaves just the lambda, so the test goes on to the comparison with the text unedited.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("<address>0.0.0.0</address>", "<address>wazuh.example.org</address>");
    replace("<port>1514</port>", "<port>1600</port>");
    // With no section to patch, a whole one is added after the first closing server tag. No
    // enrolment port was given, so it gets 1515, and its line ends are plain \n even though the
    // rest of the file uses CRLF.
    replace(
        "</server>",
        "</server>\n    <enrollment>\n      <enabled>yes</enabled>\n      <port>1515</port>\n"
        "      <agent_name>pc-01</agent_name>\n"
        "      <authorization_pass_path>authd.pass</authorization_pass_path>\n    </enrollment>");
    EXPECT_EQ(read_file(conf_path()), expected);

    EXPECT_EQ(read_file(pass_path()), "s3cret");
    ASSERT_TRUE(std::filesystem::exists(pass_path()));
    // The password file must be readable and writable by its owner and nobody else, mode 0600. The
    // mask drops the set-uid, set-gid and sticky bits from the comparison.
    EXPECT_EQ(std::filesystem::status(pass_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(call_lines(runner),
              (std::vector<std::string>{"net stop WazuhSvc", "net start WazuhSvc"}));
    // One two-second pause is requested for the whole restart; the recording clock notes it here.
    EXPECT_EQ(clock.sleeps(), std::vector<Millis>{std::chrono::seconds(2)});
}

// An agent installed with a registration server but no manager address enrols
// against its enrolment section's manager_address; it follows the server address.
TEST_F(ApplyManagerConfig, EnrolledWindowsAgentEnrolsWithTheSameManager) {
    const std::string original = read_file(testing::testdata("windows-agent-ossec-enrolled.conf"));
    ASSERT_NE(original.find("<manager_address>0.0.0.0</manager_address>"), std::string::npos);
    place(original);

    auto r = apply("wazuh.example.org", 1514);
    ASSERT_TRUE(r) << r.error();

    std::string expected = original;
    // The opening bracket in `from` keeps the two elements apart: "<address>" does not occur
    // inside "<manager_address>", so each pass edits its own element.
    for (const std::string element : {"address", "manager_address"}) {
        const std::string from = "<" + element + ">0.0.0.0</" + element + ">";
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), "<" + element + ">wazuh.example.org</" + element + ">");
    }
    EXPECT_EQ(read_file(conf_path()), expected);
    EXPECT_EQ(call_lines(runner),
              (std::vector<std::string>{"net stop WazuhSvc", "net start WazuhSvc"}));

    // Applied again, nothing is left to change.
    ASSERT_TRUE(apply("wazuh.example.org", 1514));
    // The runner's list is cumulative, so two calls in total means the second apply added no stop
    // or start.
    EXPECT_EQ(runner.calls().size(), 2u);
}

// The counterpart of PasswordAloneRewritesTheSameConfigAndRestarts: with no password given and the
// host and port already in place, the file must keep its identity, not merely its text.
TEST_F(ApplyManagerConfig, SameSettingsWriteNothingAndRestartNothing) {
    place(k_simple_conf);
    const auto before = inode_of(conf_path());
    auto r = apply("10.0.0.1", 1514);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(inode_of(conf_path()), before);
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_FALSE(std::filesystem::exists(pass_path()));
}

// The section already names port 1515 and authd.pass, so the new password leaves the configuration
// text identical. The agent must still be restarted, so a given password counts as a change even
// when ossec.conf's text does not differ.
TEST_F(ApplyManagerConfig, PasswordAloneRewritesTheSameConfigAndRestarts) {
    const std::string configured =
        "<server>\n  <address>10.0.0.1</address>\n  <port>1514</port>\n</server>\n<enrollment>\n"
        "      <port>1515</port>\n      "
        "<authorization_pass_path>authd.pass</authorization_pass_path>\n</enrollment>\n";
    place(configured);
    const auto before = inode_of(conf_path());
    auto r = apply("10.0.0.1", 1514, std::nullopt, std::nullopt, std::string("pw"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(conf_path()), configured);
    EXPECT_NE(inode_of(conf_path()), before);  // replaced, not edited in place
    EXPECT_EQ(read_file(pass_path()), "pw");
    EXPECT_EQ(runner.calls().size(), 2u);
}

// Trimming comes before the checks: " \t" becomes empty and is treated as not given, where a tab
// between other characters would be refused. The blank name is dropped likewise, so no enrolment
// section is called for and nothing restarts.
TEST_F(ApplyManagerConfig, WhiteSpacePasswordCountsAsAbsent) {
    place(k_simple_conf);
    auto r = apply("10.0.0.1", 1514, std::nullopt, std::string(" "), std::string(" \t"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(std::filesystem::exists(pass_path()));
    EXPECT_TRUE(runner.calls().empty());
}

// New elements go right after the opening tag, port 1515 becomes the given 1600, and the inline
// password disappears from ossec.conf in favour of authd.pass. The expected text pins the white
// space these edits leave behind, so a change to the patterns or their order shows up here.
TEST_F(ApplyManagerConfig, ExistingSectionIsPatchedAndItsPasswordMoves) {
    place(
        "<server><address>a</address><port>1514</port></server>\n"
        "<enrollment>\n  <enabled>yes</enabled>\n  <port>1515</port>\n"
        "  <password>inline</password>\n</enrollment>\n");
    auto r = apply("b", 1514, std::uint16_t{1600}, std::string("pc"), std::string("new"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(conf_path()),
              "<server><address>b</address><port>1514</port></server>\n"
              "<enrollment>\n  <agent_name>pc</agent_name>"
              "<authorization_pass_path>authd.pass</authorization_pass_path>\n      \n    "
              "<enabled>yes</enabled>\n  <port>1600</port>\n      </enrollment>\n");
    EXPECT_EQ(read_file(pass_path()), "new");
}

TEST_F(ApplyManagerConfig, ServerPatternsFollowTheFirstMatchingSequence) {
    // The first section's address changes; its port is not right after it, so the
    // port pattern finds the second section's; a port with inner white space never matches.
    place(
        "<server>\n  <address>a</address>\n  <protocol>tcp</protocol>\n  "
        "<port>1</port>\n</server>\n"
        "<server><address>b</address><port>2</port></server>\n"
        "<server><address>c</address><port> 3</port></server>\n");
    ASSERT_TRUE(apply("m", 9));
    EXPECT_EQ(read_file(conf_path()),
              "<server>\n  <address>m</address>\n  <protocol>tcp</protocol>\n  "
              "<port>1</port>\n</server>\n"
              "<server><address>b</address><port>9</port></server>\n"
              "<server><address>c</address><port> 3</port></server>\n");
}

TEST_F(ApplyManagerConfig, RefusedHostsTouchNothing) {
    const std::string all_interfaces =
        "Невалиден адрес на мениджър (напр. 0.0.0.0). Задайте публичен IP или DNS на сървъра Wazuh "
        "— "
        "не адрес за „слушане на всички интерфейси“.";
    const std::string bad = std::string(k_invalid_manager_host_text);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Празен Wazuh manager host."},
        {" \t\n", "Празен Wazuh manager host."},
        {"0.0.0.0", all_interfaces},
        {" :: ", all_interfaces},
        {"[::]", all_interfaces},
        {"255.255.255.255", all_interfaces},
        {"x</address><y>", bad},
        {"x</address></server><localfile><command>calc</command></localfile><server><address>y",
         bad},
        {"1.2.3.4 TRANSFORMS=evil", bad},
        {"$1", bad},
    };
    // Placed once for the whole list: if one of the refused hosts did write, the comparison after
    // the loop would find it.
    place(k_simple_conf);
    for (const auto& [host, error] : cases) {
        auto r = apply(host, 1514, std::nullopt, std::string("pc"), std::string("pw"));
        ASSERT_FALSE(r) << host;
        EXPECT_EQ(r.error(), error) << host;
    }
    EXPECT_EQ(read_file(conf_path()), k_simple_conf);
    EXPECT_FALSE(std::filesystem::exists(pass_path()));
    EXPECT_TRUE(runner.calls().empty());
}

// The host is written as given, with its brackets or its closing dot kept. Loopback is allowed
// although the unspecified addresses are not.
TEST_F(ApplyManagerConfig, LoopbackAndNamesAreAccepted) {
    for (const std::string host :
         {"::1", "127.0.0.1", "[::1]", "wazuh.internal", "wazuh_mgr.corp.example."}) {
        // Restores the starting file for each host, so one iteration's result cannot satisfy the
        // next one's search.
        place(k_simple_conf);
        auto r = apply(host);
        ASSERT_TRUE(r) << host << ": " << r.error();
        EXPECT_NE(read_file(conf_path()).find("<address>" + host + "</address>"),
                  std::string::npos);
    }
}

// No file is placed here, so both errors are possible for the blank host, and the one returned
// shows which check runs first. A valid host then gets as far as the missing file.
TEST_F(ApplyManagerConfig, HostChecksComeBeforeTheFileSearch) {
    auto r = apply("  ");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Празен Wazuh manager host.");
    r = apply("10.0.0.1");
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error(),
        "Не е намерен ossec.conf — инсталирайте Wazuh агента (влиза в инсталатора на Orvexia за "
        "Windows).");
}

// Each row fails at a later stage than the one before: decoding the file, finding the address
// directly after the server tag, then checking the agent name. The byte \xff cannot occur in valid
// UTF-8.
TEST_F(ApplyManagerConfig, FileErrorsLeaveEverythingAsItWas) {
    struct Case {
        std::string label, content, error;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {"not UTF-8", "<server><address>\xff</address></server>",
         "stream did not contain valid UTF-8", std::nullopt},
        {"comment between server and address", "<server><!-- x --><address>a</address></server>",
         "Невалиден ossec.conf: липсва <server><address>…</address>.", std::nullopt},
        // The name is checked in memory before authd.pass is written, so the old
        // password survives a refused name.
        {"bad agent name", "<server><address>a</address></server>",
         "Невалидни символи в agent_name (само a-z, 0-9, -, _, . по Wazuh).", std::string("a b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        place(c.content);
        // An earlier password makes the order visible: if authd.pass were written before the
        // failing check, "old" would be gone.
        write_file(pass_path(), "old");
        auto r = apply("m", 1514, std::nullopt, c.name, std::string("new"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(read_file(conf_path()), c.content);
        EXPECT_EQ(read_file(pass_path()), "old");
    }
    EXPECT_TRUE(runner.calls().empty());
}

// The agent reads authd.pass as one line: a password it could not read back
// whole is refused, and both files keep what they held.
TEST_F(ApplyManagerConfig, PasswordsTheAgentCannotReadBackAreRefused) {
    const std::string control =
        "Невалидна парола за регистрация в Wazuh: съдържа управляващ символ (нов ред, NUL или "
        "друг).";
    const std::string too_long = "Невалидна парола за регистрация в Wazuh: по-дълга от 4096 байта.";
    // The NUL row gives its length, 6, because a string built from the bare literal would end at
    // "new". The last row is one byte over the limit, and the accepted password after the loop is
    // exactly at it.
    const std::pair<std::string, std::string> rows[] = {
        {"new\npw", control},
        {"new\r\npw", control},
        {std::string("new\0pw", 6), control},
        {"new\tpw", control},
        {"new\x7fpw", control},
        {std::string(k_enrollment_password_max_bytes + 1, 'p'), too_long},
    };
    for (const auto& [password, error] : rows) {
        // Prints control characters as escapes and cuts the password to 12 characters, so the
        // oversized row does not flood the log.
        SCOPED_TRACE(::testing::PrintToString(password.substr(0, 12)));
        place(k_simple_conf);
        write_file(pass_path(), "old");
        // The host differs from the one in k_simple_conf, so an edit is due; the unchanged file
        // therefore shows that the password check stops it too.
        auto r = apply("10.0.0.2", 1514, std::nullopt, std::nullopt, password);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), error);
        EXPECT_EQ(read_file(pass_path()), "old");
        EXPECT_EQ(read_file(conf_path()), k_simple_conf);
    }
    EXPECT_TRUE(runner.calls().empty());
    const std::string longest(k_enrollment_password_max_bytes, 'p');
    ASSERT_TRUE(apply("10.0.0.2", 1514, std::nullopt, std::nullopt, longest));
    EXPECT_EQ(read_file(pass_path()), longest);
}

// ossec.conf is read within a bound, so nothing writes it past that bound: an
// agent name longer than the manager takes for one is refused, and an edit that
// would grow the file past what the next read takes in leaves both files as they
// were; a later apply still reads the file.
TEST_F(ApplyManagerConfig, WritesNothingItCouldNotReadBack) {
    const std::string name_too_long = "invalid wazuhAgentName: longer than 128 characters";
    const std::string grows_too_far = "ossec.conf would be larger than 4194304 bytes";
    // k_simple_conf with a comment that brings it to `size` bytes.
    const auto conf_of_size = [](std::size_t size) {
        const std::string head = "<!--", tail = "-->\n";
        return head + std::string(size - k_simple_conf.size() - head.size() - tail.size(), 'x') +
               tail + k_simple_conf;
    };
    const std::string longest_name(128, 'n');
    const struct {
        std::string label, conf, host;
        std::optional<std::string> name, password;
        std::optional<std::string> error;
    } rows[] = {
        {"a name one character too long", k_simple_conf, "10.0.0.2", std::string(129, 'n'),
         "new-pass", name_too_long},
        {"a name of 100,000 characters", k_simple_conf, "10.0.0.2", std::string(100'000, 'n'),
         "new-pass", name_too_long},
        {"a name of 3 MiB", k_simple_conf, "10.0.0.2", std::string(3 << 20, 'n'), "new-pass",
         name_too_long},
        {"the longest name", k_simple_conf, "10.0.0.2", longest_name, "new-pass", std::nullopt},
        {"the longest name on a file near the bound", conf_of_size(k_ossec_conf_max_bytes - 60),
         "10.0.0.2", longest_name, "new-pass", grows_too_far},
        {"a longer host on a file at the bound", conf_of_size(k_ossec_conf_max_bytes),
         "wazuh-manager.example.org", std::nullopt, std::nullopt, grows_too_far},
        // 10.0.0.1 becomes 10.0.0.255: two bytes more.
        {"an edit that ends exactly at the bound", conf_of_size(k_ossec_conf_max_bytes - 2),
         "10.0.0.255", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        place(row.conf);
        write_file(pass_path(), "old");
        // Accepted rows and the apply that closes each round add calls to the shared runner, so a
        // refusal is judged by the count not growing, not by an empty list.
        const std::size_t calls_before = runner.calls().size();
        auto r = apply(row.host, 1514, std::nullopt, row.name, row.password);
        if (row.error) {
            EXPECT_FALSE(r);
            // Reading error() from a result that holds a value is undefined, so an unexpected
            // success moves on to the next row after being reported.
            if (r)
                continue;
            EXPECT_EQ(r.error(), *row.error);
            EXPECT_EQ(read_file(conf_path()), row.conf);
            EXPECT_EQ(read_file(pass_path()), "old");
            EXPECT_EQ(runner.calls().size(), calls_before);
        } else {
            EXPECT_TRUE(r) << r.error();
            EXPECT_LE(std::filesystem::file_size(conf_path()), k_ossec_conf_max_bytes);
            // A row without a password must leave the earlier authd.pass in place.
            EXPECT_EQ(read_file(pass_path()), row.password.value_or("old"));
        }
        // Whatever stands there, the next apply reads.
        EXPECT_TRUE(apply("10.0.0.1", 1514)) << row.label;
    }
}

// A failed restart does not undo the writes: the error says that the configuration is saved, and
// both files hold the new values.
TEST_F(ApplyManagerConfig, FailedRestartReportsAfterBothFilesAreWritten) {
    place(k_simple_conf);
    // Both commands exit with 2, yet the stop's "not started" is absent from the error. A failed
    // stop does not end the attempt; the start's output is what gets reported, with its line end
    // kept.
    FakeProcessRunner failing;
    failing.script_output(tool::net, testing::k_net_stop, 2, "", "not started");
    failing.script_output(tool::net, testing::k_net_start, 2, "", "System error 1053.\r\n");
    auto r = apply_wazuh_manager_config(folders, failing, clock, "m", 1514, std::nullopt,
                                        std::nullopt, std::string("pw"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "Конфигурацията е записана, но WazuhSvc не стартира: System error 1053.\r\n");
    EXPECT_NE(read_file(conf_path()).find("<address>m</address>"), std::string::npos);
    EXPECT_EQ(read_file(pass_path()), "pw");
}

// The trimmed password is what must be registered: with the surrounding spaces kept, it would not
// match "pw=hunter2-pw". Registered secrets outlive a single call, so they are cleared before and
// after to keep other tests apart.
TEST_F(ApplyManagerConfig, ThePasswordIsRegisteredAsASecret) {
    clear_registered_secrets();
    place(k_simple_conf);
    ASSERT_TRUE(apply("m", 1514, std::nullopt, std::nullopt, std::string(" hunter2-pw ")));
    EXPECT_EQ(redact_secrets("pw=hunter2-pw"), "pw=[REDACTED]");
    clear_registered_secrets();
}

// An installation holds the lock across msiexec, for minutes: while one runs, a
// configuration is refused at once with the installing text. Any other Wazuh
// operation (the watchdog's start, a restart) is waited for, however long.
TEST_F(ApplyManagerConfig, RefusesOnlyWhileAnInstallationRunsAndOtherwiseWaits) {
    place(k_simple_conf);
    {
        // Confined to this block so that the installation has ended before the other operation
        // takes the lock below.
        testing::HeldOperationLock install(testing::HeldOperationLock::installation);
        const auto started = std::chrono::steady_clock::now();
        auto r = apply("wazuh.example.org");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  "В момента се инсталира Wazuh агентът. Изчакайте инсталацията да завърши и "
                  "опитайте отново.");
        // Refused, not waited for: a wait would last the page's whole lock wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, k_page_lock_wait);
        EXPECT_EQ(read_file(conf_path()), k_simple_conf);
        EXPECT_TRUE(runner.calls().empty());
    }

    testing::HeldOperationLock restart(testing::HeldOperationLock::other_operation);
    std::thread finishes([&] {
        // Held 300 ms beyond the page's 2,000 ms, so an apply that gave up after k_page_lock_wait
        // would fail here.
        std::this_thread::sleep_for(k_page_lock_wait + std::chrono::milliseconds(300));
        restart.release();
    });
    auto applied = apply("wazuh.example.org");
    // Joined before the assertion, since a failed ASSERT returns at once and destroying a thread
    // that is still joinable terminates the program.
    finishes.join();
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_NE(read_file(conf_path()).find("<address>wazuh.example.org</address>"),
              std::string::npos);
}

// Both permission codes map to the same advice, but the sentence for ossec.conf also asks the user
// to activate again. Any other code, here a full disk, falls back to the system's text with its
// number, and the path is left out.
TEST(DescribeWriteErrors, PermissionSentencesOrTheSystemText) {
    const std::filesystem::path conf = "/pf/ossec-agent/ossec.conf";
    const std::filesystem::path pass = "/pf/ossec-agent/authd.pass";
    for (const int code : {EACCES, EPERM}) {
        const std::error_code ec(code, std::system_category());
        EXPECT_EQ(describe_conf_write_error(conf, ec),
                  "Няма права за запис в /pf/ossec-agent/ossec.conf. Стартирайте Orvexia като "
                  "администратор и активирайте отново.");
        EXPECT_EQ(describe_pass_write_error(pass, ec),
                  "Няма права за запис на /pf/ossec-agent/authd.pass. Стартирайте Orvexia като "
                  "администратор.");
    }
    const std::error_code full(ENOSPC, std::system_category());
    EXPECT_EQ(describe_conf_write_error(conf, full), "No space left on device (os error 28)");
    EXPECT_EQ(describe_pass_write_error(pass, full), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace orvexia
