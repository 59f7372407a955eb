/*
 * Encrypts and authenticates blobs with AES-256-GCM under a key file that belongs to the user.
 * protect() gets the key through load_or_create_key(), which makes the file on first use, while
 * unprotect() goes straight to read_key() and never creates one. The key is read from disk on each
 * call and wiped from the caller's buffer after use, so a protector object holds no more than the
 * path. Both directions must agree on the blob layout and feed the cipher in the same order:
 * header, then data, then tag.
 */
#include "platform/data_protector.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/file_io.h"
#include "platform/os_error.h"
#include "platform/owner_only_folder.h"
#include "text/hex.h"

namespace orvexia {
namespace {

// Five bytes that open the blob and are also authenticated as associated data, so the tag covers
// the version byte too.
constexpr std::string_view k_magic = "OVDP\x01";
constexpr std::size_t k_key_size = 32;
constexpr std::size_t k_nonce_size = 12;
constexpr std::size_t k_tag_size = 16;
// The key's temporary: "<key file>.new-" and 16 hex digits.
constexpr std::string_view k_temp_infix = ".new-";
constexpr std::size_t k_temp_tag_size = 8;
constexpr std::string_view k_hex = "0123456789abcdef";

// For the key name "user.key" the prefix is 8 + 5 = 13 characters, so a match is exactly 29 long.
// The length is compared first, which keeps both substr offsets in range. Upper-case digits do not
// match, in step with the lower-case encoding used when the name is made.
bool is_key_temporary_name(std::string_view key_name, std::string_view file_name) {
    const std::size_t prefix = key_name.size() + k_temp_infix.size();
    return file_name.size() == prefix + 2 * k_temp_tag_size && file_name.starts_with(key_name) &&
           file_name.substr(key_name.size(), k_temp_infix.size()) == k_temp_infix &&
           file_name.substr(prefix).find_first_not_of(k_hex) == std::string_view::npos;
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The key, or none when the file is missing, not a regular file of ours, or not
// exactly one key long. Opened without waiting, so that a pipe planted in its
// place is refused rather than waited on.
std::optional<std::string> read_key(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // One byte more than a key, so that a longer file reads as 33 bytes and is refused instead of
    // passing as its first 32.
    std::string key(k_key_size + 1, '\0');
    ssize_t n = -1;
    // The checks are made on the open descriptor, not the path, so the file cannot be swapped
    // between check and read. When one fails, n stays -1 and the length test below refuses the
    // file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        n = ::read(fd, key.data(), key.size());
    }
    ::close(fd);
    if (n != static_cast<ssize_t>(k_key_size)) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    key.resize(k_key_size);
    return key;
}

// Creates the key file once: written under a temporary name and linked into
// place, so a racing process either wins or reads the winner's whole key.
std::expected<std::string, std::string> load_or_create_key(const std::filesystem::path& file) {
    if (auto key = read_key(file))
        return *key;
    if (auto made = create_owner_only_folder(file.parent_path()); !made)
        return std::unexpected("create " + file.parent_path().string() + ": " + made.error());
    // A link planted at the key file is not followed (read_key refuses it); like
    // a missing key it makes way for a new one.
    std::error_code ec;
    // Just a link is removed. A regular file of the wrong length stays, makes the link() below
    // fail with EEXIST, and ends in the "key file unusable" error, so existing key data is never
    // overwritten.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)))
        std::filesystem::remove(file, ec);
    std::string key(k_key_size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) !=
        1) {
        return std::unexpected(std::string("no random bytes for the key"));
    }
    // A creator killed before it linked its key into place left the key behind
    // under its temporary name.
    remove_abandoned_temporaries(file.parent_path(), [&](std::string_view name) {
        return is_key_temporary_name(file.filename().string(), name);
    });
    // A name of its own for each creator, so racing creators never share one.
    std::filesystem::path temp;
    int fd = -1;
    // Another round is taken when a clean-up removed the new file before it was held; a failed
    // open ends the attempt at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        unsigned char tag[k_temp_tag_size];
        RAND_bytes(tag, sizeof tag);
        const std::string suffix =
            std::string(k_temp_infix) + encode_hex(tag, /*upper_case=*/false);
        temp = file;
        temp += suffix;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return std::unexpected("create key: " + os_error_text(errno));
        if (!hold_temporary(fd, temp)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return std::unexpected("create key: " + os_error_text(EEXIST));
    // Synced before it is linked, so the final name does not appear ahead of the key's bytes on
    // disk.
    const bool written =
        ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // link() fails when the target exists, whereas a rename would replace a key that another
    // process may already have encrypted with.
    const bool linked = written && ::link(temp.c_str(), file.c_str()) == 0;
    // Saved here because unlink() and close() may change errno.
    const int link_errno = errno;
    // Unlinked while still held, so no clean-up races for it.
    ::unlink(temp.c_str());
    ::close(fd);
    OPENSSL_cleanse(key.data(), key.size());
    if (!written)
        return std::unexpected(std::string("write key failed"));
    // EEXIST is the lost race, not a failure: the file already there is read next.
    if (!linked && link_errno != EEXIST)
        return std::unexpected("create key: " + os_error_text(link_errno));
    // Read back even by the winner. A loser must drop its own key, since blobs made under it could
    // not be opened with the one on disk.
    if (auto winner = read_key(file))
        return *winner;
    return std::unexpected(std::string("key file unusable: ") + file.string());
}

}  // namespace

// The blob is header, nonce, ciphertext and tag: a 7-byte text gives 5 + 12 + 7 + 16 = 40 bytes.
std::expected<std::string, std::string> LinuxDataProtector::protect(std::string_view plain) const {
    auto key = load_or_create_key(key_file_);
    if (!key)
        return std::unexpected(key.error());
    std::string blob(k_magic);
    std::string nonce(k_nonce_size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(nonce.size()));
    blob += nonce;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    std::string out(plain.size(), '\0');
    std::string tag(k_tag_size, '\0');
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key->data()),
                                        reinterpret_cast<const unsigned char*>(nonce.data())) == 1;
    // A null output pointer marks the input as associated data, authenticated but not encrypted.
    // It has to come before the plaintext.
    ok = ok && EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                                 reinterpret_cast<const unsigned char*>(k_magic.data()),
                                 static_cast<int>(k_magic.size())) == 1;
    // GCM does not pad, so the ciphertext is as long as the plaintext and `out` needs no spare
    // block.
    ok = ok && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                                 reinterpret_cast<const unsigned char*>(plain.data()),
                                 static_cast<int>(plain.size())) == 1;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len,
                                   &len) == 1;
    // The tag exists only once the final step has run.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(k_tag_size),
                                   tag.data()) == 1;
    OPENSSL_cleanse(key->data(), key->size());
    if (!ok)
        return std::unexpected(std::string("AES-GCM encryption failed"));
    blob += out;
    blob += tag;
    return blob;
}

std::optional<std::string> LinuxDataProtector::unprotect(std::string_view blob) const {
    // The smallest blob is 5 + 12 + 16 = 33 bytes, the protection of an empty text. Anything
    // shorter would make the unsigned subtraction for the ciphertext length wrap around.
    if (blob.size() < k_magic.size() + k_nonce_size + k_tag_size || !blob.starts_with(k_magic)) {
        return std::nullopt;
    }
    // Not load_or_create_key(): a freshly made key could not open an existing blob.
    auto key = read_key(key_file_);
    if (!key)
        return std::nullopt;
    const std::string_view nonce = blob.substr(k_magic.size(), k_nonce_size);
    const std::string_view cipher = blob.substr(
        k_magic.size() + k_nonce_size, blob.size() - k_magic.size() - k_nonce_size - k_tag_size);
    std::string tag(blob.substr(blob.size() - k_tag_size));
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    std::string plain(cipher.size(), '\0');
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key->data()),
                                        reinterpret_cast<const unsigned char*>(nonce.data())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                                 reinterpret_cast<const unsigned char*>(k_magic.data()),
                                 static_cast<int>(k_magic.size())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                 reinterpret_cast<const unsigned char*>(cipher.data()),
                                 static_cast<int>(cipher.size())) == 1;
    // The expected tag must be set before the final step, which compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(k_tag_size),
                                   tag.data()) == 1;
    // The tag check: a damaged or foreign blob fails here.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                                   &len) == 1;
    OPENSSL_cleanse(key->data(), key->size());
    if (!ok) {
        // Decryption has already written bytes here before the tag was checked, so unauthenticated
        // output is wiped and not returned.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

// Builds the path without touching the disk; the folder is made when a key is first created.
std::optional<std::filesystem::path> user_data_protection_key_file(const KnownFolders& folders) {
    auto base = folders.local_app_data();
    if (!base)
        return std::nullopt;
    return *base / "Orvexia" / "data-protection.key";
}

namespace {

// Stands in when there is no place for a key, so callers get a working object and need no null
// check.
class UnavailableProtector final : public DataProtector {
  public:
    std::expected<std::string, std::string> protect(std::string_view) const override {
        return std::unexpected(std::string("no local application-data folder"));
    }
    std::optional<std::string> unprotect(std::string_view) const override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<DataProtector> make_data_protector(std::filesystem::path key_file) {
    return std::make_unique<LinuxDataProtector>(std::move(key_file));
}

std::unique_ptr<DataProtector> make_user_data_protector(const KnownFolders& folders) {
    if (auto file = user_data_protection_key_file(folders))
        return make_data_protector(*file);
    return std::make_unique<UnavailableProtector>();
}

}  // namespace orvexia
