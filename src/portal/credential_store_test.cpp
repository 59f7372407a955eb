#include "portal/credential_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/secrets.h"
#include "platform/atomic_file.h"
#include "platform/test_support.h"
#include "testing/fake_process_runner.h"
#include "testing/secret_leak.h"
#include "testing/temp_dir.h"
#include "text/base64.h"

namespace orvexia {
namespace {

using orvexia::testing::FakeProcessRunner;
using orvexia::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string k_secret16_b64 = "AAECAwQFBgcICQoLDA0ODw==";
const std::string k_secret16("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f",
                             16);

class FailingProtector final : public DataProtector {
  public:
    std::expected<std::string, std::string> protect(std::string_view) const override {
        return std::unexpected(std::string("no key"));
    }
    std::optional<std::string> unprotect(std::string_view) const override { return std::nullopt; }
};

class CredentialStore : public ::testing::Test {
  protected:
    TempDir tmp;
    FixedKnownFolders folders{tmp / "local", tmp / "temp", "/opt/Orvexia Agent/orvexia-agent"};
    const std::unique_ptr<DataProtector> protector_owner =
        make_data_protector(tmp / "keys" / "user.key");
    const DataProtector& protector = *protector_owner;
    std::filesystem::path data() const { return tmp / "local" / "com.velmora.agent"; }
    bool exists(const char* name) const { return std::filesystem::exists(data() / name); }
    std::string content(const char* name) const {
        return read_whole_file(data() / name, 1 << 20).value_or("<missing>");
    }
    void put(const char* name, const std::string& bytes) {
        std::filesystem::create_directories(data());
        ASSERT_TRUE(write_file_atomically(data() / name, bytes).has_value());
    }
};

TEST_F(CredentialStore, AgentSecretCommandTable) {
    struct Row {
        std::string name;
        std::optional<std::string> input;
        std::string error;  // "" = success; otherwise the expected prefix
        bool file_after;
    };
    const std::vector<Row> rows = {
        {"16 bytes", k_secret16_b64, "", true},
        {"white space around", "  \t" + k_secret16_b64 + "\n", "", true},
        {"15 bytes", "AAECAwQFBgcICQoLDA0O",
         "agent_secret: secret too short (15 bytes); portal must issue \u226516 bytes", true},
        {"space inside", "AAECAwQF BgcICQoLDA0ODw==", "agent_secret: bad base64: ", true},
        {"padding missing", "AAECAwQFBgcICQoLDA0ODw", "agent_secret: bad base64: ", true},
        {"URL-safe alphabet", "AAECAwQFBgcICQoLDA0-_w==", "agent_secret: bad base64: ", true},
        {"non-canonical trailing bits",
         "AAECAwQFBgcICQoLDA0ODx==", "agent_secret: bad base64: ", true},
        {"4096 bytes", base64_encode(std::string(k_agent_secret_max_bytes, 's')), "", true},
        // Far longer than any secret the portal issues: refused before it is decoded.
        {"4097 bytes", base64_encode(std::string(k_agent_secret_max_bytes + 1, 's')),
         "agent_secret: secret too long (more than 4096 bytes)", true},
        {"7 MiB", base64_encode(std::string(7 << 20, 's')),
         "agent_secret: secret too long (more than 4096 bytes)", true},
        {"empty removes", "", "", false},
        {"blank removes", "   ", "", false},
        {"null removes", std::nullopt, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Start each row from a stored secret, so refusals can show the file is untouched.
        ASSERT_TRUE(store_portal_agent_secret(folders, protector, k_secret16_b64).has_value());
        const std::string before = content(k_agent_secret_file);
        auto result = store_portal_agent_secret(folders, protector, row.input);
        if (row.error.empty()) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_THAT(result.error(), StartsWith(row.error));
            EXPECT_EQ(content(k_agent_secret_file), before);
            EXPECT_EQ(read_agent_secret(folders, protector), k_secret16);
        }
        EXPECT_EQ(exists(k_agent_secret_file), row.file_after);
    }
    EXPECT_EQ(save_agent_secret(folders, protector, "").error(), "agent_secret: empty secret");
}

TEST_F(CredentialStore, SecretsAreProtectedOnDiskAndRegistered) {
    ASSERT_TRUE(store_portal_agent_secret(folders, protector, k_secret16_b64).has_value());
    ASSERT_TRUE(
        store_manager_session_token(folders, protector, "  manager-token-123  ").has_value());
    for (const char* file : {k_agent_secret_file, k_manager_token_file}) {
        const std::string blob = content(file);
        EXPECT_EQ(blob.find(k_secret16), std::string::npos);
        EXPECT_EQ(blob.find("manager-token-123"), std::string::npos);
        EXPECT_EQ(
            std::filesystem::status(data() / file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file;
    }
    EXPECT_EQ(redact_secrets("t=manager-token-123 s=" + k_secret16_b64),
              "t=[REDACTED] s=[REDACTED]");
    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data()), {}), 2);
}

TEST_F(CredentialStore, CredentialsNeedBothAReadableIdAndSecret) {
    const std::unique_ptr<DataProtector> other_user_owner =
        make_data_protector(tmp / "keys" / "other.key");
    const DataProtector& other_user = *other_user_owner;
    struct Row {
        std::string name;
        std::optional<std::string> id_file;
        std::function<void()> secret;  // prepares the secret file
        std::optional<std::string> expected_id;
    };
    const auto store_secret = [&] {
        ASSERT_TRUE(save_agent_secret(folders, protector, k_secret16_b64).has_value());
    };
    const std::vector<Row> rows = {
        {"id with spaces and CRLF", "  dev-1\r\n", store_secret, "dev-1"},
        {"blank id", " \t\r\n", store_secret, std::nullopt},
        {"id not UTF-8", "dev-\xff", store_secret, std::nullopt},
        {"no id file", std::nullopt, store_secret, std::nullopt},
        {"no secret file", "dev-1", [&] { delete_agent_secret(folders); }, std::nullopt},
        {"secret of another user", "dev-1",
         [&] { put(k_agent_secret_file, other_user.protect(k_secret16).value()); }, std::nullopt},
        {"damaged secret blob", "dev-1",
         [&] {
             std::string blob = protector.protect(k_secret16).value();
             blob[blob.size() / 2] ^= 1;
             put(k_agent_secret_file, blob);
         },
         std::nullopt},
        {"secret stored in the clear", "dev-1", [&] { put(k_agent_secret_file, k_secret16); },
         std::nullopt},
        {"empty secret", "dev-1", [&] { put(k_agent_secret_file, protector.protect("").value()); },
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(data());
        if (row.id_file)
            put(k_device_id_file, *row.id_file);
        row.secret();
        auto creds = load_portal_credentials(folders, protector);
        ASSERT_EQ(creds.has_value(), row.expected_id.has_value());
        if (creds) {
            EXPECT_EQ(creds->device_id, *row.expected_id);
            EXPECT_EQ(creds->agent_secret, k_secret16);
        }
    }
}

// A link planted in place of a file of the data folder is not followed: its
// target's content would otherwise become the device id, the signing secret or
// the bearer token. Nor does a pipe there stall a reader.
TEST_F(CredentialStore, PlantedLinksAndOtherNonFilesAreNotRead) {
    ASSERT_TRUE(save_agent_secret(folders, protector, k_secret16_b64).has_value());
    ASSERT_TRUE(store_manager_session_token(folders, protector, "tok").has_value());
    put(k_device_id_file, "dev-1");
    ASSERT_TRUE(load_portal_credentials(folders, protector).has_value());

    const std::filesystem::path elsewhere = tmp / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const struct {
        const char* file;
        std::string target_content;
    } planted[] = {
        {k_device_id_file, "stolen-id"},
        {k_agent_secret_file, protector.protect(k_secret16).value()},
        {k_manager_token_file, protector.protect("stolen-token").value()},
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(p.file);
        // The real file is still in place next to the planted one's target, and
        // comes back once the link is gone.
        const std::string real = content(p.file);
        const auto target = elsewhere / p.file;
        testing::write_file(target, p.target_content);
        std::filesystem::remove(data() / p.file);
        std::filesystem::create_symlink(target, data() / p.file);

        EXPECT_EQ(read_manager_session_token(folders, protector),
                  std::string_view(p.file) == k_manager_token_file
                      ? std::nullopt
                      : std::optional<std::string>("tok"));
        EXPECT_EQ(load_portal_credentials(folders, protector).has_value(),
                  std::string_view(p.file) == k_manager_token_file);
        EXPECT_EQ(read_mirrored_device_id(folders).has_value(),
                  std::string_view(p.file) != k_device_id_file);
        std::filesystem::remove(data() / p.file);
        put(p.file, real);
    }
    ASSERT_TRUE(load_portal_credentials(folders, protector).has_value());
    EXPECT_EQ(read_manager_session_token(folders, protector), "tok");

    std::filesystem::remove(data() / k_device_id_file);
    ASSERT_TRUE(testing::make_named_pipe(data() / k_device_id_file));
    EXPECT_EQ(read_mirrored_device_id(folders), std::nullopt);
    std::filesystem::remove(data() / k_device_id_file);
    std::filesystem::create_directory(data() / k_device_id_file);
    EXPECT_EQ(read_mirrored_device_id(folders), std::nullopt);
}

TEST_F(CredentialStore, ManagerTokenRoundTrip) {
    EXPECT_EQ(read_manager_session_token(folders, protector), std::nullopt);
    ASSERT_TRUE(store_manager_session_token(folders, protector, "  tok-\xc3\xa4-1  ").has_value());
    EXPECT_EQ(read_manager_session_token(folders, protector), "tok-\xc3\xa4-1");
    const std::unique_ptr<DataProtector> other_user_owner =
        make_data_protector(tmp / "keys" / "other.key");
    const DataProtector& other_user = *other_user_owner;
    EXPECT_EQ(read_manager_session_token(folders, other_user), std::nullopt);
    put(k_manager_token_file, protector.protect("\xff\xfe").value());
    EXPECT_EQ(read_manager_session_token(folders, protector), std::nullopt);
    for (const std::optional<std::string>& remove :
         {std::optional<std::string>(""), std::optional<std::string>("  "),
          std::optional<std::string>()}) {
        ASSERT_TRUE(store_manager_session_token(folders, protector, "tok").has_value());
        ASSERT_TRUE(store_manager_session_token(folders, protector, remove).has_value());
        EXPECT_FALSE(exists(k_manager_token_file));
    }
}

// A token that could never go out in the Authorization header is refused, and
// the last good one stays for the manager calls.
TEST_F(CredentialStore, ManagerTokenRefusesWhatCanNeverBeSent) {
    const std::string control = "invalid token: it holds a control character";
    const std::string too_long = "invalid token: longer than 16384 bytes";
    const std::pair<std::string, std::string> rows[] = {
        {"tok\r\nX-Evil: 1", control},
        {std::string("tok\0x", 5), control},
        {"tok\tx", control},
        {"tok\x7f", control},
        {std::string(k_manager_token_max_bytes + 1, 't'), too_long},
        {std::string(10'000'000, 't'), too_long},
    };
    for (const auto& [token, error] : rows) {
        SCOPED_TRACE(::testing::PrintToString(token.substr(0, 12)));
        ASSERT_TRUE(store_manager_session_token(folders, protector, "good-token").has_value());
        auto r = store_manager_session_token(folders, protector, token);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), error);
        EXPECT_EQ(read_manager_session_token(folders, protector), "good-token");
    }
    const std::string longest(k_manager_token_max_bytes, 't');
    ASSERT_TRUE(store_manager_session_token(folders, protector, longest).has_value());
    EXPECT_EQ(read_manager_session_token(folders, protector), longest);
}

TEST_F(CredentialStore, MirrorFilesAndHourlyTask) {
    struct Row {
        std::string name;
        std::optional<std::string> id, url;
        std::string id_after, url_after;  // "<missing>" when absent
        bool task;
    };
    const std::vector<Row> rows = {
        {"both", " dev-9 ", " https://p.example/api/agent/sync\n", "dev-9",
         "https://p.example/api/agent/sync", true},
        {"empty id, url given", "", "https://p.example/s", "<missing>", "https://p.example/s",
         false},
        {"id only", "dev-9", std::nullopt, "dev-9", "<missing>", false},
        {"neither", std::nullopt, std::nullopt, "<missing>", "<missing>", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put(k_device_id_file, "old-id");
        put(k_sync_url_file, "old-url");
        FakeProcessRunner runner;
        runner.script_output(tool::schtasks, {"/Delete", "/F", "/TN", "OrvexiaPortalPostureLogon"},
                             1, "", "not found");
        std::vector<std::string> audit;
        AuditSink sink = [&](std::string_view level, std::string_view category,
                             std::string_view message) {
            audit.push_back(std::string(level) + "|" + std::string(category) + "|" +
                            std::string(message));
        };
        ASSERT_TRUE(mirror_portal_device_id(folders, runner, sink, row.id, row.url).has_value());
        EXPECT_EQ(content(k_device_id_file), row.id_after);
        EXPECT_EQ(content(k_sync_url_file), row.url_after);
        const auto calls = runner.calls();
        if (row.task) {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[1].args[5],
                      "\"/opt/Orvexia Agent/orvexia-agent\" --orvexia-background-sync");
            // The creation was not scripted, so it failed to start: still a success here.
            ASSERT_EQ(audit.size(), 1u);
            EXPECT_THAT(
                audit[0],
                StartsWith(
                    "WARN|posture_task|create OrvexiaPortalPostureHourly: spawn schtasks: "));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

// The HTTP client sends a sync URL's user information as a Basic header,
// "Basic " and the Base64 of "user:password" with the password percent-decoded,
// so the password is a secret from the moment the URL is mirrored, and in a
// later process from the moment the stored URL is read.
TEST_F(CredentialStore, ASyncUrlsPasswordIsASecretOnceMirroredOrRead) {
    const struct {
        std::string name, url, user, sent;  // `sent`: the password as the client sends it
    } rows[] = {
        {"a plain password", "https://svc:pw-Sync-Secret9@p.example/api/agent/sync", "svc",
         "pw-Sync-Secret9"},
        {"a percent-encoded one", "https://svc:pw%2FSync%40Secret9@p.example/api/agent/sync", "svc",
         "pw/Sync@Secret9"},
        {"one beyond ASCII, written as it is",
         "https://svc:p\xC3\xA4ss-Sync-9@p.example/api/agent/sync", "svc", "p\xC3\xA4ss-Sync-9"},
        {"no user name", "https://:only-Password-9@p.example/api/agent/sync", "",
         "only-Password-9"},
    };
    FakeProcessRunner runner;
    const AuditSink sink = [](std::string_view, std::string_view, std::string_view) {};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string basic =
            "Basic " + encode_base64(row.user + ":" + row.sent, Base64Alphabet::standard, true);
        const auto blanked = [&] {
            EXPECT_EQ(redact_secrets("pw=" + row.sent + ";"), "pw=[REDACTED];");
            EXPECT_FALSE(testing::gives_secret_away(redact_secrets(basic), row.sent))
                << redact_secrets(basic);
        };
        clear_registered_secrets();
        ASSERT_TRUE(mirror_portal_device_id(folders, runner, sink, "dev-9", row.url));
        blanked();
        clear_registered_secrets();  // as in a later process
        EXPECT_EQ(read_mirrored_sync_url(folders), row.url);
        blanked();
    }
    clear_registered_secrets();
    // The user name alone is no secret.
    ASSERT_TRUE(mirror_portal_device_id(folders, runner, sink, "dev-9",
                                        "https://service-user@p.example/api/agent/sync"));
    EXPECT_EQ(redact_secrets("service-user"), "service-user");
}

// What can never be sent is refused with its reason, and the last good mirror
// stays as it was: no file is written or removed, and no task is made.
TEST_F(CredentialStore, MirrorRefusesWhatCanNeverBeSent) {
    const std::string url = "https://p.example/api/agent/sync";
    const std::string bad_id = "invalid deviceId: it holds a control character";
    struct Row {
        std::string name;
        std::optional<std::string> id, url;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"line feed inside the id", "dev\r\nX-Evil: 1", url, bad_id},
        {"NUL inside the id", std::string("dev\0x", 5), url, bad_id},
        {"tab inside the id", "dev\tx", url, bad_id},
        {"DEL in the id", "dev\x7f", url, bad_id},
        {"C1 control in the id", "dev\xc2\x85x", url, bad_id},
        {"dot segment", ".", url, "invalid deviceId: a dot segment is no device id"},
        {"double dot segment", " .. ", url, "invalid deviceId: a dot segment is no device id"},
        {"10 MB id", std::string(10'000'000, 'd'), url, "invalid deviceId: longer than 4096 bytes"},
        {"id one byte too long", std::string(4097, 'd'), url,
         "invalid deviceId: longer than 4096 bytes"},
        {"http URL", "dev-9", "http://p.example/api/agent/sync",
         "invalid agentSyncUrl: builder error: only https URLs are allowed for portal requests: "
         "http://p.example/api/agent/sync"},
        {"javascript URL", "dev-9", "javascript:alert(1)",
         "invalid agentSyncUrl: builder error: invalid URL (Unsupported URL scheme): "
         "javascript:alert(1)"},
        {"file URL", "dev-9", "file:///etc/passwd",
         "invalid agentSyncUrl: builder error: only https URLs are allowed for portal requests: "
         "file:///etc/passwd"},
        {"NUL in the URL's host", "dev-9", std::string("https://p.example\0.evil/s", 25),
         "invalid agentSyncUrl: builder error: invalid URL (control character 0x00 at byte 17)"},
        {"URL longer than the background sync reads back", "dev-9",
         "https://p.example/api/agent/sync?" + std::string(32 * 1024, 'q'),
         "invalid agentSyncUrl: longer than 32768 bytes"},
        {"bad URL with an empty id, which would remove both files", "", "http://p.example/s",
         "invalid agentSyncUrl: builder error: only https URLs are allowed for portal requests: "
         "http://p.example/s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put(k_device_id_file, "good-id");
        put(k_sync_url_file, url);
        FakeProcessRunner runner;
        auto r = mirror_portal_device_id(folders, runner, {}, row.id, row.url);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), row.error);
        EXPECT_EQ(content(k_device_id_file), "good-id");
        EXPECT_EQ(content(k_sync_url_file), url);
        EXPECT_TRUE(runner.calls().empty());
    }
    // At the bounds: the longest id, and an id with non-ASCII letters.
    FakeProcessRunner runner;
    for (const std::string& id : {std::string(4096, 'd'), std::string("устройство-é")}) {
        ASSERT_TRUE(mirror_portal_device_id(folders, runner, {}, id, url).has_value());
        EXPECT_EQ(content(k_device_id_file), id);
    }
    // The longest URL, which the background sync still reads back whole.
    const std::string longest = url + "?" + std::string(32 * 1024 - url.size() - 1, 'q');
    ASSERT_TRUE(mirror_portal_device_id(folders, runner, {}, "dev-9", longest).has_value());
    EXPECT_EQ(content(k_sync_url_file), longest);
}

// The background sync posts the mirrored id to the mirrored URL, so the two
// files must come from one mirror. A process killed at any moment while two
// mirrors alternate leaves one call's id with that call's URL, or that id with
// no URL at all (which the background sync skips), never one call's id with
// the other's URL; and nothing of its writes survives the start-up sweep.
TEST_F(CredentialStore, AMirrorKilledAtAnyMomentKeepsOneCallsIdWithThatCallsUrl) {
    FixedKnownFolders no_task{tmp / "local", tmp / "temp"};  // no executable: no task step
    const std::pair<std::string, std::string> calls[] = {
        {"dev-a", "https://a.example/api/agent/sync"},
        {"device-b-0123456789", "https://portal-b.example/api/agent/sync"},
    };
    FakeProcessRunner runner;
    std::mt19937 random(std::random_device{}());
    // Long enough for a few calls, so the kill falls at every moment of one.
    std::uniform_int_distribution<int> after_us(0, 20'000);
    constexpr int k_rounds = 200;
    int torn = 0;
    std::string first_torn;
    for (int round = 0; round < k_rounds; ++round) {
        // Each round starts from one whole mirror.
        ASSERT_TRUE(mirror_portal_device_id(no_task, runner, {}, calls[0].first, calls[0].second));
        std::size_t next = 1;
        ASSERT_TRUE(orvexia::testing::kill_while_repeating(
            [&] {
                const auto& [id, url] = calls[next++ % 2];
                (void)mirror_portal_device_id(no_task, runner, {}, id, url);
            },
            std::chrono::microseconds(after_us(random))));
        const std::string id = content(k_device_id_file), url = content(k_sync_url_file);
        const bool whole = std::any_of(std::begin(calls), std::end(calls), [&](const auto& call) {
            return id == call.first && (url == call.second || url == "<missing>");
        });
        if (!whole && torn++ == 0)
            first_torn = "round " + std::to_string(round) + ": " + id + " with " + url;
    }
    EXPECT_EQ(torn, 0) << "of " << k_rounds << " kills; the first " << first_torn;

    remove_abandoned_temporaries(data(), is_any_temporary_name);
    for (const auto& entry : std::filesystem::directory_iterator(data())) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == k_device_id_file || name == k_sync_url_file) << name;
    }
}

TEST_F(CredentialStore, FolderFailures) {
    FixedKnownFolders no_folder{"", tmp / "temp"};
    FakeProcessRunner runner;
    EXPECT_EQ(store_portal_agent_secret(no_folder, protector, k_secret16_b64).error(),
              "LOCALAPPDATA unavailable");
    EXPECT_EQ(mirror_portal_device_id(no_folder, runner, {}, "d", "u").error(),
              "LOCALAPPDATA not available");
    EXPECT_EQ(store_manager_session_token(no_folder, protector, "tok").error(), "no data dir");
    EXPECT_TRUE(store_portal_agent_secret(no_folder, protector, std::nullopt).has_value());
    EXPECT_EQ(read_manager_session_token(no_folder, protector), std::nullopt);
    EXPECT_EQ(load_portal_credentials(no_folder, protector), std::nullopt);

    // The local folder is a file: the data folder cannot be created.
    ASSERT_TRUE(write_file_atomically(tmp / "blocked", "x").has_value());
    FixedKnownFolders blocked{tmp / "blocked", tmp / "temp"};
    const std::string folder = (tmp / "blocked" / "com.velmora.agent").string();
    EXPECT_THAT(store_portal_agent_secret(blocked, protector, k_secret16_b64).error(),
                StartsWith("create_dir_all " + folder + ": "));
    EXPECT_THAT(mirror_portal_device_id(blocked, runner, {}, "d", "u").error(),
                StartsWith("create_dir_all: "));
    EXPECT_THAT(store_manager_session_token(blocked, protector, "tok").error(),
                StartsWith("mkdir: "));
    EXPECT_THAT(store_manager_session_token(blocked, protector, "tok").error(),
                HasSubstr("(os error "));

    FailingProtector failing;
    EXPECT_EQ(store_portal_agent_secret(folders, failing, k_secret16_b64).error(),
              "CryptProtectData failed");
    EXPECT_EQ(store_manager_session_token(folders, failing, "tok").error(),
              "CryptProtectData failed");
}

}  // namespace
}  // namespace orvexia
