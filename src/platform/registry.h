#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/known_folders.h"

namespace orvexia {

// Value types as the registry numbers them.
namespace reg_type {
inline constexpr std::uint32_t sz = 1;
inline constexpr std::uint32_t expand_sz = 2;
inline constexpr std::uint32_t binary = 3;
inline constexpr std::uint32_t dword = 4;
inline constexpr std::uint32_t multi_sz = 7;
}  // namespace reg_type

// A value as the registry stores it: its type and its raw bytes (text types in
// UTF-16LE, normally ending in a NUL character).
struct RegistryValue {
    std::uint32_t type = reg_type::binary;
    std::string bytes;
    bool operator==(const RegistryValue&) const = default;
};

// Registry error codes the stand-ins report, with the system's texts.
namespace reg_error {
inline constexpr int file_not_found = 2;    // no such key or value
inline constexpr int access_denied = 5;     // the handle lacks the right
inline constexpr int corrupt_store = 1015;  // ERROR_BADDB
}  // namespace reg_error

// "The system cannot find the file specified. (os error 2)" and the like: the
// texts Windows gives for the codes above.
std::string registry_error_text(int code);

// An open key. A key opened for reading cannot set or delete values, one
// opened for writing cannot read them (access denied), as on Windows.
class RegistryKey {
  public:
    virtual ~RegistryKey() = default;
    virtual std::expected<RegistryValue, std::string> query(std::string_view name) const = 0;
    virtual std::expected<void, std::string> set(std::string_view name,
                                                 const RegistryValue& value) = 0;
    virtual std::expected<void, std::string> remove(std::string_view name) = 0;
};

enum class RegistryAccess { read, write };

// The current user's hive (HKEY_CURRENT_USER), the only one the desktop
// integration touches. Key paths are relative to it, with backslashes; key and
// value names compare without regard to letter case. Errors are the system's
// texts with " (os error N)".
class Registry {
  public:
    virtual ~Registry() = default;
    // Creates the key (with any missing parents) or opens it, non-volatile, all access.
    virtual std::expected<std::unique_ptr<RegistryKey>, std::string> create_key(
        std::string_view path) = 0;
    // Opens an existing key.
    virtual std::expected<std::unique_ptr<RegistryKey>, std::string> open_key(
        std::string_view path, RegistryAccess access) = 0;
};

// The text of a REG_SZ value: UTF-16LE with the terminating NUL (invalid UTF-8
// becomes U+FFFD first).
std::string registry_text_bytes(std::string_view utf8);
// UTF-16LE bytes as UTF-8, unpaired surrogates as U+FFFD; an odd last byte is
// not part of any character and is dropped. NUL characters are kept.
std::string registry_bytes_text(std::string_view utf16le);

// A hive held in memory: the keys that exist and their values, names kept as
// first written and matched without regard to letter case. Not locked.
class RegistryImage {
  public:
    struct Key {
        std::string path;
        std::map<std::string, std::pair<std::string, RegistryValue>> values;  // by folded name
    };

    bool has_key(std::string_view path) const;
    void create_key(std::string_view path);
    // Absent key or value: none.
    std::optional<RegistryValue> value(std::string_view path, std::string_view name) const;
    void set_value(std::string_view path, std::string_view name, RegistryValue value);
    // False when there was no such value.
    bool remove_value(std::string_view path, std::string_view name);
    const std::map<std::string, Key>& keys() const { return keys_; }

  private:
    std::map<std::string, Key> keys_;  // by folded path
};

// The most read of the stand-in's store: the agent keeps a handful of values in it.
inline constexpr std::size_t k_registry_store_max_bytes = 4 * 1024 * 1024;

// Linux stand-in: the hive as one JSON file (key path -> value name -> type and
// hex bytes), read afresh for every operation and replaced atomically on every
// change, so that separate runs of the agent see each other's registrations. A
// file that cannot be parsed makes every operation fail with ERROR_BADDB.
class FileRegistry final : public Registry {
  public:
    // `store` is the file, or why there is none (then every operation fails with it).
    explicit FileRegistry(std::expected<std::filesystem::path, std::string> store)
        : store_(std::move(store)) {}
    std::expected<std::unique_ptr<RegistryKey>, std::string> create_key(
        std::string_view path) override;
    std::expected<std::unique_ptr<RegistryKey>, std::string> open_key(
        std::string_view path, RegistryAccess access) override;

    // Reads the store; a missing file is an empty hive.
    std::expected<RegistryImage, std::string> load() const;
    std::expected<void, std::string> save(const RegistryImage& image) const;
    std::mutex& mutex() const { return mutex_; }

  private:
    std::expected<std::filesystem::path, std::string> store_;
    mutable std::mutex mutex_;  // one read-change-write at a time within the process
};

// `orvexia-standin/registry/HKEY_CURRENT_USER.json` in the local application-data
// folder.
std::expected<std::filesystem::path, std::string> standin_registry_store(
    const KnownFolders& folders);

// The user's hive: the file store over `folders`. When the local application-data
// folder is unknown every operation fails.
std::unique_ptr<Registry> make_user_registry(const KnownFolders& folders);

}  // namespace orvexia
