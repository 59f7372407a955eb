#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "platform/test_support.h"
#include "testing/peak_memory.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::read_file;
using testing::write_file;
using testing::write_sparse_file;

// What each way of reading or appending to a file answers for `path`: its error
// text, or "ok".
struct FileUse {
    const char* name;
    std::function<std::string(const std::filesystem::path&)> use;
};

template <class T>
std::string answer(const std::expected<T, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

const FileUse k_appending = {
    "append_to_file", [](const auto& path) { return answer(append_to_file(path, "line\n")); }};

const FileUse k_uses[] = {
    k_appending,
    {"read_whole_file", [](const auto& path) { return answer(read_whole_file(path, 1024)); }},
    {"read_regular_file", [](const auto& path) { return answer(read_regular_file(path, 1024)); }},
    {"read_regular_file, a folder link followed",
     [](const auto& path) { return answer(read_regular_file(path, 1024, FolderLink::followed)); }},
    {"read_file_tail", [](const auto& path) { return answer(read_file_tail(path, 16)); }},
    {"sha256_file_hex", [](const auto& path) { return answer(sha256_file_hex(path)); }},
};

// A planted pipe has nobody at its other end: an open that waited for one would
// hold the caller (and every thread behind its lock) for good. Each use is
// refused at once instead; the child process turns a hang into a failure.
TEST(FileIo, APipeIsRefusedWithoutWaitingForItsOtherEnd) {
    testing::TempDir dir;
    const auto pipe = dir / "audit.log";
    ASSERT_TRUE(testing::make_named_pipe(pipe));
    for (const auto& use : k_uses) {
        const auto answered =
            testing::result_in_child([&] { return use.use(pipe); }, std::chrono::seconds(20));
        EXPECT_EQ(answered.value_or("<still waiting on the pipe>"), "not a regular file")
            << use.name;
    }
}

// A folder and a device are no regular file either.
TEST(FileIo, OnlyARegularFileIsUsed) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    for (const auto& use : k_uses) {
        const bool appends = use.name == k_appending.name;
        EXPECT_EQ(use.use(dir / "folder"),
                  appends ? "Is a directory (os error 21)" : "not a regular file")
            << use.name;
        EXPECT_EQ(use.use("/dev/null"), "not a regular file") << use.name;
        EXPECT_EQ(use.use(dir / "missing"),
                  appends ? "ok" : "No such file or directory (os error 2)")
            << use.name;
        std::filesystem::remove(dir / "missing");
    }
}

// In a shared folder (the temporary folder of the Linux stand-in is /tmp without
// TMPDIR) another user may have made the file first: its lines would land in
// their file, and its tail would be read back as the agent's own.
TEST(FileIo, TheLogsRefuseAFileAnotherUserOwns) {
    testing::TempDir dir;
    const auto planted = dir / "orvexia-panic.log";
    write_file(planted, "theirs\n");
    if (!testing::give_to_another_user(planted))
        GTEST_SKIP() << "this user cannot give a file away";
    EXPECT_EQ(answer(append_to_file(planted, "ours\n")), "owned by another user");
    EXPECT_EQ(answer(read_file_tail(planted, 1024)), "owned by another user");
    EXPECT_EQ(read_file(planted), "theirs\n");
}

TEST(FileIo, TheTailIsTheLastBytesOfTheFile) {
    testing::TempDir dir;
    const auto file = dir / "log";
    write_file(file, "0123456789");
    const struct {
        std::size_t max_bytes;
        const char* tail;
    } cases[] = {{0, ""}, {4, "6789"}, {10, "0123456789"}, {64, "0123456789"}};
    for (const auto& c : cases)
        EXPECT_EQ(read_file_tail(file, c.max_bytes).value(), c.tail) << c.max_bytes;
    ASSERT_TRUE(append_to_file(file, "ab"));
    EXPECT_EQ(read_file_tail(file, 3).value(), "9ab");
}

// The reads of a whole file, each with the most its file may hold.
struct BoundedRead {
    const char* name;
    std::function<std::expected<std::string, std::string>(const std::filesystem::path&,
                                                          std::size_t)>
        read;
};
const BoundedRead k_bounded_reads[] = {
    {"read_whole_file",
     [](const auto& path, std::size_t max) { return read_whole_file(path, max); }},
    {"read_regular_file",
     [](const auto& path, std::size_t max) { return read_regular_file(path, max); }},
    {"read_regular_file, a folder link followed",
     [](const auto& path, std::size_t max) {
         return read_regular_file(path, max, FolderLink::followed);
     }},
};

// A file is refused on its size, before anything of it is read: one that claims
// a gigabyte (a sparse file) costs nothing.
TEST(FileIo, AWholeFileIsReadOnlyWithinItsBound) {
    testing::TempDir dir;
    const auto file = dir / "portal-device-id.txt";
    for (const auto& read : k_bounded_reads) {
        SCOPED_TRACE(read.name);
        write_file(file, "0123456789");
        EXPECT_EQ(read.read(file, 10).value(), "0123456789");
        EXPECT_EQ(read.read(file, 9).error(), "portal-device-id.txt is larger than 9 bytes");
        write_file(file, "");
        EXPECT_EQ(read.read(file, 0).value(), "");
        write_sparse_file(file, std::uintmax_t{1} << 30);
        std::expected<std::string, std::string> sparse;
        const std::uint64_t growth =
            testing::peak_memory_growth([&] { sparse = read.read(file, 4096); });
        EXPECT_EQ(sparse.error(), "portal-device-id.txt is larger than 4096 bytes");
        EXPECT_LT(growth, testing::k_mebibyte);
    }
}

// A file can hold more than its size said when it was opened: it grows while
// it is read, or reports no size at all (this process's page map: 8 bytes for
// every page of its address space, some 256 GiB, under a size of 0). Each read
// stops at its bound; one that read to the end would not end (the child turns
// that into a failure).
TEST(FileIo, AReadStopsAtItsBoundWhateverTheSizeSaid) {
    const auto page_map = [] {
        return std::filesystem::path("/proc") / std::to_string(::getpid()) / "pagemap";
    };
    if (!std::filesystem::exists(page_map()))
        GTEST_SKIP() << "no page map to read";
    constexpr std::size_t k_bound = 1 << 20;
    for (const auto& read : k_bounded_reads) {
        const auto answered = testing::result_in_child(
            [&] { return answer(read.read(page_map(), k_bound)); }, std::chrono::seconds(60));
        EXPECT_EQ(answered.value_or("<still reading>"), "pagemap is larger than 1048576 bytes")
            << read.name;
    }
    const auto tail = testing::result_in_child(
        [&] {
            auto bytes = read_file_tail(page_map(), k_bound);
            return bytes ? std::to_string(bytes->size()) + " bytes" : bytes.error();
        },
        std::chrono::seconds(60));
    EXPECT_EQ(tail.value_or("<still reading>"), "1048576 bytes");
}

}  // namespace
}  // namespace orvexia
