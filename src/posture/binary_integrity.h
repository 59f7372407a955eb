#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/known_folders.h"
#include "posture/posture_records.h"

namespace orvexia {

inline constexpr const char* k_integrity_manifest_name = "orvexia-integrity.sha256";
// The most read of the manifest: 64 hex digits and any white space around them.
inline constexpr std::size_t k_integrity_manifest_max_bytes = 4096;

// SHA-256 of a file as 64 lower-case hex digits, read in chunks so that a large
// executable is never held in memory whole. Error: "read exe: " + the OS error.
std::expected<std::string, std::string> hash_executable_sha256(const std::filesystem::path& path);

// Hashes the running executable and compares it with the manifest beside it.
// Only reports; never fails, never blocks anything.
IntegrityReport check_binary_integrity(const KnownFolders& folders, std::ostream& err);

}  // namespace orvexia
