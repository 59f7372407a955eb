/*
 * Gives a test its own folder, removed with its contents on destruction, and reads and writes
 * whole files in binary mode so that line endings stay untouched.
 */
#include "testing/temp_dir.h"

#include <cstdint>
#include <stdexcept>

#include "platform/random_bytes.h"

namespace orvexia::testing {

TempDir::TempDir() {
    // A new owner-only folder with a random name no other test run holds.
    constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A name already taken makes create_directory return false, and the next round draws a new
    // one. If random bytes are unavailable, the loop ends at once and the constructor throws.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[6];
        if (!system_random_bytes(random, sizeof random))
            break;
        std::string name = "orvexia-test-";
        for (const std::uint8_t b : random)
            name += letters[b % letters.size()];
        // Each byte picks one of 62 letters by remainder: 200 % 62 = 14 gives "o".
        const auto candidate = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be created");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Restores the owner's rights on the folder first, since a test may have taken them away and
    // removal would then fail.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void write_sparse_file(const std::filesystem::path& path, std::uintmax_t size) {
    write_file(path, "");
    // Extends the empty file with zero bytes without building them in memory, and throws if it
    // cannot.
    std::filesystem::resize_file(path, size);
}

}  // namespace orvexia::testing
