#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia {

// The build-time half of the asset table: reads the page's build output and
// writes the C++ source that holds it.

// "'sha256-" + standard Base64 of the SHA-256 of `bytes` + "'".
std::string csp_sha256_source(std::string_view bytes);

// The contents of the inline <script> elements of an HTML file (those without a
// src attribute), in document order.
std::vector<std::string> inline_scripts(std::string_view html);

std::expected<std::string, std::string> brotli_compress(std::string_view bytes);

struct SourceFile {
    std::string key;    // "/" + path under the build output, "/" separated
    std::string bytes;  // the file as built
};

// Every regular file under `dist`, sorted by key.
std::expected<std::vector<SourceFile>, std::string> read_build_output(
    const std::filesystem::path& dist);

// The C++ source defining embedded_asset_table() for these files: each file as
// one Brotli stream, a script hash for each JavaScript file in key order, and
// each HTML file's inline-script hashes.
std::expected<std::string, std::string> generate_asset_source(const std::vector<SourceFile>& files);

}  // namespace orvexia
