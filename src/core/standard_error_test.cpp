#include "core/standard_error.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/panic.h"
#include "core/secrets.h"

namespace orvexia {
namespace {

struct ScopedSecret {
    explicit ScopedSecret(std::string_view secret) { register_secret(secret); }
    ~ScopedSecret() { clear_registered_secrets(); }
};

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
    // A line that never ends is written once it is long, so it is bounded.
    const std::string long_line(70 * 1024, 'x');
    err << long_line << std::flush;
    EXPECT_EQ(target.str(), "first line\nsecond: [REDACTED]\n" + long_line);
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
