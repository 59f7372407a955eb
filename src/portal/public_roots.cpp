#include "portal/public_roots.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/x509.h>

#include "core/panic.h"
#include "text/base64.h"

namespace orvexia {
namespace {

// The bytes of the PEM block: marker lines dropped, the rest decoded.
std::string der_of(std::string_view pem) {
    std::string body;
    for (std::size_t start = 0; start < pem.size();) {
        std::size_t end = pem.find('\n', start);
        if (end == std::string_view::npos)
            end = pem.size();
        const std::string_view line = pem.substr(start, end - start);
        if (!line.starts_with("-----"))
            body += line;
        start = end + 1;
    }
    auto der = base64_decode_strict(body);
    // The bundle is part of the build; a root that does not decode is a build fault.
    expect(der.has_value(), "compiled-in public root is not Base64");
    return std::move(*der);
}

// One DER element at `at`: its tag byte, and where its contents start and end.
struct Element {
    unsigned char tag = 0;
    std::size_t begin = 0, end = 0;
};

bool read_element(std::string_view der, std::size_t at, Element& out) {
    if (at + 2 > der.size())
        return false;
    out.tag = static_cast<unsigned char>(der[at]);
    std::size_t length = static_cast<unsigned char>(der[at + 1]);
    std::size_t pos = at + 2;
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        if (octets == 0 || octets > 4 || pos + octets > der.size())
            return false;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i)
            length = (length << 8) | static_cast<unsigned char>(der[pos++]);
    }
    if (length > der.size() - pos)
        return false;
    out.begin = pos;
    out.end = pos + length;
    return true;
}

// The encoded subject name of a certificate, without decoding the rest of it:
// Certificate { TBSCertificate { [0] version?, serial, signature, issuer,
// validity, subject, ... }, ... }.
std::string_view subject_of(std::string_view der) {
    Element cert, field;
    if (!read_element(der, 0, cert) || !read_element(der, cert.begin, field))
        return {};
    std::size_t at = field.begin;  // inside TBSCertificate
    Element e;
    if (!read_element(der, at, e))
        return {};
    if (e.tag == 0xA0) {  // the explicit version
        at = e.end;
        if (!read_element(der, at, e))
            return {};
    }
    // serial, signature, issuer, validity, then the subject.
    for (int skip = 0; skip < 4; ++skip) {
        at = e.end;
        if (!read_element(der, at, e))
            return {};
    }
    return e.tag == 0x30 ? der.substr(at, e.end - at) : std::string_view();
}

struct NameDeleter {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};

// The subjects of the compiled-in roots, and each root once it was parsed.
class PublicRoots {
  public:
    PublicRoots() {
        entries_.reserve(k_public_root_count);
        for (std::size_t i = 0; i < k_public_root_count; ++i) {
            Entry entry;
            entry.der = der_of(k_public_root_pems[i]);
            const std::string_view subject = subject_of(entry.der);
            const auto* p = reinterpret_cast<const unsigned char*>(subject.data());
            entry.subject.reset(d2i_X509_NAME(nullptr, &p, static_cast<long>(subject.size())));
            expect(entry.subject != nullptr, "compiled-in public root has no subject");
            entries_.push_back(std::move(entry));
        }
    }

    std::vector<X509*> with_subject(const X509_NAME* name) {
        std::vector<X509*> found;
        for (Entry& entry : entries_) {
            if (X509_NAME_cmp(entry.subject.get(), name) == 0)
                found.push_back(parsed(entry));
        }
        return found;
    }

    std::vector<X509*> all() {
        std::vector<X509*> out;
        for (Entry& entry : entries_)
            out.push_back(parsed(entry));
        return out;
    }

  private:
    struct Entry {
        std::string der;
        std::unique_ptr<X509_NAME, NameDeleter> subject;
        X509* cert = nullptr;  // never freed: handshakes may use it until the process ends
    };

    X509* parsed(Entry& entry) {
        std::lock_guard lock(mutex_);
        if (!entry.cert) {
            const auto* p = reinterpret_cast<const unsigned char*>(entry.der.data());
            entry.cert = d2i_X509(nullptr, &p, static_cast<long>(entry.der.size()));
            expect(entry.cert != nullptr, "compiled-in public root does not parse");
        }
        return entry.cert;
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

PublicRoots& public_roots() {
    // Never destroyed: detached threads may still verify a handshake while the
    // process exits.
    static auto* roots = new PublicRoots();
    return *roots;
}

}  // namespace

std::vector<X509*> public_roots_with_subject(const X509_NAME* name) {
    return public_roots().with_subject(name);
}

std::span<X509* const> public_root_certificates() {
    static const auto* all = new std::vector<X509*>(public_roots().all());
    return *all;
}

}  // namespace orvexia
