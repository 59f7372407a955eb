#include "core/audit_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "core/panic_log.h"
#include "core/secrets.h"
#include "testing/cost_ratio.h"
#include "testing/scoped_secret.h"
#include "testing/shown_escaped.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    EXPECT_EQ(start, text.size()) << "the file must end with a line feed";
    return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

TEST(SanitizeAuditField, KeepsEveryLineToFourFields) {
    const std::string a4000(4000, 'a');
    const std::string a4001(4001, 'a');
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\tb\r\nc", "a b c"},
        {"  \t padded \n ", "padded"},
        {" \t\n ", ""},
        {"x\ry", "xy"},
        {a4000, a4000},
        {a4001, std::string(3990, 'a') + "\xE2\x80\xA6"},
        // The cut falls before a two-byte character that straddles byte 3,990.
        {std::string(3989, 'a') + "\xD0\x91" + std::string(20, 'b'),
         std::string(3989, 'a') + "\xE2\x80\xA6"},
        // A tab inside the kept part still becomes a space after the cut.
        {"\t" + a4001 + "\t", a4000.substr(0, 3990) + "\xE2\x80\xA6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitize_audit_field(c.in), c.out);
}

// Outside text (a portal's body, the page's words) must not drive the terminal
// of whoever reads the log: every other control character, and the Unicode line
// and paragraph ends, is written as a visible escape. White space at the ends is
// trimmed first, as it always was.
TEST(SanitizeAuditField, WritesControlCharactersVisibly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\x1b[31mred\x1b[0m", "a\\u{1b}[31mred\\u{1b}[0m"},
        {"bell\x07", "bell\\u{7}"},
        {"back\x08\x08up", "back\\u{8}\\u{8}up"},
        {std::string("nul\0byte", 8), "nul\\u{0}byte"},
        {"v\x0b"
         "f\x0c"
         "e\x1f"
         "d\x7f",
         "v\\u{b}f\\u{c}e\\u{1f}d\\u{7f}"},
        {"next\xC2\x85line", "next\\u{85}line"},
        {"line\xE2\x80\xA8para\xE2\x80\xA9"
         "end",
         "line\\u{2028}para\\u{2029}end"},
        {"\xC2\x85\x0b trimmed \xE2\x80\xA8", "trimmed"},
        {"kept\\u{1b} as typed \xC3\xA9", "kept\\u{1b} as typed \xC3\xA9"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitize_audit_field(c.in), c.out) << c.in;
    // A line must show the text it holds: the other C1 controls (U+009B is a
    // terminal's one-byte escape sequence start), and the bidirectional and other
    // format characters that reorder or hide what follows them, are written
    // visibly too; letters, marks and spaces beyond ASCII are not.
    for (const std::uint32_t cp : testing::k_shown_escaped) {
        if (cp == '\t' || cp == '\n' || cp == '\r')
            continue;  // a field's spaces, or dropped
        const std::string in = "a" + testing::utf8_of(cp) + "b";
        EXPECT_EQ(sanitize_audit_field(in), "a" + testing::visible_escape_of(cp) + "b")
            << std::hex << cp;
    }
    for (const std::uint32_t cp : testing::k_shown_as_they_are) {
        const std::string in = "a" + testing::utf8_of(cp) + "b";
        EXPECT_EQ(sanitize_audit_field(in), in) << std::hex << cp;
    }
}

// A URL's user information is a credential: the log writes the URL without it.
TEST(SanitizeAuditField, WritesAUrlWithoutItsUserInformation) {
    const std::pair<const char*, const char*> cases[] = {
        {"error sending request for url (https://svc:pw@portal.example/api/agent/sync): refused",
         "error sending request for url (https://portal.example/api/agent/sync): refused"},
        {"https://user@portal.example", "https://portal.example"},
        {"https://a:b@c@portal.example:8443/x?y=1", "https://portal.example:8443/x?y=1"},
        {"HTTPS://svc:pw@portal.example", "HTTPS://portal.example"},
        {"two: https://u:p@a.example/ and wss://v@b.example",
         "two: https://a.example/ and wss://b.example"},
        // No user information: an "@" after the host, or with no URL around it.
        {"https://portal.example/users/@me?to=a@b#c@d",
         "https://portal.example/users/@me?to=a@b#c@d"},
        {"mail bob@example.org about https://portal.example",
         "mail bob@example.org about https://portal.example"},
        {"https://portal.example mail@example.org", "https://portal.example mail@example.org"},
        {"://@", "://"},
        {"https://[::1]:8443/a@b", "https://[::1]:8443/a@b"},
        {"file:///home/u/a@b.txt", "file:///home/u/a@b.txt"},
        // What a URL parser drops (tabs and line ends) does not end the user information.
        {"https://svc:p\tw@portal.example/x", "https://portal.example/x"},
        {"https://svc\tpw@portal.example/x", "https://portal.example/x"},
        {"https://svc:p\r\nw@portal.example/x", "https://portal.example/x"},
        {"https:///svc:pw@portal.example/x", "https://portal.example/x"},
        // A text that does not parse, because what stands before its first "/", "?"
        // or "#" is no host (a port of letters, one out of range): a password holding
        // those ends at the last "@" before the URL ends, which may take some of a
        // path with it, never the password's rest.
        {"invalid URL (Port number was not a decimal number between 0 and 65535): "
         "https://svc:pw/Secret9@127.0.0.1:1/api/agent/sync",
         "invalid URL (Port number was not a decimal number between 0 and 65535): "
         "https://127.0.0.1:1/api/agent/sync"},
        {"https://svc:pw?Secret9@portal.example/x", "https://portal.example/x"},
        {"https://svc:pw#Secret9@portal.example/x", "https://portal.example/x"},
        {"https://svc:pw\\Secret9@portal.example/x", "https://portal.example/x"},
        {"https://svc:p/w@x@portal.example/x y@z", "https://portal.example/x y@z"},
        {"https://svc:p/w@portal.example/a@b", "https://b"},
        {"https://portal.example:99999/a@b", "https://b"},
        {"https://svc:pw/nothing-after", "https://svc:pw/nothing-after"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sanitize_audit_field(in), out) << in;
}

// Registers a secret for one test and forgets every secret after it.
using testing::ScopedSecret;

// The field is cut before the message is redacted whole, so a secret that
// straddles the cut, the reading window or its blocks must still be blanked as a
// whole: the result is always the redacted message cut at 3,990 bytes.
TEST(SanitizeAuditField, ASecretAcrossTheCutIsBlankedWhole) {
    const std::string secret = "s3cr3t-straddling-value-0123456789";
    ScopedSecret registered(secret);
    for (std::size_t at = 3'900; at < 4'600; ++at) {
        const std::string tail(5'000, 'b');
        const std::string field = sanitize_audit_field(std::string(at, 'a') + secret + tail);
        const std::string redacted = std::string(at, 'a') + "[REDACTED]" + tail;
        ASSERT_EQ(field, redacted.substr(0, 3'990) + "\xE2\x80\xA6") << "secret at " << at;
    }
    // White space around the text is trimmed before the cut is counted, however
    // much of it there is.
    const std::string padded = std::string(20'000, ' ') + "x" + secret + std::string(5'000, 'c') +
                               std::string(20'000, '\n');
    EXPECT_EQ(sanitize_audit_field(padded),
              ("x[REDACTED]" + std::string(5'000, 'c')).substr(0, 3'990) + "\xE2\x80\xA6");
    EXPECT_EQ(sanitize_audit_field(" \t" + secret + " \r\n"), "[REDACTED]");
}

class AuditLogTest : public ::testing::Test {
  protected:
    TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    ManualClock clock{SystemTime{std::chrono::sys_days{std::chrono::year{2025} / 3 / 4}} +
                      std::chrono::hours(7) + std::chrono::minutes(5) + std::chrono::seconds(9) +
                      std::chrono::microseconds(123456)};
    AuditLog log{folders, clock};
    std::filesystem::path file() const { return dir / "lad" / "Orvexia" / "logs" / "audit.log"; }
};

TEST_F(AuditLogTest, WritesTimeLevelCategoryMessageSeparatedByTabs) {
    ASSERT_TRUE(log.init());
    log.append("WARN", "portal_sync", "a\tb\r\nc");
    log.append("INFO", "lifecycle", "   ");
    const auto lines = lines_of(read_file(file()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "2025-03-04 7:05:09.123456 +00:00:00\tINFO\tlifecycle\taudit_file_log initialized");
    EXPECT_EQ(fields_of(lines[1]), (std::vector<std::string>{"2025-03-04 7:05:09.123456 +00:00:00",
                                                             "WARN", "portal_sync", "a b c"}));
    EXPECT_EQ(lines[2], "2025-03-04 7:05:09.123456 +00:00:00\tINFO\tlifecycle\t");
}

TEST_F(AuditLogTest, WritesNothingBeforeInitButPanicsStillGetThrough) {
    log.append("INFO", "lifecycle", "too early");
    EXPECT_FALSE(std::filesystem::exists(file()));
    log.append_from_panic("panicked at src/x.cpp:1:2:\nboom");
    EXPECT_EQ(
        read_file(file()),
        "2025-03-04 7:05:09.123456 +00:00:00\tERROR\tpanic\tpanicked at src/x.cpp:1:2: boom\n");
}

TEST_F(AuditLogTest, InitFailsWithoutALocalAppDataFolder) {
    FixedKnownFolders none{{}, dir / "tmp"};
    AuditLog orphan{none, clock};
    const auto result = orphan.init();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "data_local_dir unavailable");
    orphan.append("INFO", "lifecycle", "ignored");  // silent, no crash
}

TEST_F(AuditLogTest, InitReportsAnUncreatableFolder) {
    write_file(dir / "lad" / "Orvexia", "a file where the folder should be");
    const auto result = log.init();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("(os error"), std::string::npos);
    log.append("INFO", "lifecycle", "ignored");
}

TEST_F(AuditLogTest, RotatesOnlyAboveTheThreshold) {
    ASSERT_TRUE(log.init());
    // Exactly at the threshold: appended to the same file.
    std::filesystem::resize_file(file(), k_audit_rotate_above_bytes);
    log.append("INFO", "t", "kept");
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".1"));
    EXPECT_GT(std::filesystem::file_size(file()), k_audit_rotate_above_bytes);
    // Now above it: the next append moves the file aside first.
    const auto old_size = std::filesystem::file_size(file());
    write_file(file().string() + ".1", "previous generation\n");
    log.append("INFO", "t", "fresh");
    EXPECT_EQ(std::filesystem::file_size(file().string() + ".1"), old_size);
    const auto lines = lines_of(read_file(file()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fields_of(lines[0])[3], "fresh");
}

TEST_F(AuditLogTest, ConcurrentWritersNeverInterleaveOrLoseLinesAcrossARotation) {
    ASSERT_TRUE(log.init());
    // About 2 MB in all: one rotation happens mid-run and both generations hold everything.
    constexpr int k_threads = 8, k_lines = 1000;
    const std::string padding(200, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < k_lines; ++i) {
                log.append("INFO", "load",
                           std::to_string(t) + " " + std::to_string(i) + " " + padding);
            }
        });
    }
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE(std::filesystem::exists(file().string() + ".1"));
    std::set<std::pair<int, int>> seen;
    std::vector<int> next(k_threads, 0);
    for (const auto& path : {file().string() + ".1", file().string()}) {
        for (const auto& line : lines_of(read_file(path))) {
            const auto fields = fields_of(line);
            ASSERT_EQ(fields.size(), 4u) << line;
            if (fields[2] != "load")
                continue;
            int t = -1, i = -1;
            ASSERT_EQ(std::sscanf(fields[3].c_str(), "%d %d", &t, &i), 2) << line;
            ASSERT_EQ(fields[3], std::to_string(t) + " " + std::to_string(i) + " " + padding);
            EXPECT_EQ(i, next[t]) << "writer " << t << " out of order";
            next[t] = i + 1;
            seen.insert({t, i});
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(k_threads * k_lines));
}

// What is finally written is redacted: a secret that only becomes whole once
// the line is cleaned (a carriage return inside it is dropped) is blanked too,
// and so is one whose own characters the log writes escaped.
TEST(SanitizeAuditField, BlanksASecretInTheFormTheLogWritesIt) {
    const std::string token = "mgr-token-0123456789";
    const std::string password = "enrol\x1bpass\tword";
    ScopedSecret registered(token);
    register_secret(password);
    const std::pair<std::string, std::string> cases[] = {
        {"token=" + token.substr(0, 7) + "\r" + token.substr(7), "token=[REDACTED]"},
        {"token=\r" + token + "\r", "token=[REDACTED]"},
        {"pw=" + password, "pw=[REDACTED]"},
        {"pw=enrol\x1bpass\nword", "pw=[REDACTED]"},
        {"  " + password + "\r\n", "[REDACTED]"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sanitize_audit_field(in), out) << in;
}

TEST_F(AuditLogTest, SecretsNeverReachTheFile) {
    ASSERT_TRUE(log.init());
    register_secret("s3cr3t-agent-value");
    log.append("ERROR", "portal_sync", "request with s3cr3t-agent-value failed");
    EXPECT_EQ(read_file(file()).find("s3cr3t-agent-value"), std::string::npos);
    EXPECT_NE(read_file(file()).find("request with [REDACTED] failed"), std::string::npos);
    clear_registered_secrets();
}

// A secret is registered as bytes and may be logged in any of the spellings in
// which such bytes travel; both logs blank every one of them.
TEST_F(AuditLogTest, EverySpellingOfASecretIsBlankedInBothLogs) {
    ASSERT_TRUE(log.init());
    std::filesystem::create_directories(dir / "tmp");
    PanicLog panic_log{folders};
    const std::string secret = "\xFB\xFF\xBE-agent-secret\xFE";
    ScopedSecret registered(secret);
    const struct {
        const char* spelling;
        const char* text;
        const char* logged = "[REDACTED]";
    } cases[] = {
        {"the bytes themselves", "\xFB\xFF\xBE-agent-secret\xFE"},
        {"standard Base64", "+/++LWFnZW50LXNlY3JldP4="},
        {"URL-safe Base64", "-_--LWFnZW50LXNlY3JldP4="},
        {"URL-safe Base64 without padding", "-_--LWFnZW50LXNlY3JldP4"},
        {"standard Base64 without padding", "+/++LWFnZW50LXNlY3JldP4"},
        {"lower-case hex", "fbffbe2d6167656e742d736563726574fe"},
        {"upper-case hex", "FBFFBE2D6167656E742D736563726574FE"},
        {"Base64 with its solidus JSON-escaped", "+\\/++LWFnZW50LXNlY3JldP4="},
        {"Base64 JSON-escaped to ASCII", "\\u002b\\u002F++LWFnZW50LXNlY3JldP4\\u003d"},
        {"Base64 percent-encoded", "%2B%2F%2B%2BLWFnZW50LXNlY3JldP4%3D"},
        {"Base64 percent-encoded in small letters", "%2b%2f%2b%2bLWFnZW50LXNlY3JldP4%3d"},
        {"Base64 percent-encoded in part", "%2B/%2B%2BLWFnZW50LXNlY3JldP4="},
        {"hex percent-encoded", "%66%62ffbe2d6167656e742d736563726574fe"},
        {"the bytes percent-encoded", "%FB%FF%BE-agent-secret%fe"},
        // Inside the Base64 of a longer text: what encodes only the bytes before
        // the secret stays, the character it shares with them goes.
        {"Base64 of svc:<secret>", "c3ZjOvv/vi1hZ2VudC1zZWNyZXT+", "c3ZjO[REDACTED]"},
        {"Base64 of Bearer <secret>", "QmVhcmVyIPv/vi1hZ2VudC1zZWNyZXT+", "QmVhcmVyI[REDACTED]"},
        {"Base64 of Bearer <secret>, JSON-escaped", "QmVhcmVyIPv\\/vi1hZ2VudC1zZWNyZXT+",
         "QmVhcmVyI[REDACTED]"},
    };
    for (const auto& c : cases) {
        log.append("ERROR", "portal_sync", std::string("sent <") + c.text + ">");
        panic_log.append(std::string("sent <") + c.text + ">");
    }
    const auto audit_lines = lines_of(read_file(file()));
    const auto panic_lines = lines_of(read_file(dir / "tmp" / k_panic_log_name));
    ASSERT_EQ(audit_lines.size(), std::size(cases) + 1);
    ASSERT_EQ(panic_lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string logged = std::string("sent <") + cases[i].logged + ">";
        EXPECT_EQ(fields_of(audit_lines[i + 1])[3], logged) << cases[i].spelling;
        EXPECT_EQ(panic_lines[i], logged) << cases[i].spelling;
    }
}

// A portal error text can be this long, and the audit log is written from the
// window's thread: the line costs what the 4,000 bytes it keeps cost, however
// long the message (ten times the message, not ten times the cost).
TEST_F(AuditLogTest, ALongMessageWithASecretCostsOnlyWhatItsFieldKeeps) {
    ASSERT_TRUE(log.init());
    const std::string secret = "s3cr3t-agent-value";
    ScopedSecret registered(secret);
    std::map<std::size_t, std::string> messages;
    for (const std::size_t size : {1'000'000u, 10'000'000u}) {
        while (messages[size].size() < size)
            messages[size] += std::string(100, 'x') + secret;
    }
    const double ratio = testing::cost_ratio(
        [&](std::size_t size) { log.append("ERROR", "portal_sync", messages[size]); }, 1'000'000,
        10'000'000, 5);
    EXPECT_LT(ratio, 4.0);
    const auto lines = lines_of(read_file(file()));
    ASSERT_EQ(lines.size(), 11u);
    const auto fields = fields_of(lines.back());
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[3].size(), 3'990u + 3u);
    EXPECT_TRUE(
        fields[3].starts_with(std::string(100, 'x') + "[REDACTED]" + std::string(100, 'x')));
    EXPECT_EQ(lines.back().find(secret), std::string::npos);
}

TEST(AuditLevelFromClient, MapsThePagesLevelWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Warning ", "WARN"}, {"warn", "WARN"},  {"ERROR", "ERROR"}, {"error", "ERROR"},
        {"ERR", "INFO"},        {"debug", "INFO"}, {"", "INFO"},       {"info", "INFO"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(audit_level_from_client(in), out) << in;
}

TEST_F(AuditLogTest, ClientLinesAreCleanedLikeAnyOther) {
    ASSERT_TRUE(log.init());
    audit_log_client(log, " warning ", "page\tui", "clicked\nsave");
    const auto lines = lines_of(read_file(file()));
    EXPECT_EQ(fields_of(lines.back()),
              (std::vector<std::string>{"2025-03-04 7:05:09.123456 +00:00:00", "WARN", "page ui",
                                        "clicked save"}));
}

}  // namespace
}  // namespace orvexia
