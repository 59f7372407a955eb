#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A writer killed between its first bytes and its rename, as a crash or a kill
// of the process leaves it.
void write_then_get_killed(const std::filesystem::path& target, const std::string& bytes) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = AtomicFileWriter::open(target);
        if (writer && writer->write(bytes))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer did not get as far as its first bytes";
}

TEST(AtomicFileWriter, TheNextWriteRemovesWhatAKilledWriteLeftBehind) {
    TempDir dir;
    const auto secret = dir / "portal-agent-secret.bin";
    write_then_get_killed(secret, "encrypted secret");
    // Each attempt cleans up after the one before.
    write_then_get_killed(secret, "encrypted secret");
    ASSERT_EQ(names_in(dir.path()).size(), 1u);  // one temporary, no target yet

    // Another file's temporary and files of other names are not this write's to remove.
    write_then_get_killed(dir / "portal-device-id.txt", "dev-1");
    write_file(dir / "portal-agent-secret.bin.tmp-short", "x");
    write_file(dir / "notes.txt", "x");

    ASSERT_TRUE(write_file_atomically(secret, "new"));
    EXPECT_EQ(read_file(secret), "new");
    std::set<std::string> left = names_in(dir.path());
    EXPECT_EQ(left.erase("portal-agent-secret.bin"), 1u);
    EXPECT_EQ(left.erase("portal-agent-secret.bin.tmp-short"), 1u);
    EXPECT_EQ(left.erase("notes.txt"), 1u);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(is_temporary_name("portal-device-id.txt", *left.begin())) << *left.begin();
}

TEST(AtomicFileWriter, AWriteInProgressKeepsItsTemporary) {
    TempDir dir;
    const auto target = dir / "portal-device-id.txt";
    auto slow = AtomicFileWriter::open(target);
    ASSERT_TRUE(slow) << slow.error();
    ASSERT_TRUE(slow->write("first"));
    ASSERT_TRUE(write_file_atomically(target, "second"));
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
    ASSERT_TRUE(slow->commit());
    EXPECT_EQ(read_file(target), "first");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"portal-device-id.txt"});
}

TEST(AtomicFileWriter, TemporaryNames) {
    const struct {
        const char* file;
        bool ours;
    } cases[] = {
        {"a.bin.tmp-0123456789az", true},
        {"a.bin.tmp-0123456789a", false},    // one short
        {"a.bin.tmp-0123456789azz", false},  // one long
        {"a.bin.tmp-0123456789aZ", false},   // not a letter of ours
        {"b.bin.tmp-0123456789az", false},   // another file's
        {"a.bin", false},
        {"xa.bin.tmp-0123456789az", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_temporary_name("a.bin", c.file), c.ours) << c.file;
}

}  // namespace
}  // namespace orvexia
