#include "core/secrets.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/audit_log.h"
#include "testing/cost_ratio.h"
#include "testing/escaped_spellings.h"
#include "testing/peak_memory.h"
#include "testing/scoped_secret.h"
#include "testing/secret_leak.h"
#include "text/base64.h"
#include "text/hex.h"

namespace orvexia {
namespace {

using testing::every_byte;
using testing::gives_secret_away;
using testing::json_escaped;
using testing::outside_unreserved;
using testing::percent_encoded;

using testing::ScopedSecret;

// As writers that leave the path characters be.
bool only_plus_equals_and_controls(unsigned char c) {
    return c == '+' || c == '=' || c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == ' ';
}

// Every form in which the bytes of a secret can reach a log line: as they are,
// in hex and in Base64 (also inside a longer Base64 text, where the secret's
// bytes stand at any of three alignments), and each of those JSON-escaped,
// percent-encoded, or both; the redacted line gives no way back to the secret
// and keeps what stands around it.
TEST(RedactSecrets, BlanksEverySpellingALogLineCanCarry) {
    using Spell = std::function<std::string(std::string_view)>;
    const auto b64 = [](Base64Alphabet a, bool padded, std::string before, std::string after) {
        return [=](std::string_view s) {
            return encode_base64(before + std::string(s) + after, a, padded);
        };
    };
    const std::pair<const char*, Spell> inner[] = {
        {"as it is", [](std::string_view s) { return std::string(s); }},
        {"lower-case hex", [](std::string_view s) { return encode_hex(s, false); }},
        {"upper-case hex", [](std::string_view s) { return encode_hex(s, true); }},
        {"standard Base64", b64(Base64Alphabet::standard, true, "", "")},
        {"standard Base64 unpadded", b64(Base64Alphabet::standard, false, "", "")},
        {"URL-safe Base64", b64(Base64Alphabet::url_safe, true, "", "")},
        {"URL-safe Base64 unpadded", b64(Base64Alphabet::url_safe, false, "", "")},
        // A Basic header's user and password, a bearer header: at byte 4 and 7 (one past a group).
        {"Base64 of svc:<secret>", b64(Base64Alphabet::standard, true, "svc:", "")},
        {"Base64 of Bearer <secret>", b64(Base64Alphabet::standard, true, "Bearer ", "")},
        // Two past a group, with text after it.
        {"Base64 of ab<secret>;x", b64(Base64Alphabet::standard, true, "ab", ";x")},
        {"URL-safe Base64 of k=<secret>&n=1", b64(Base64Alphabet::url_safe, false, "k=", "&n=1")},
        {"Base64 of key:<secret>:tail", b64(Base64Alphabet::standard, false, "key", ":tail")},
    };
    const std::pair<const char*, Spell> outer[] = {
        {"", [](std::string_view s) { return std::string(s); }},
        {", JSON-escaped", [](std::string_view s) { return json_escaped(s, {}); }},
        {", JSON-escaped keeping /", [](std::string_view s) { return json_escaped(s, {false}); }},
        {", JSON-escaped to ASCII",
         [](std::string_view s) {
             return json_escaped(s, {true, true, false});
         }},
        {", JSON-escaped to ASCII in capitals",
         [](std::string_view s) {
             return json_escaped(s, {true, true, true});
         }},
        {", percent-encoded whole",
         [](std::string_view s) { return percent_encoded(s, true, every_byte); }},
        {", percent-encoded whole in small letters",
         [](std::string_view s) { return percent_encoded(s, false, every_byte); }},
        {", percent-encoded as a query value",
         [](std::string_view s) { return percent_encoded(s, true, outside_unreserved); }},
        {", percent-encoded in part, small letters",
         [](std::string_view s) {
             return percent_encoded(s, false, only_plus_equals_and_controls);
         }},
        {", percent-encoded in part, then JSON-escaped",
         [](std::string_view s) {
             return json_escaped(percent_encoded(s, true, only_plus_equals_and_controls), {});
         }},
        {", JSON-escaped to ASCII, then percent-encoded",
         [](std::string_view s) {
             return percent_encoded(json_escaped(s, {true, true, false}), false,
                                    outside_unreserved);
         }},
    };
    const std::pair<const char*, std::string> secrets[] = {
        // Base64 holds "/" and "+".
        {"an agent secret",
         "S3cret/AgentKey\xFF\xFF\xFF\xFF"
         "Bytes-0123456789"},
        {"a token with a quote, a backslash and a letter beyond ASCII",
         "tok\"en\\\xC3\xA4-0123\xF0\x9F\x94\x91"},
        {"a password with controls and a slash", "pa\x1bss/w\tord\n99"},
    };
    for (const auto& [secret_name, secret] : secrets) {
        ScopedSecret registered(secret);
        for (const auto& [inner_name, spell_inner] : inner) {
            for (const auto& [outer_name, spell_outer] : outer) {
                const std::string spelled = spell_outer(spell_inner(secret));
                const std::string written = redact_secrets("sent <" + spelled + "> to the portal");
                SCOPED_TRACE(std::string(secret_name) + ", " + inner_name + outer_name + ": " +
                             spelled + " -> " + written);
                EXPECT_FALSE(gives_secret_away(written, secret));
                EXPECT_TRUE(written.starts_with("sent <")) << written;
                EXPECT_TRUE(written.ends_with("> to the portal")) << written;
            }
        }
    }
}

// What stands beside a secret stays, and what is no escape is read as it is.
TEST(RedactSecrets, BlanksOnlyTheSecretsOwnCharacters) {
    const std::string secret =
        "S3cret/AgentKey\xFF\xFF\xFF\xFF"
        "Bytes-0123456789";
    ScopedSecret registered(secret);
    const std::pair<std::string, std::string> cases[] = {
        // The Base64 of "Basic svc:" before the secret stays; the character the
        // secret shares with ":" goes with it.
        {"Authorization: Basic " + encode_base64("svc:" + secret, Base64Alphabet::standard, true) +
             "\r\nHost: x",
         "Authorization: Basic c3ZjO[REDACTED]\r\nHost: x"},
        {"{\"secret\":\"UzNjcmV0L0FnZW50S2V5\\/\\/\\/\\/\\/0J5dGVzLTAxMjM0NTY3ODk=\",\"n\":1}",
         "{\"secret\":\"[REDACTED]\",\"n\":1}"},
        {"?s=UzNjcmV0L0FnZW50S2V5%2F%2F%2F%2f%2F0J5dGVzLTAxMjM0NTY3ODk%3D&n=1",
         "?s=[REDACTED]&n=1"},
        {"%%2F%zz%", "%%2F%zz%"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(redact_secrets(in), out) << in;
}

// The text is read in blocks, and a reading that unescapes starts only at the
// block that holds its first escape: an escaped secret is blanked whole wherever
// the blocks, that start and the audit field's cut fall.
TEST(RedactSecrets, AnEscapedSecretAcrossABlockIsBlankedWhole) {
    const std::string secret =
        "S3cret/AgentKey\xFF\xFF\xFF\xFF"
        "Bytes-0123456789";
    ScopedSecret registered(secret);
    const std::string base64 = encode_base64(secret, Base64Alphabet::standard, true);
    const std::string spellings[] = {
        json_escaped(base64, {}),
        percent_encoded(base64, false, outside_unreserved),
        percent_encoded(json_escaped(base64, {}), true, outside_unreserved),
    };
    for (const std::string& spelled : spellings) {
        for (std::size_t at = 3'950; at < 4'150; ++at) {
            const std::string tail(5'000, 'b');
            const std::string line = std::string(at, 'a') + spelled + tail;
            const std::string redacted = std::string(at, 'a') + "[REDACTED]" + tail;
            ASSERT_EQ(redact_secrets(line), redacted) << spelled << " at " << at;
            ASSERT_EQ(sanitize_audit_field(line), redacted.substr(0, 3'990) + "\xE2\x80\xA6")
                << spelled << " at " << at;
        }
    }
}

// A backslash or a "%" that the line's own writer meant as itself (a Windows
// path ending in "\", a "100%", a cut escape) can take the first characters of
// an escaped secret right after it as the rest of an escape ("\t", "\u12AB",
// "%4a"): the reading that undoes such escapes must still see the secret begin
// there, however deep in the other escapes the character stands.
TEST(RedactSecrets, ACharacterMeantAsItselfHidesNoEscapedSecretAfterIt) {
    using Spell = std::function<std::string(std::string_view)>;
    const std::pair<const char*, Spell> spellings[] = {
        {"JSON-escaped", [](std::string_view s) { return json_escaped(s, {}); }},
        {"JSON-escaped to ASCII in capitals",
         [](std::string_view s) {
             return json_escaped(s, {true, true, true});
         }},
        {"percent-encoded as a query value",
         [](std::string_view s) { return percent_encoded(s, true, outside_unreserved); }},
        {"percent-encoded in part",
         [](std::string_view s) {
             return percent_encoded(s, false, only_plus_equals_and_controls);
         }},
        {"JSON-escaped, then percent-encoded",
         [](std::string_view s) {
             return percent_encoded(json_escaped(s, {}), true, outside_unreserved);
         }},
        {"percent-encoded in part, then JSON-escaped",
         [](std::string_view s) {
             return json_escaped(percent_encoded(s, true, only_plus_equals_and_controls), {});
         }},
    };
    // Each begins with characters that read as the rest of an escape after one
    // of the characters below.
    const std::string secrets[] = {
        "tok\"b0\xC3n\x81-\x14\x94\xA4\\",  // ends with a backslash, too
        "nSecret/42\"x",
        "u12ABsecret/x",
        "a1b2c3/d4e5f6",
        "Dc00+Secret=9",
    };
    const std::string before[] = {
        "C:\\Users\\svc\\",  // a Windows path
        "\\",
        "\\\\\\",  // an escaped backslash, then one meant as itself
        "100%",
        "%4",
        "%5C",      // a backslash, percent-encoded
        "\\u0025",  // a "%", JSON-escaped
        "%5Cu00",
        "\\uD83D\\u",  // half a UTF-16 pair, and the start of its other half
    };
    for (const std::string& secret : secrets) {
        ScopedSecret registered(secret);
        for (const auto& [name, spell] : spellings) {
            const std::string spelled = spell(secret);
            for (const std::string& b : before) {
                const std::string line = "at " + b + spelled + " end";
                const std::string written = redact_secrets(line);
                SCOPED_TRACE(std::string(name) + ": " + line + " -> " + written);
                EXPECT_FALSE(gives_secret_away(written, secret));
                EXPECT_TRUE(written.starts_with("at " + b)) << written;
                EXPECT_TRUE(written.ends_with(" end")) << written;
            }
        }
        // The line the fuzzer found: the secret as it is, then JSON-escaped.
        const std::string line = "\x0E" + secret + json_escaped(secret, {true, true, true});
        EXPECT_EQ(redact_secrets(line), "\x0E[REDACTED][REDACTED]") << line;
    }
}

// Each escape has a second reading read on from inside it: a line made of
// escapes, with a long token registered whose spellings begin with nearly any
// letter, costs a few times what a plain line of its length costs, not a
// reading for each escape to the token's length.
TEST(RedactSecrets, ALineOfEscapesCostsAFewTimesAPlainOne) {
    std::string token;
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < 16 * 1024; ++i) {
        seed = seed * 1103515245 + 12345;
        token +=
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[(seed >> 16) % 64];
    }
    ScopedSecret registered(token);
    register_secret("agent-secret-0123456789");
    const auto line_of = [](std::string_view piece) {
        std::string line;
        while (line.size() < 1'000'000)
            line += piece;
        return line;
    };
    const std::string plain = line_of("ab cd ");
    for (const std::string_view piece :
         {"ab\\ncd", "\\", "%4a%2F", "{\\\"k\\\":\\\"v\\u00e4\\\"}", "\\\\\\t%2", "%5Ct\\u0025"}) {
        const std::string escaped = line_of(piece);
        const double ratio = testing::cost_ratio(
            [&](std::size_t which) { (void)redact_secrets(which == 0 ? plain : escaped); }, 0, 1);
        EXPECT_LT(ratio, 25.0) << piece;
    }
}

// A registered secret is kept, in all its spellings, for the life of the
// process: what it keeps is a few bytes for each byte of those spellings (hex,
// Base64 in six forms, the secret as it is and as the audit log writes it: some
// 16 bytes a secret byte at most), up to the longest secret the stores accept: a
// manager token of 16 KiB, an agent secret of 4 KiB.
TEST(RegisterSecret, KeepsAFewBytesForEachByteOfItsSpellings) {
    constexpr std::uint64_t k_spelled_per_byte = 16, k_kept_per_spelled_byte = 8;
    std::uint32_t seed = 12345;
    const auto random_text = [&seed](std::size_t size, std::string_view alphabet) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            seed = seed * 1103515245 + 12345;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        return text;
    };
    std::string bytes(256, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    const std::pair<const char*, std::string> secrets[] = {
        {"an agent secret of 4 KiB", random_text(4 * 1024, bytes)},
        {"a manager token of 16 KiB",
         random_text(16 * 1024,
                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.")},
    };
    for (const auto& [name, secret] : secrets) {
        SCOPED_TRACE(name);
        clear_registered_secrets();
        const std::uint64_t kept = testing::held_memory_growth([&] { register_secret(secret); });
        EXPECT_LT(kept, secret.size() * k_spelled_per_byte * k_kept_per_spelled_byte)
            << kept / secret.size() << " bytes kept a secret byte";
        EXPECT_EQ(redact_secrets("<" + secret + ">"), "<[REDACTED]>");
    }
    clear_registered_secrets();
}

}  // namespace
}  // namespace orvexia
