#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexia::shell {

// The desktop host's small facilities. Each is an interface so that the code
// using it runs without a display in tests; the host supplies the real ones.

// Opens a link in the user's default browser. Only http, https and mailto links
// are opened: the page must not be able to start local programs or files.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual std::expected<void, std::string> open(std::string_view url) = 0;
};

// True for the link kinds UrlOpener implementations accept.
bool url_openable(std::string_view url);

struct OsInformation {
    std::string platform;  // "linux"
    std::string family;    // "unix"
    std::string version;   // kernel release
    std::string arch;      // "x86_64", "aarch64"
    std::string hostname;
    std::string locale;  // empty when unknown
};

class OsInfo {
  public:
    virtual ~OsInfo() = default;
    virtual OsInformation info() = 0;
};

// uname and the environment's locale.
class SystemOsInfo final : public OsInfo {
  public:
    OsInformation info() override;
};

struct SaveDialogFilter {
    std::string name;                     // "PDF"
    std::vector<std::string> extensions;  // {"pdf"}
};

struct SaveDialogOptions {
    std::string title;
    std::string default_name;  // "signals.pdf"
    std::vector<SaveDialogFilter> filters;
};

class SaveDialog {
  public:
    virtual ~SaveDialog() = default;
    // The chosen path, or none when the user cancelled. Blocks until answered.
    virtual std::expected<std::optional<std::filesystem::path>, std::string> ask(
        const SaveDialogOptions& options) = 0;
};

class FileWriter {
  public:
    virtual ~FileWriter() = default;
    // Writes the whole file anew; a symbolic link at `path` is refused.
    virtual std::expected<void, std::string> write(const std::filesystem::path& path,
                                                   std::string_view bytes) = 0;
};

// The operating system's file writer (PosixFileWriter here).
std::unique_ptr<FileWriter> make_file_writer();

class PosixFileWriter final : public FileWriter {
  public:
    std::expected<void, std::string> write(const std::filesystem::path& path,
                                           std::string_view bytes) override;
};

class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual std::expected<void, std::string> notify(std::string_view title,
                                                    std::string_view body) = 0;
};

}  // namespace orvexia::shell
