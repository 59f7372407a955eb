#include "core/standard_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/panic.h"
#include "core/secrets.h"
#include "platform/process_info.h"
#include "platform/test_support.h"
#include "testing/escaped_spellings.h"
#include "testing/scoped_secret.h"
#include "testing/temp_dir.h"
#include "text/base64.h"

namespace orvexia {
namespace {

using testing::ScopedSecret;

// Where two long texts first differ, with a little of each around it: what a
// failed comparison of long lines shows.
std::string first_difference(std::string_view a, std::string_view b) {
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    if (at == a.size() && at == b.size())
        return "";
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "at byte " + std::to_string(at) + ": \"" + std::string(a.substr(from, 80)) +
           "\" against \"" + std::string(b.substr(from, 80)) + "\"";
}

class RedactedLineBufferTest : public ::testing::Test {
  protected:
    std::stringbuf target;
    RedactedLineBuffer buffer{target};
    std::ostream err{&buffer};
};

// A line is redacted whole, however many writes make it: a secret written in
// pieces, or with a URL's user information, never goes out.
TEST_F(RedactedLineBufferTest, RedactsEachLineWhole) {
    ScopedSecret secret("mgr-TOKEN-0123456789abcdefgh");
    err << "[orvexia] token mgr-TOK"
        << "EN-0123456" << 789 << "abcdefgh sent" << std::endl;
    err << "[orvexia] to https://svc:pw"
        << "@portal.example/x\n"
        << std::flush;
    EXPECT_EQ(target.str(),
              "[orvexia] token [REDACTED] sent\n[orvexia] to https://portal.example/x\n");
}

// Nothing of a line goes out before it ends, not even on a flush (standard
// error flushes after every write), so a secret across two writes is blanked.
TEST_F(RedactedLineBufferTest, HoldsALineUntilItEnds) {
    ScopedSecret secret("mgr-TOKEN-0123456789abcdefgh");
    err << "first line\nsecond: mgr-TOKEN-01" << std::flush;
    EXPECT_EQ(target.str(), "first line\n");
    err << "23456789abcdefgh\n";
    EXPECT_EQ(target.str(), "first line\nsecond: [REDACTED]\n");
    // A line that never ends is written once it is long, all but its last bytes
    // (which could still begin a secret), so it is bounded.
    const std::string long_line(70 * 1024, 'x');
    err << long_line << std::flush;
    const std::string before = "first line\nsecond: [REDACTED]\n";
    const std::string written = target.str();
    EXPECT_GT(written.size(), 64u * 1024);
    EXPECT_LE(written.size(), before.size() + long_line.size());
    EXPECT_EQ(first_difference(written, (before + long_line).substr(0, written.size())), "");
    err << "\n";
    EXPECT_EQ(first_difference(target.str(), before + long_line + "\n"), "");
}

// A line too long to hold whole is written in parts, cut where no secret and no
// URL's user information can stand across the cut: wherever the 64 KiB mark
// falls in one, in whatever spelling, it goes out blanked.
TEST_F(RedactedLineBufferTest, ALongLineIsCutWhereNoSecretOrUserInformationCrossesIt) {
    const std::string secret =
        "S3cret/AgentKey\xFF\xFF\xFF\xFF"
        "Bytes-0123456789";
    ScopedSecret registered(secret);
    const std::string base64 = encode_base64(secret, Base64Alphabet::standard, true);
    const struct {
        std::string name, piece, written;
    } cases[] = {
        {"the secret as it is", secret, "[REDACTED]"},
        {"its Base64", base64, "[REDACTED]"},
        {"its Base64 JSON-escaped", testing::json_escaped(base64, {}), "[REDACTED]"},
        {"its Base64 percent-encoded",
         testing::percent_encoded(base64, false, testing::outside_unreserved), "[REDACTED]"},
        {"a URL's user information", "https://svc:pw@host/x", "https://host/x"},
        {"a URL's user information that does not parse", "https://svc:pw/Secret9@host/x",
         "https://host/x"},
    };
    std::string filler;
    while (filler.size() < 64 * 1024)
        filler += "lorem ipsum, ";
    constexpr std::size_t k_mark = 64 * 1024;
    for (const auto& c : cases) {
        for (std::size_t split = 1; split < c.piece.size(); ++split) {
            SCOPED_TRACE(c.name + " split after " + std::to_string(split));
            target.str("");
            // The piece's first `split` bytes take the line past the mark.
            const std::string before = " " + filler.substr(0, k_mark - split);
            err << before << c.piece.substr(0, split) << std::flush;
            err << c.piece.substr(split) << " " << filler << std::flush;
            EXPECT_GT(target.str().size(), k_mark) << "the line is not held whole";
            err << " end\n";
            ASSERT_EQ(first_difference(target.str(), before + c.written + " " + filler + " end\n"),
                      "");
        }
    }
}

// Nor does a cut fall inside a character, which would be written as two
// invalid halves, with or without a secret registered.
TEST_F(RedactedLineBufferTest, ALongLineIsCutBetweenCharacters) {
    std::string line;
    while (line.size() < 200 * 1024)
        line += "\xC3\xA4\xE2\x80\x94\xF0\x9F\x94\x91";
    for (const bool with_secret : {false, true}) {
        SCOPED_TRACE(with_secret ? "a secret registered" : "no secret registered");
        std::optional<ScopedSecret> registered;
        if (with_secret)
            registered.emplace("mgr-TOKEN-0123456789abcdefgh");
        target.str("");
        for (std::size_t at = 0; at < line.size(); at += 1000)
            err << line.substr(at, 1000) << std::flush;
        EXPECT_GT(target.str().size(), 64u * 1024) << "the line is not held whole";
        err << "\n";
        EXPECT_EQ(first_difference(target.str(), line + "\n"), "");
    }
}

// What a line holds when the process ends goes out too, redacted: after a
// normal return from main (the exit handlers run), and through end_process_now.
TEST(StandardErrorAtTheEnd, WritesWhatALineHoldsRedacted) {
    const std::string secret = "mgr-TOKEN-0123456789abcdefgh";
    const std::pair<const char*, void (*)()> ends[] = {
        {"exit", [] { std::exit(0); }},
        {"end_process_now", [] { end_process_now(0); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        testing::TempDir tmp;
        const auto file = tmp / "stderr.txt";
        const auto ran = testing::result_in_child(
            [&, end = end] {
                std::filebuf written;
                written.open(file, std::ios::out);
                std::cerr.rdbuf(&written);
                register_secret(secret);
                redact_standard_error();
                std::cerr << "[orvexia] sent " << secret << " to https://svc:pw@host/x";
                end();
                return std::string("not ended");
            },
            std::chrono::seconds(60));
        ASSERT_EQ(ran, "");
        EXPECT_EQ(testing::read_file(file), "[orvexia] sent [REDACTED] to https://host/x");
    }
}

// Threads write their lines in pieces at the same time: each line goes out
// whole, none mixed with another's.
TEST_F(RedactedLineBufferTest, LinesOfThreadsNeverMix) {
    constexpr int k_threads = 4, k_lines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < k_lines; ++i)
                err << "thread " << t << " line " << i << " end" << std::endl;
        });
    }
    for (auto& t : threads)
        t.join();
    std::istringstream lines(target.str());
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d end", &t, &i), 2) << line;
        ASSERT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(k_threads * k_lines));
}

// A panic before the process has installed its hook is written to standard
// error too, as any other line there.
TEST_F(RedactedLineBufferTest, APanicWithoutAHookIsWrittenAsALine) {
    ScopedSecret secret("mgr-TOKEN-0123456789abcdefgh");
    std::streambuf* const before = std::cerr.rdbuf(&buffer);
    set_panic_hook(nullptr);
    report_panic({"src/x.cpp", 3, 9, "lost mgr-TOKEN-0123456789abcdefgh"});
    std::cerr.rdbuf(before);
    EXPECT_EQ(target.str(), "panicked at src/x.cpp:3:9:\nlost [REDACTED]\n");
}

}  // namespace
}  // namespace orvexia
