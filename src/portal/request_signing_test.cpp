/*
 * Pins the signing format from three sides: fixed vectors, the test portal's own signer, and the
 * exact headers placed on a request. A last test varies one part of the request at a time to show
 * which parts change the signature. The fixed time 1700000000 is used throughout, so results are
 * repeatable.
 */
#include "portal/request_signing.h"

#include <gtest/gtest.h>

#include "portal/test_portal.h"
#include "portal/url_normalizer.h"

namespace orvexia {
namespace {

const std::string k_secret_b64 = "AAECAwQFBgcICQoLDA0ODw==";  // bytes 00..0f
// The length is given explicitly because the first byte is zero; without it the string would end
// up empty.
const std::string k_secret("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);

struct Vector {
    std::string method, url, body, signing_string, signature;
};

// The second vector has a lower-case method and a query: the signing string must show POST and a
// path without "?ignored=1". The first has an empty body, which is still hashed rather than left
// out.
const std::vector<Vector> k_vectors = {
    {"GET", "https://portal.example/api/agent/device", "",
     "1700000000\nGET\n/api/agent/"
     "device\ne3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "lrtnXUxunbcmu4QLWe7WppVDrLQMIn/4PkXDelZQQSE="},
    {"post", "https://portal.example/api/agent/sync?ignored=1", R"({"deviceId":"dev-1"})",
     "1700000000\nPOST\n/api/agent/"
     "sync\nba243255bfa41a006b2c7d66e00d7970a472a338b5bdfd63d7fb9a2103089ffd",
     "p7zyV+MlRCZFeENDIV/lr/HVPyZG4HXkRMR2rGtaCP4="},
};

TEST(RequestSigning, FixedVectors) {
    for (const Vector& v : k_vectors) {
        SCOPED_TRACE(v.url);
        const std::string text = portal_signing_string("1700000000", v.method, v.url, v.body);
        EXPECT_EQ(text, v.signing_string);
        EXPECT_EQ(portal_signature_v1(k_secret, text), v.signature);
    }
}

// The portal's own implementation computes the same signatures.
TEST(RequestSigning, FixedVectorsAgreeWithThePortal) {
    for (const Vector& v : k_vectors) {
        // The portal's signer is handed the method already upper-cased and the path already
        // normalised, so agreement here covers the joined text, the body hash and the MAC, not
        // those two preparations.
        std::string method = v.method;
        // The cast matters because passing a negative char value to toupper is undefined.
        for (char& c : method)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(orvexia::testing::TestPortal::portal_signature(
                      k_secret_b64, "1700000000", method, portal_signing_path(v.url), v.body),
                  v.signature);
    }
}

TEST(RequestSigning, HeadersWithAndWithoutCredentials) {
    ManualClock clock;  // 1,700,000,000 s
    const PortalCredentials creds{"dev-stored", k_secret};
    const std::string url = "https://portal.example/api/agent/device";
    struct Row {
        std::string name;
        std::optional<std::string> caller;
        bool stored;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // An empty caller id and no caller id are different cases: the first still sends the header,
    // with an empty value.
    const std::vector<Row> rows = {
        {"no credentials, no caller id", std::nullopt, false, {}},
        {"no credentials, empty caller id", "", false, {{"X-Orvexia-Device-ID", ""}}},
        {"no credentials, caller id", "dev-page", false, {{"X-Orvexia-Device-ID", "dev-page"}}},
        {"stored credentials win over the caller",
         "dev-page",
         true,
         {{"X-Orvexia-Device-ID", "dev-stored"},
          {"X-Orvexia-Timestamp", "1700000000"},
          {"X-Orvexia-Signature", "lrtnXUxunbcmu4QLWe7WppVDrLQMIn/4PkXDelZQQSE="},
          {"X-Orvexia-Signature-Version", "v1"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortalHttpRequest request;
        sign_portal_request(request, row.caller, "GET", url, "",
                            row.stored ? std::optional(creds) : std::nullopt, clock);
        // Comparing the whole list also fixes the order of the headers and rules out extra ones.
        EXPECT_EQ(request.headers, row.expected);
    }
}

TEST(RequestSigning, WhatTheSignatureCovers) {
    const auto sig = [](std::string method, std::string url, std::string body) {
        return portal_signature_v1(k_secret,
                                   portal_signing_string("1700000000", method, url, body));
    };
    // The base for all comparisons below. Method case, host and query may differ without changing
    // the signature; the method itself, the path and the body, down to one space, may not.
    const std::string base = sig("POST", "https://a.example/api/agent/sync", "{}");
    EXPECT_EQ(base, sig("POST", "https://a.example/api/agent/sync", "{}"));
    EXPECT_EQ(base, sig("post", "https://a.example/api/agent/sync", "{}"));
    EXPECT_EQ(base, sig("POST", "https://other.example/api/agent/sync?q=1", "{}"));
    EXPECT_NE(base, sig("PUT", "https://a.example/api/agent/sync", "{}"));
    EXPECT_NE(base, sig("POST", "https://a.example/api/agent/sync2", "{}"));
    EXPECT_NE(base, sig("POST", "https://a.example/api/agent/sync", "{ }"));
    // 32 MAC bytes encode to 44 base64 characters, one of them padding.
    EXPECT_EQ(base.size(), 44u);
}

}  // namespace
}  // namespace orvexia
