/*
 * Tests the file hash against known digests, then the whole integrity check on small executables
 * in temporary directories. Each manifest case writes "abc" as the executable, so the computed
 * hash is the same throughout and only the manifest decides the outcome. The last test covers an
 * executable that is missing or whose path is unknown. The log goes to a string stream, where the
 * tests look for exact wording.
 */
#include "posture/binary_integrity.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(Sha256File, StreamsLargeFilesToTheStandardDigest) {
    TempDir dir;
    write_file(dir / "abc", "abc");
    EXPECT_EQ(hash_executable_sha256(dir / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes: many read chunks, one digest.
    write_file(dir / "million", std::string(1'000'000, 'a'));
    EXPECT_EQ(hash_executable_sha256(dir / "million"),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    const auto missing = hash_executable_sha256(dir / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "read exe: No such file or directory (os error 2)");
}

// The SHA-256 of "abc", the content every manifest case writes as its executable.
constexpr const char* k_abc_hash =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Each ASCII character becomes its own byte followed by a zero byte, so "a" gives 0x61 0x00. The
// mark is the bytes 0xFF 0xFE.
std::string utf16le(const std::string& ascii, bool with_bom) {
    std::string out = with_bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string upper(std::string s) {
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(BinaryIntegrity, ManifestVariants) {
    struct Case {
        const char* name;
        // Optional, so that an empty manifest (a mismatch) can be told from a missing one
        // (development mode).
        std::optional<std::string> manifest;  // absent: no manifest file
        const char* status;
        std::optional<std::string> expected;
    };
    const std::string hash = k_abc_hash;
    // The comparison takes in the whole trimmed text, so a byte-order mark or a file name stays in
    // the expected value and causes a mismatch. In the garbage row 0xC3 needs a continuation byte
    // and 0x28 is none, so it is not UTF-8; its length is given because it contains a NUL. The
    // longest manifest has 64 + 4096 = 4160 bytes, over the limit of 4096.
    const Case cases[] = {
        {"match", hash, "verified", hash},
        {"upper case with line break", upper(hash) + "\r\n", "verified", hash},
        {"surrounding white space", "  \n" + hash + " \t\n", "verified", hash},
        {"other hash", std::string(64, '0'), "mismatch", std::string(64, '0')},
        {"hash and file name", upper(hash) + "  orvexia-agent.exe\n", "mismatch",
         hash + "  orvexia-agent.exe"},
        {"empty", "", "mismatch", ""},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF" + hash, "mismatch", "\xEF\xBB\xBF" + hash},
        {"utf-16 with byte-order mark", utf16le(hash, true), "manifest_missing", std::nullopt},
        // Without a mark the NUL-interleaved digits are valid UTF-8, so it is read and differs.
        {"utf-16 without byte-order mark", utf16le(hash, false), "mismatch", utf16le(hash, false)},
        {"garbage bytes", std::string("\xC3\x28\x00\x80", 4), "manifest_missing", std::nullopt},
        {"missing", std::nullopt, "manifest_missing", std::nullopt},
        // Not read: past its bound it holds more than the bare hash.
        {"longer than a manifest can be", hash + std::string(k_integrity_manifest_max_bytes, 'x'),
         "mismatch", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so no manifest is left over from the one before.
        TempDir dir;
        const auto exe = dir / "orvexia-agent";
        write_file(exe, "abc");
        if (c.manifest)
            write_file(dir / k_integrity_manifest_name, *c.manifest);
        FixedKnownFolders folders(dir.path(), dir.path(), exe);
        std::ostringstream err;
        const IntegrityReport r = check_binary_integrity(folders, err);
        EXPECT_EQ(r.status_code, c.status);
        EXPECT_EQ(r.expected_sha256, c.expected);
        EXPECT_EQ(r.sha256, hash);
        EXPECT_EQ(r.exe_path, exe.string());
        // Both flags follow from the status: `ok` only when verified, `dev_mode` only when the
        // manifest counts as missing. A mismatch sets neither.
        EXPECT_EQ(r.ok, std::string(c.status) == "verified");
        EXPECT_EQ(r.dev_mode, std::string(c.status) == "manifest_missing");
        if (!c.manifest) {
            EXPECT_NE(err.str().find("[orvexia][integrity] No manifest file found — reporting "
                                     "dev_mode (yellow)\n"),
                      std::string::npos);
        }
    }
}

TEST(BinaryIntegrity, UnreadableOrUnknownExecutable) {
    TempDir dir;
    std::ostringstream err;
    // The path is known but no file is there, so the report still carries the path while the hash
    // stays empty.
    FixedKnownFolders unreadable(dir.path(), dir.path(), dir / "gone.exe");
    IntegrityReport r = check_binary_integrity(unreadable, err);
    EXPECT_EQ(r.status_code, "hash_failed");
    EXPECT_EQ(r.exe_path, (dir / "gone.exe").string());
    EXPECT_EQ(r.sha256, "");
    EXPECT_FALSE(r.ok || r.dev_mode);
    EXPECT_NE(err.str().find("[orvexia][integrity] Cannot hash exe: read exe: "),
              std::string::npos);

    // Without the third argument there is no executable path, so the check stops at its first
    // step.
    FixedKnownFolders no_path(dir.path(), dir.path());
    // The same stream is used again, so it holds the lines of both runs; the searches look for
    // messages that differ.
    r = check_binary_integrity(no_path, err);
    EXPECT_EQ(r.status_code, "exe_path_failed");
    EXPECT_EQ(r.exe_path, "");
    EXPECT_FALSE(r.ok || r.dev_mode);
    EXPECT_NE(err.str().find("[orvexia][integrity] Cannot resolve own exe path: "),
              std::string::npos);
}

}  // namespace
}  // namespace orvexia
