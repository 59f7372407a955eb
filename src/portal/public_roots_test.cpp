// The compiled-in public roots as the trust store finds them, at the level of
// OpenSSL's certificate verification (what every handshake runs).
#include "portal/public_roots.h"

#include <gtest/gtest.h>

#include <string>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/file_io.h"
#include "portal/test_portal.h"
#include "portal/tls_policy.h"

namespace orvexia {
namespace {

using orvexia::testing::TestPortal;

// Whether `cert` verifies against `store`; the error text otherwise.
std::string verify_against(X509_STORE* store, X509* cert) {
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, cert, nullptr);
    // Some bundled roots may have expired; only the trust path is under test.
    X509_STORE_CTX_set_flags(ctx, X509_V_FLAG_NO_CHECK_TIME);
    const bool ok = X509_verify_cert(ctx) == 1;
    std::string result = ok ? "ok" : X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    X509_STORE_CTX_free(ctx);
    return result;
}

std::size_t certificates_in(X509_STORE* store) {
    return static_cast<std::size_t>(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)));
}

// The public roots are not parsed into a store up front: a chain's issuer is
// found by subject when verification asks for it.
TEST(PortalTls, PublicRootsJoinTheStoreWhenAChainAsksForThem) {
    X509StorePtr store = new_public_root_store();
    ASSERT_TRUE(store);
    EXPECT_EQ(certificates_in(store.get()), 0u);
    // The first root alone brings in the roots of its subject and no other.
    X509* first = public_root_certificates()[0];
    EXPECT_EQ(verify_against(store.get(), first), "ok");
    EXPECT_EQ(certificates_in(store.get()),
              public_roots_with_subject(X509_get_subject_name(first)).size());
    // Each root verifies (or not) exactly as against a store holding every root,
    // roots that share a subject with another included.
    X509_STORE* full = X509_STORE_new();
    for (X509* root : public_root_certificates())
        X509_STORE_add_cert(full, root);
    int anchors = 0;
    for (X509* root : public_root_certificates()) {
        char name[256];
        X509_NAME_oneline(X509_get_subject_name(root), name, sizeof name);
        const std::string verdict = verify_against(store.get(), root);
        EXPECT_EQ(verdict, verify_against(full, root)) << name;
        anchors += verdict == "ok";
    }
    X509_STORE_free(full);
    EXPECT_GT(anchors, 100);
    EXPECT_EQ(certificates_in(store.get()), k_public_root_count);

    // A root that is not compiled in is not trusted.
    X509StorePtr fresh = new_public_root_store();
    const std::string ca = read_whole_file(TestPortal::shared().ca_file(), 1 << 20).value();
    BIO* bio = BIO_new_mem_buf(ca.data(), static_cast<int>(ca.size()));
    X509* test_ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(test_ca, nullptr);
    EXPECT_EQ(verify_against(fresh.get(), test_ca), "self-signed certificate");
    EXPECT_EQ(certificates_in(fresh.get()), 0u);
    X509_free(test_ca);
}

}  // namespace
}  // namespace orvexia
