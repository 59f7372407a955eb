#include "config/asset_generator.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "platform/digest.h"
#include "text/base64.h"

namespace orvexia {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_script_file(std::string_view key) {
    return ends_with(key, ".js") || ends_with(key, ".mjs");
}

// A C++ string literal of arbitrary bytes: octal escapes, split in lines.
void write_bytes_literal(std::ostringstream& out, std::string_view bytes) {
    static const char* digits = "01234567";
    std::size_t column = 0;
    out << "\"";
    for (unsigned char c : bytes) {
        out << '\\' << digits[(c >> 6) & 7] << digits[(c >> 3) & 7] << digits[c & 7];
        column += 4;
        if (column >= 96) {
            out << "\"\n    \"";
            column = 0;
        }
    }
    out << "\"";
}

void write_text_literal(std::ostringstream& out, std::string_view text) {
    out << "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out << '\\';
        out << c;
    }
    out << "\"";
}

}  // namespace

std::string csp_sha256_source(std::string_view bytes) {
    // Standard Base64 with padding, as the policy's source expression takes it.
    const Sha256Digest digest = sha256(bytes);
    return "'sha256-" +
           base64_encode(
               std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
           "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    const std::string lower = lower_ascii(html);
    std::size_t at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        const std::size_t tag_end = lower.find('>', at);
        if (tag_end == std::string::npos)
            break;
        const std::string_view tag = std::string_view(lower).substr(at, tag_end - at);
        const std::size_t close = lower.find("</script", tag_end);
        if (close == std::string::npos)
            break;
        // "<script" must be the whole tag name, not "<scripts".
        const char after = lower.size() > at + 7 ? lower[at + 7] : '>';
        const bool is_tag = after == '>' || after == ' ' || after == '\t' || after == '\n' ||
                            after == '\r' || after == '/';
        if (is_tag && tag.find(" src=") == std::string_view::npos &&
            tag.find("\tsrc=") == std::string_view::npos &&
            tag.find("\nsrc=") == std::string_view::npos) {
            scripts.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
        }
        at = close + 8;
    }
    return scripts;
}

std::expected<std::string, std::string> brotli_compress(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    if (out.empty())
        out.resize(16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        return std::unexpected("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::expected<std::vector<SourceFile>, std::string> read_build_output(
    const std::filesystem::path& dist) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dist, ec)) {
        return std::unexpected("page build output not found: " + dist.string());
    }
    std::vector<SourceFile> files;
    for (auto it = std::filesystem::recursive_directory_iterator(dist, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        if (!in)
            return std::unexpected("cannot read " + it->path().string());
        files.push_back(
            {"/" + it->path().lexically_relative(dist).generic_string(), content.str()});
    }
    if (ec)
        return std::unexpected("cannot list " + dist.string() + ": " + ec.message());
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    return files;
}

std::expected<std::string, std::string> generate_asset_source(
    const std::vector<SourceFile>& input) {
    std::vector<const SourceFile*> files;
    for (const SourceFile& f : input)
        files.push_back(&f);
    std::sort(files.begin(), files.end(),
              [](const SourceFile* a, const SourceFile* b) { return a->key < b->key; });

    std::ostringstream out;
    out << "// Generated from the page's build output when the program is built. Do not edit.\n"
           "#include \"config/asset_table.h\"\n\n"
           "namespace orvexia {\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto stored = brotli_compress(files[i]->bytes);
        if (!stored)
            return std::unexpected(stored.error());
        out << "// " << files[i]->key << ": " << files[i]->bytes.size() << " bytes served\n";
        out << "constexpr unsigned char k_file_" << i << "[" << stored->size() + 1 << "] = ";
        write_bytes_literal(out, *stored);
        out << ";\n\n";
        // The literal's terminating NUL is not part of the stream.
        out << "constexpr std::size_t k_file_" << i << "_size = " << stored->size() << ";\n\n";
    }
    out << "const AssetEntry k_files[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out << "    {";
        write_text_literal(out, files[i]->key);
        out << ", {k_file_" << i << ", k_file_" << i << "_size}},\n";
    }
    if (files.empty())
        out << "    {\"\", {}},\n";
    out << "};\n\n";

    out << "const CspHash k_script_hashes[] = {\n";
    std::size_t script_count = 0;
    for (const SourceFile* f : files) {
        if (!is_script_file(f->key))
            continue;
        out << "    {CspHashKind::script, \"" << csp_sha256_source(f->bytes) << "\"},\n";
        ++script_count;
    }
    if (script_count == 0)
        out << "    {CspHashKind::script, \"\"},\n";
    out << "};\n\n";

    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    for (const SourceFile* f : files) {
        if (!ends_with(f->key, ".html"))
            continue;
        std::vector<std::string> hashes;
        for (const std::string& script : inline_scripts(f->bytes)) {
            hashes.push_back(csp_sha256_source(script));
        }
        pages.emplace_back(f->key, std::move(hashes));
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        out << "const CspHash k_page_" << i << "[] = {\n";
        for (const std::string& h : pages[i].second) {
            out << "    {CspHashKind::script, \"" << h << "\"},\n";
        }
        if (pages[i].second.empty())
            out << "    {CspHashKind::script, \"\"},\n";
        out << "};\n";
    }
    out << "\nconst PageHashes k_pages[] = {\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        out << "    {";
        write_text_literal(out, pages[i].first);
        out << ", {k_page_" << i << ", " << pages[i].second.size() << "}},\n";
    }
    if (pages.empty())
        out << "    {\"\", {}},\n";
    out << "};\n\n}  // namespace\n\n";
    out << "AssetTable embedded_asset_table() {\n"
        << "    return AssetTable(std::span(k_files, " << files.size() << "), "
        << "std::span(k_script_hashes, " << script_count << "), "
        << "std::span(k_pages, " << pages.size() << "));\n}\n\n}  // namespace orvexia\n";
    return out.str();
}

}  // namespace orvexia
