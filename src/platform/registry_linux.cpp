/*
 * Keeps a registry hive in one JSON file, so that callers of the registry interface work on Linux.
 * An operation loads the whole file into a RegistryImage, looks at or changes that image and, for
 * a change, writes all of it back; the handles carry only a path and their rights, so nothing is
 * cached between calls. load() and save() take no lock themselves: their callers hold the
 * registry's mutex from the load to the end of the save. A store path that could not be worked out
 * is kept as an error, which load() and save() hand back.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/owner_only_folder.h"
#include "platform/registry.h"
#include "text/hex.h"

namespace orvexia {
namespace {

using nlohmann::json;

// All or nothing: one malformed entry rejects the whole text. Skipping it instead would let the
// next save drop it from the file.
std::optional<RegistryImage> parse_store(const std::string& text) {
    // With exceptions off, a syntax error gives a discarded value, which is not an object, so the
    // check below also catches text that is not JSON.
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object())
        return std::nullopt;
    RegistryImage image;
    for (const auto& [path, values] : doc.items()) {
        if (!values.is_object())
            return std::nullopt;
        // Created before its values are read, so that a key without values still exists after a
        // reload.
        image.create_key(path);
        for (const auto& [name, value] : values.items()) {
            if (!value.is_object())
                return std::nullopt;
            const auto type = value.find("type");
            const auto data = value.find("data");
            // A negative number is held as signed and fails the unsigned test. The range is
            // checked on 64 bits because the later conversion to 32 bits would turn 4294967296
            // into 0.
            if (type == value.end() || !type->is_number_unsigned() ||
                type->get<std::uint64_t>() > 0xFFFFFFFFu || data == value.end() ||
                !data->is_string()) {
                return std::nullopt;
            }
            auto bytes = decode_hex(data->get<std::string>());
            if (!bytes)
                return std::nullopt;
            image.set_value(path, name,
                            RegistryValue{type->get<std::uint32_t>(), std::move(*bytes)});
        }
    }
    return image;
}

// create_key() hands out `all`, open_key() one of the other two. Reading is refused to `write`
// alone and changing to `read` alone, so `all` passes both checks.
enum class Rights { read, write, all };

// A handle refers to its registry without owning it, so the FileRegistry must outlive the handles
// it gives out.
class FileKey final : public RegistryKey {
  public:
    FileKey(const FileRegistry& store, std::string path, Rights rights)
        : store_(store), path_(std::move(path)), rights_(rights) {}

    std::expected<RegistryValue, std::string> query(std::string_view name) const override {
        if (rights_ == Rights::write)
            return std::unexpected(registry_error_text(reg_error::access_denied));
        std::lock_guard lock(store_.mutex());
        auto image = store_.load();
        if (!image)
            return std::unexpected(image.error());
        auto value = image->value(path_, name);
        if (!value)
            return std::unexpected(registry_error_text(reg_error::file_not_found));
        return std::move(*value);
    }

    std::expected<void, std::string> set(std::string_view name,
                                         const RegistryValue& value) override {
        if (rights_ == Rights::read)
            return std::unexpected(registry_error_text(reg_error::access_denied));
        // Held across load, change and save. If two threads loaded the same image, the later save
        // would erase the value the earlier one had added.
        std::lock_guard lock(store_.mutex());
        auto image = store_.load();
        if (!image)
            return std::unexpected(image.error());
        image->set_value(path_, name, value);
        return store_.save(*image);
    }

    std::expected<void, std::string> remove(std::string_view name) override {
        if (rights_ == Rights::read)
            return std::unexpected(registry_error_text(reg_error::access_denied));
        std::lock_guard lock(store_.mutex());
        auto image = store_.load();
        if (!image)
            return std::unexpected(image.error());
        // A missing value returns before the save, so the file is not rewritten for nothing.
        if (!image->remove_value(path_, name)) {
            return std::unexpected(registry_error_text(reg_error::file_not_found));
        }
        return store_.save(*image);
    }

  private:
    const FileRegistry& store_;
    std::string path_;
    Rights rights_;
};

}  // namespace

std::expected<RegistryImage, std::string> FileRegistry::load() const {
    if (!store_)
        return std::unexpected(store_.error());
    // A link planted at the store, or in place of its folder, is not followed:
    // the hive reads as empty, as with no store, and the next change replaces it.
    std::error_code ec;
    const auto file = std::filesystem::symlink_status(*store_, ec);
    if (file.type() == std::filesystem::file_type::not_found || std::filesystem::is_symlink(file) ||
        std::filesystem::is_symlink(std::filesystem::symlink_status(store_->parent_path(), ec))) {
        return RegistryImage{};
    }
    auto text = read_regular_file(*store_, k_registry_store_max_bytes);
    if (!text)
        return std::unexpected(text.error());
    auto image = parse_store(*text);
    if (!image)
        return std::unexpected(registry_error_text(reg_error::corrupt_store));
    return std::move(*image);
}

std::expected<void, std::string> FileRegistry::save(const RegistryImage& image) const {
    if (!store_)
        return std::unexpected(store_.error());
    json doc = json::object();
    // The image's maps are keyed by folded names. The file gets the spelling kept in key.path and
    // entry.first instead, so letter case survives a round trip.
    for (const auto& [folded, key] : image.keys()) {
        json values = json::object();
        for (const auto& [folded_name, entry] : key.values) {
            values[entry.first] = {{"type", entry.second.type},
                                   {"data", encode_hex(entry.second.bytes, /*upper_case=*/false)}};
        }
        doc[key.path] = std::move(values);
    }
    if (auto made = create_owner_only_folder(store_->parent_path()); !made)
        return std::unexpected(made.error());
    // With the default error handler dump() throws on invalid UTF-8 in a name; `replace` writes
    // U+FFFD in its place.
    return write_file_atomically(*store_,
                                 doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

std::expected<std::unique_ptr<RegistryKey>, std::string> FileRegistry::create_key(
    std::string_view path) {
    std::lock_guard lock(mutex_);
    auto image = load();
    if (!image)
        return std::unexpected(image.error());
    // Only a new key causes a write; asking for an existing one leaves the file as it is.
    if (!image->has_key(path)) {
        image->create_key(path);
        if (auto saved = save(*image); !saved)
            return std::unexpected(saved.error());
    }
    return std::make_unique<FileKey>(*this, std::string(path), Rights::all);
}

std::expected<std::unique_ptr<RegistryKey>, std::string> FileRegistry::open_key(
    std::string_view path, RegistryAccess access) {
    std::lock_guard lock(mutex_);
    auto image = load();
    if (!image)
        return std::unexpected(image.error());
    if (!image->has_key(path))
        return std::unexpected(registry_error_text(reg_error::file_not_found));
    return std::make_unique<FileKey>(*this, std::string(path),
                                     access == RegistryAccess::read ? Rights::read : Rights::write);
}

// Only builds the path. The folder that holds the store is made by save(), so merely reading
// creates nothing on disk.
std::expected<std::filesystem::path, std::string> standin_registry_store(
    const KnownFolders& folders) {
    auto base = folders.local_app_data();
    if (!base)
        return std::unexpected(base.error());
    return *base / "orvexia-standin" / "registry" / "HKEY_CURRENT_USER.json";
}

// A failed folder look-up is not reported here: the error goes into the FileRegistry and comes
// back from its first load().
std::unique_ptr<Registry> make_user_registry(const KnownFolders& folders) {
    return std::make_unique<FileRegistry>(standin_registry_store(folders));
}

}  // namespace orvexia
