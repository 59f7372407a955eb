/*
 * Keeps registry keys and values in a RegistryImage and answers the Registry interface from it, so
 * code under test can run without touching the real one. Opening or creating a key yields a Key
 * handle that holds only a path, two access flags and a reference back, so each operation works on
 * the shared image, failure table and journal under the one mutex_. An operation checks access and
 * injected failures before it touches the image, and changes are journalled after they are made.
 * Handles must not outlive the registry that issued them.
 */
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "text/lower.h"

namespace orvexia::testing {

// The current user's hive in memory, with failures that tests inject per
// operation and key ("… (os error N)", as the system words them), and a journal
// of every change that reached the hive.
class FakeRegistry final : public Registry {
  public:
    // Opening for reading and for writing are separate operations, so a test can refuse one and
    // let the other through.
    enum class Op { create, open_read, open_write, query, set, remove };

    // Every later `op` on `key` fails with the code's text.
    void fail(Op op, const std::string& key, int code = reg_error::access_denied) {
        std::lock_guard lock(mutex_);
        // The lower-cased key makes matching ignore letter case: a failure set for "Software\App"
        // also hits "SOFTWARE\app". A second call for the same operation and key replaces the
        // first text.
        failures_[{op, to_lower_unicode(key)}] = registry_error_text(code);
    }
    void clear_failures() {
        std::lock_guard lock(mutex_);
        failures_.clear();
    }

    // Direct access for arranging and checking.
    void put(const std::string& key, const std::string& name, RegistryValue value) {
        // Arranged values bypass note(), so the journal holds only what was done through the
        // Registry interface.
        std::lock_guard lock(mutex_);
        image_.set_value(key, name, std::move(value));
    }
    void put_key(const std::string& key) {
        std::lock_guard lock(mutex_);
        image_.create_key(key);
    }
    std::optional<RegistryValue> get(const std::string& key, const std::string& name) const {
        std::lock_guard lock(mutex_);
        return image_.value(key, name);
    }
    bool has_key(const std::string& key) const {
        std::lock_guard lock(mutex_);
        return image_.has_key(key);
    }
    // "set <key>\<name>", "delete <key>\<name>", "create <key>", in order.
    std::vector<std::string> journal() const {
        std::lock_guard lock(mutex_);
        return journal_;
    }
    // Also called for each journal line, to interleave it with other fakes.
    std::function<void(const std::string&)> on_change;

    std::expected<std::unique_ptr<RegistryKey>, std::string> create_key(
        std::string_view path) override {
        std::lock_guard lock(mutex_);
        // Checked before existence, so an injected failure also refuses a key that is already
        // there.
        if (auto f = failure(Op::create, path))
            return std::unexpected(*f);
        // Creating an existing key succeeds but leaves no journal line.
        if (!image_.has_key(path)) {
            image_.create_key(path);
            note("create " + std::string(path));
        }
        return std::make_unique<Key>(*this, std::string(path), true, true);
    }

    std::expected<std::unique_ptr<RegistryKey>, std::string> open_key(
        std::string_view path, RegistryAccess access) override {
        std::lock_guard lock(mutex_);
        const bool write = access == RegistryAccess::write;
        if (auto f = failure(write ? Op::open_write : Op::open_read, path))
            return std::unexpected(*f);
        if (!image_.has_key(path))
            return std::unexpected(registry_error_text(reg_error::file_not_found));
        // The flags exclude each other: a handle opened for writing refuses query() with
        // access_denied, and one opened for reading refuses set() and remove(). Only create_key
        // gives both rights.
        return std::make_unique<Key>(*this, std::string(path), !write, write);
    }

  private:
    class Key final : public RegistryKey {
      public:
        Key(FakeRegistry& hive, std::string path, bool can_read, bool can_write)
            : hive_(hive), path_(std::move(path)), read_(can_read), write_(can_write) {}

        std::expected<RegistryValue, std::string> query(std::string_view name) const override {
            std::lock_guard lock(hive_.mutex_);
            if (!read_)
                return std::unexpected(registry_error_text(reg_error::access_denied));
            // Looked up on every call, so a failure injected after the key was opened still takes
            // effect on this handle, and clear_failures() lifts it again.
            if (auto f = hive_.failure(Op::query, path_))
                return std::unexpected(*f);
            auto value = hive_.image_.value(path_, name);
            if (!value)
                return std::unexpected(registry_error_text(reg_error::file_not_found));
            return *value;
        }
        std::expected<void, std::string> set(std::string_view name,
                                             const RegistryValue& value) override {
            std::lock_guard lock(hive_.mutex_);
            if (!write_)
                return std::unexpected(registry_error_text(reg_error::access_denied));
            if (auto f = hive_.failure(Op::set, path_))
                return std::unexpected(*f);
            hive_.image_.set_value(path_, name, value);
            // The line carries the path as the caller spelled it when opening, not the lower-cased
            // form used for failures.
            hive_.note("set " + path_ + "\\" + std::string(name));
            return {};
        }
        std::expected<void, std::string> remove(std::string_view name) override {
            std::lock_guard lock(hive_.mutex_);
            if (!write_)
                return std::unexpected(registry_error_text(reg_error::access_denied));
            if (auto f = hive_.failure(Op::remove, path_))
                return std::unexpected(*f);
            // A missing value reports file_not_found and returns before note(), so the journal
            // shows no deletion that did not happen.
            if (!hive_.image_.remove_value(path_, name)) {
                return std::unexpected(registry_error_text(reg_error::file_not_found));
            }
            hive_.note("delete " + path_ + "\\" + std::string(name));
            return {};
        }

      private:
        FakeRegistry& hive_;
        std::string path_;
        bool read_, write_;
    };

    // The caller must already hold mutex_, which is not recursive; locking here would hang.
    std::optional<std::string> failure(Op op, std::string_view key) const {
        const auto it = failures_.find({op, to_lower_unicode(key)});
        if (it == failures_.end())
            return std::nullopt;
        return it->second;
    }
    // Runs with the caller's lock on mutex_ held, which keeps journal and callback in the same
    // order. An on_change callback must therefore not call back into this registry or its handles.
    void note(std::string line) {
        journal_.push_back(line);
        if (on_change)
            on_change(line);
    }

    mutable std::mutex mutex_;
    RegistryImage image_;
    std::map<std::pair<Op, std::string>, std::string> failures_;
    std::vector<std::string> journal_;
};

}  // namespace orvexia::testing
