// The posture sync: the document's exact bytes as the portal receives and
// verifies them, the presence rules, the fate of the pending USB events and the
// one audit line of a failed sync.
#include "portal/posture_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/panic.h"
#include "portal/portal_command_fixture.h"
#include "portal/sync_payload.h"

namespace orvexia {
namespace {

using orvexia::testing::recorded_body;
using orvexia::testing::recorded_header;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Fixed host answers behind the host part of the posture. `strings` is a public map, so a value
// can be swapped or erased to imitate another machine.
class FakeHostInfo final : public HostInfo {
  public:
    // The golden body expects "Windows 11 Pro" from these two values: the product name still reads
    // Windows 10, and build 22631, a Windows 11 build, decides.
    std::map<std::string, std::string> strings{{"ProductName", "Windows 10 Pro"},
                                               {"CurrentBuildNumber", "22631"}};
    // The padding is deliberate. The golden body carries "desk-01", so the sync has to trim the
    // name before sending it.
    std::expected<std::string, std::string> physical_dns_hostname() const override {
        return std::string("  desk-01 ");
    }
    std::optional<std::string> current_version_string(const std::string& name) const override {
        auto it = strings.find(name);
        // A name outside the map answers like an absent registry value, not like an empty string.
        if (it == strings.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<std::uint32_t> current_version_dword(const std::string&) const override {
        return std::nullopt;
    }
    // No routes and no adapters are offered here; the localIp in the documents comes from the
    // argument given to the sync.
    std::optional<std::vector<Ipv4Route>> ipv4_routes() const override { return std::nullopt; }
    std::optional<std::vector<NetworkAdapter>> adapters() const override { return std::nullopt; }
};

// A probe mixing good and bad values, so that the golden body shows false being written out
// (uacEnabled, integrityOk) and not left out. Tests copy it and change single fields.
PostureProbe sample_probe() {
    PostureProbe p;
    p.audit.firewall = {true, true, true, "all on"};
    // Zero pending updates gives windowsUpdateOk true in the golden body; a count of 2 gives false
    // in PostureValuesFromProbeAndState.
    p.audit.updates.pending_count = 0;
    p.audit.antivirus_active = true;
    p.audit.uac_enabled = false;
    p.disk_encrypted = true;
    p.integrity.status_code = "manifest_missing";
    p.integrity.ok = false;
    p.integrity.dev_mode = true;
    return p;
}

// An insert event told apart by its instance id, which also goes into the source key. The quotes
// in the device name exercise JSON escaping, and the empty serial number must go out as null.
UsbPortalEvent event(const std::string& id) {
    return UsbPortalEvent{
        "INSERT",     "Kingston \"DT\"",      id,
        std::nullopt, "2026-12-16T07:00:00Z", "usb:INSERT:" + id + ":1765868400000"};
}

// Copies the queue while the guard is held, so callers can inspect it without keeping the lock. A
// lock that cannot be taken reads as an empty queue.
std::vector<UsbPortalEvent> pending(RuntimeUiState& state) {
    auto q = state.usb_events->lock();
    return q ? **q : std::vector<UsbPortalEvent>{};
}

// Runs the real sync against the test portal, with the host, the posture and the retry waits
// replaced. The seams hold references to the members above them, so those members must stay
// declared before `sync_seams`.
class PostureSync : public testing::PortalCommandTest {
  protected:
    // Runs one sync to its end and returns its result. The retry waits are on the `waits` clock,
    // so a failing sync does not spend its delays in real time.
    std::expected<PortalHttpResult, std::string> sync(const std::string& url,
                                                      const std::string& device_id,
                                                      std::optional<std::string> local_ip = {}) {
        return testing::run_with_manual_waits(
            runtime, waits, run_agent_sync(sync_seams, *state, url, device_id, local_ip));
    }

    ManualClock waits;
    FakeHostInfo host;
    // Atomic because the counters are raised on the runtime's blocking threads and read from other
    // threads, by the test body or by the probe itself.
    std::atomic<int> wazuh_queries = 0;
    std::atomic<int> posture_runs = 0;
    // Read again at each posture run, so a test may replace it after the fixture is built. It must
    // not be replaced while a sync is running.
    std::function<PostureProbe()> probe = sample_probe;
    PostureCollector posture{runtime, [this]() -> Task<PostureCollector::Outcome> {
                                 auto measured = co_await runtime.blocking([this] {
                                     // Counted before the probe is called, so a run whose probe
                                     // panics counts as well.
                                     ++posture_runs;
                                     return probe();
                                 });
                                 // A panic in the probe arrives here as an error text, which
                                 // run_agent_sync returns behind "posture spawn_blocking: ".
                                 if (!measured)
                                     co_return std::unexpected(measured.error());
                                 co_return std::move(*measured);
                             }};
    SyncSeams sync_seams{seams,
                         runtime,
                         posture,
                         host,
                         [this] {
                             ++wazuh_queries;
                             return true;
                         },
                         waits};
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);
};

// Follows one successful sync from the state through to the bytes the portal recorded. The body is
// compared as text, not as parsed JSON, because the signature is made over the body as sent.
TEST_F(PostureSync, GoldenBodyIsSignedAndVerifiedByThePortal) {
    enrol("dev-golden");
    // Without this the device count would be 0, whatever the status lists; with it the two devices
    // below give usbDevicesCount 2.
    state->usb_monitor_enabled->store(true);
    (*state->usb_status->lock())->connected_storage_devices = {{"A", "USB\\1", "OK"},
                                                               {"B", "USB\\2", "OK"}};
    state->critical_threat.store(true);
    (*state->usb_events->lock())->push_back(event("USBSTOR\\DISK&VEN_KINGSTON\\1"));

    const std::string url = marked("good", "/api/agent/sync");
    // URL, device id and address are all padded. The id has to be trimmed before both the document
    // and the signing, or the header and the body would not show plain "dev-golden".
    auto text = sync("  " + url + " ", " dev-golden ", " 10.0.0.5 ");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->status, 200);
    EXPECT_EQ(Json::parse(text->body)["ok"], true);

    const auto requests = seen(url);
    // An accepted first attempt ends the sync; a second request would mean a needless retry.
    ASSERT_EQ(requests.size(), 1u);
    const Json& r = requests[0];
    EXPECT_EQ(r["signature"], "valid");
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(recorded_header(r, "Content-Type"), "application/json");
    EXPECT_EQ(recorded_header(r, "X-Orvexia-Device-ID"), "dev-golden");
    // Keys stand in alphabetical order, and false and null values are written out. A renamed,
    // added or reordered field breaks this comparison.
    EXPECT_EQ(
        recorded_body(r),
        R"({"deviceId":"dev-golden","localIp":"10.0.0.5","posture":{"agentVersion":"1.0.0",)"
        R"("antivirusActive":true,"criticalThreat":true,"diskEncrypted":true,"firewallEnabled":true,)"
        R"("hostname":"desk-01","integrityDevMode":true,"integrityOk":false,)"
        R"("integrityStatusCode":"manifest_missing","networkIsolated":false,"osFamily":"windows",)"
        R"("osKernel":"22631","osVersion":"Windows 11 Pro","uacEnabled":false,"usbDevicesCount":2,)"
        R"("wazuhServiceRunning":true,"windowsUpdateOk":true},"usbEvents":[{"deviceName":"Kingston \"DT\"",)"
        R"("instanceId":"USBSTOR\\DISK&VEN_KINGSTON\\1","kind":"INSERT","occurredAt":"2026-12-16T07:00:00Z",)"
        R"("serialNumber":null,"sourceKey":"usb:INSERT:USBSTOR\\DISK&VEN_KINGSTON\\1:1765868400000"}]})");
    // The 2xx reply is what lets the sync drop the taken events; a success writes no audit line
    // either.
    EXPECT_THAT(pending(*state), IsEmpty());
    EXPECT_THAT(audit_lines(), IsEmpty());
}

// Calls the document builders directly, without portal or runtime, to fix which top-level keys
// appear. A blank device id is still sent as "", while a blank address and an empty event list
// drop their keys.
TEST(SyncDocument, PresenceRules) {
    const SyncHostFacts host{"Windows 11 Pro", "", "unknown-host", false};
    const struct {
        std::string name;
        std::string device_id;
        std::optional<std::string> local_ip;
        std::vector<UsbPortalEvent> events;
        std::string expected_top;  // the document without its posture object
    } rows[] = {
        {"blank id sent empty, no ip", " \t ", std::nullopt, {}, R"({"deviceId":""})"},
        {"ip trimmed", "d", " 192.168.1.4\n", {}, R"({"deviceId":"d","localIp":"192.168.1.4"})"},
        {"blank ip left out", "d", "   ", {}, R"({"deviceId":"d"})"},
        {"events only when there are some",
         "d",
         std::nullopt,
         {event("X")},
         R"({"deviceId":"d","usbEvents":[{"deviceName":"Kingston \"DT\"","instanceId":"X",)"
         R"("kind":"INSERT","occurredAt":"2026-12-16T07:00:00Z","serialNumber":null,)"
         R"("sourceKey":"usb:INSERT:X:1765868400000"}]})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Json doc = sync_document(row.device_id, row.local_ip,
                                 sync_posture_object(sample_probe(), {}, host), row.events);
        // The empty build number in `host` stands for a failed query, which the sync turns into
        // "". The key must stay in the posture even then.
        EXPECT_TRUE(doc["posture"].contains("osKernel"));  // present even when empty
        EXPECT_EQ(doc["posture"]["osKernel"], "");
        // The posture is checked above and removed, so each row needs to spell out only the
        // top-level keys it is about.
        doc.erase("posture");
        EXPECT_EQ(to_json_text(doc), row.expected_top);
    }
}

// Checks values the golden body shows only in their other state, then how the device count is read
// from the UI state.
TEST(SyncDocument, PostureValuesFromProbeAndState) {
    PostureProbe two_of_three = sample_probe();
    // One firewall profile off out of three is enough to report the firewall as not enabled.
    two_of_three.audit.firewall.public_enabled = false;
    two_of_three.audit.updates.pending_count = 2;  // the "could not ask" fallback
    const Json p = sync_posture_object(two_of_three, {0, false, true}, {});
    EXPECT_EQ(p["firewallEnabled"], false);
    EXPECT_EQ(p["windowsUpdateOk"], false);
    EXPECT_EQ(p["networkIsolated"], true);
    // The same 17 keys as in the golden body, here with default host facts: empty values do not
    // shrink the posture.
    EXPECT_EQ(p.size(), 17u);

    ManualClock clock;
    auto state = new_runtime_ui_state(clock);
    (*state->usb_status->lock())->connected_storage_devices = {{"A", "USB\\1", "OK"}};
    // One device is listed, yet it counts only while monitoring is on, so a list left in the state
    // is not reported.
    EXPECT_EQ(sync_usb_device_count(*state), 0u) << "monitoring off";
    state->usb_monitor_enabled->store(true);
    EXPECT_EQ(sync_usb_device_count(*state), 1u);
    // The guard must be destroyed by the exception's unwinding, since that is what poisons the
    // lock. The count then falls back to 0 and the sync can go on.
    try {
        auto guard = state->usb_status->lock();
        throw std::runtime_error("holder dies");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sync_usb_device_count(*state), 0u) << "poisoned status lock";
}

// Covers events recorded while a sync is under way. 3 taken and 199 new make 202, two over the
// limit of 200, so old0 and old1 go and old2 leads the queue.
TEST(SyncDocument, ReturnedEventsGoInFrontAndKeepTheNewest200) {
    ManualClock clock;
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);
    for (int i = 0; i < 3; ++i)
        (*state->usb_events->lock())->push_back(event("old" + std::to_string(i)));
    TakenUsbEvents taken = take_pending_usb_events(*state);
    for (int i = 0; i < 199; ++i)
        (*state->usb_events->lock())->push_back(event("new" + std::to_string(i)));
    return_usb_events(*state, std::move(taken));
    const auto& q = **state->usb_events->lock();
    ASSERT_EQ(q.size(), 200u);
    EXPECT_EQ(q.front().instance_id, "old2");  // the two oldest dropped
    EXPECT_EQ(q[1].instance_id, "new0");
    EXPECT_EQ(q.back().instance_id, "new198");
}

// Takes the same three events through a failed send, an error status and an accepted sync. Only
// the last may consume them.
TEST_F(PostureSync, EventsComeBackUnlessThePortalAccepted) {
    enrol("dev-events");
    for (const char* id : {"E1", "E2", "E3"})
        (*state->usb_events->lock())->push_back(event(id));
    // Reads the queue anew on each call, so the same matcher can be used after each sync.
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& e : pending(*state))
            out.push_back(e.instance_id);
        return out;
    };

    auto refused = sync("https://127.0.0.1:1/api/agent/sync", "dev-events");
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(ids(), ElementsAre("E1", "E2", "E3")) << "every attempt failed";

    // A 500 is a result, not an error, to the caller; for the events it still counts as not
    // accepted.
    auto error_status = sync(portal().url("good", "/__test/status/500"), "dev-events");
    ASSERT_TRUE(error_status.has_value());
    EXPECT_EQ(error_status->status, 500);
    EXPECT_THAT(ids(), ElementsAre("E1", "E2", "E3")) << "the portal answered an error";

    const std::string url = marked("good", "/api/agent/sync");
    auto accepted = sync(url, "dev-events");
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->status, 200);
    EXPECT_THAT(ids(), IsEmpty());
    // The queue is empty by now, so this second document must have no usbEvents key at all, and
    // nothing is delivered twice.
    auto again = sync(url, "dev-events");
    ASSERT_TRUE(again.has_value());
    const auto requests = seen(url);
    ASSERT_EQ(requests.size(), 2u);
    const Json first = Json::parse(recorded_body(requests[0]));
    ASSERT_EQ(first["usbEvents"].size(), 3u);
    // E1 is still first after being taken and put back twice: returning events keeps their order.
    EXPECT_EQ(first["usbEvents"][0]["instanceId"], "E1");
    EXPECT_FALSE(Json::parse(recorded_body(requests[1])).contains("usbEvents"));
}

// Switching monitoring off drops the pending events, and with them those that a
// sync has taken and would put back after a failure: turned on again before the
// sync ends, only what is recorded after that is pending.
TEST_F(PostureSync, SwitchingMonitoringOffDropsTheEventsASyncWouldPutBack) {
    enrol("dev-off");
    // Off for good must leave nothing pending. Off and on again must leave only E3, although the
    // flag then reads the same as when the events were taken.
    const std::vector<std::vector<bool>> switches = {{false}, {false, true}};
    for (const auto& sequence : switches) {
        state->usb_monitor_enabled->store(true);
        for (const char* id : {"E1", "E2"})
            (*state->usb_events->lock())->push_back(event(id));
        // Started without the sync() helper, because the switch has to happen while the sync is
        // held in its first retry wait.
        auto done = runtime.start(run_agent_sync(
            sync_seams, *state, "https://127.0.0.1:1/api/agent/sync", "dev-off", {}));
        // The first retry wait comes after the events were taken.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The attempt fails in real time, so the test polls for the timer. The time limit turns a
        // sync that never waits into a failed assertion instead of a hang.
        while (waits.pending_timers() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(waits.pending_timers(), 1u);
        EXPECT_THAT(pending(*state), IsEmpty());
        // Goes through set_usb_monitor_enabled and not the bare flag, since the switch itself has
        // to drop the events, including those the sync holds.
        for (const bool on : sequence)
            set_usb_monitor_enabled(*state, on, clock);
        if (state->usb_monitor_enabled->load())
            (*state->usb_events->lock())->push_back(event("E3"));
        // Moves the clock only when a timer is pending, and lets the attempts between the waits
        // run in real time until the sync gives up.
        while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            if (waits.pending_timers() > 0)
                waits.advance_to_next();
        }
        ASSERT_FALSE(done.get().has_value());
        std::vector<std::string> ids;
        for (const auto& e : pending(*state))
            ids.push_back(e.instance_id);
        // The last switch decides: ending off expects an empty queue, ending on expects E3 alone,
        // never E1 or E2.
        EXPECT_EQ(ids,
                  sequence.back() ? std::vector<std::string>{"E3"} : std::vector<std::string>{})
            << sequence.size();
        (*state->usb_events->lock())->clear();
    }
}

// The host queries do not wait for the posture: the Wazuh service query runs
// while the posture is still being measured.
TEST_F(PostureSync, MeasuresThePostureAndQueriesTheHostSideBySide) {
    enrol("dev-side");
    std::atomic<bool> host_queried_meanwhile = false;
    // The probe holds the posture open until the Wazuh query has run. Were the queries started
    // only after the posture, the count would stay 0 for the whole ten seconds and the flag would
    // end up false.
    probe = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (wazuh_queries.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        host_queried_meanwhile = wazuh_queries.load() > 0;
        return sample_probe();
    };
    auto synced = sync(marked("good", "/api/agent/sync"), "dev-side");
    ASSERT_TRUE(synced.has_value()) << synced.error();
    EXPECT_EQ(synced->status, 200);
    EXPECT_TRUE(host_queried_meanwhile.load());
}

// Walks through the outcomes in order on one fixture, so audit lines and requested waits add up
// from step to step. Inserting a sync changes the counts expected further down.
TEST_F(PostureSync, OneAuditLineOnlyForAFinalRequestFailure) {
    auto not_found = sync(portal().url("good", "/__test/status/404?body=gone"), "d");
    ASSERT_TRUE(not_found.has_value());
    EXPECT_EQ(not_found->status, 404);
    EXPECT_EQ(not_found->body, "gone");

    // The first attempt fails and the second gets 200, so the caller sees a success and the
    // passing failure leaves no audit line.
    const std::string flaky = marked("good", "/__test/fail-first/1/sync-flaky");
    auto recovered = sync(flaky, "d");
    ASSERT_TRUE(recovered.has_value()) << recovered.error();
    EXPECT_EQ(recovered->status, 200);
    const auto attempts = seen(flaky);
    ASSERT_EQ(attempts.size(), 2u);
    // The document is built once before the attempts, and only the signing is repeated; a retry
    // that measured again could send a different body.
    EXPECT_EQ(recorded_body(attempts[0]), recorded_body(attempts[1]));
    EXPECT_THAT(audit_lines(), IsEmpty());

    auto refused = sync("https://127.0.0.1:1/api/agent/sync", "d");
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error(), StartsWith("request failed: error sending request for url"));
    // One wait before the flaky sync's second attempt, then the refused sync's two.
    EXPECT_THAT(waits.requested_delays(), ElementsAre(Millis{1'100}, Millis{1'100}, Millis{1'600}));
    // Three attempts failed but one line is written, carrying the very text the caller receives.
    EXPECT_THAT(audit_lines(), ElementsAre("ERROR|portal_sync|" + refused.error()));

    auto not_sent = sync("http://127.0.0.1:1/api/agent/sync", "d");
    ASSERT_FALSE(not_sent.has_value());
    EXPECT_EQ(audit_lines().size(), 2u) << "a refusal before sending is final at once";
    EXPECT_EQ(audit_lines().back(), "ERROR|portal_sync|" + not_sent.error());

    // A URL that cannot be sent is no error of its own: the sync measures and
    // assembles as ever, and the refused send is final with its audit line.
    (*state->usb_events->lock())->push_back(event("E1"));
    // Remembered so that the check below proves one more posture run, even though the URL can
    // never be sent.
    const int measured = posture_runs.load();
    const std::string sync_url = portal().url("good", "/api/agent/sync");
    // The newline sits inside the URL, where trimming the ends cannot remove it. It follows
    // directly after `sync_url`, so its byte offset is that string's length.
    auto unusable = sync(sync_url + "\n/x", "d");
    ASSERT_FALSE(unusable.has_value());
    EXPECT_EQ(unusable.error(),
              "request failed: builder error: invalid URL (control character 0x0A at byte " +
                  std::to_string(sync_url.size()) + ")");
    EXPECT_EQ(posture_runs.load(), measured + 1);
    EXPECT_EQ(pending(*state).size(), 1u) << "the events go back for the next sync";
    EXPECT_EQ(audit_lines().size(), 3u);
    EXPECT_EQ(audit_lines().back(), "ERROR|portal_sync|" + unusable.error());
    // Still the three waits of the earlier syncs: neither the http URL nor the malformed one was
    // retried.
    EXPECT_EQ(waits.requested_delays().size(), 3u);
}

// Both failures return before the events are taken and before anything is sent. That order is why
// the queue needs no repair and why portal_sync, written for failed sends, stays silent.
TEST_F(PostureSync, EarlyFailuresMeasureNothingTakeNothingLogNothing) {
    (*state->usb_events->lock())->push_back(event("E1"));

    // The client is built first and reads this file, so a bad path ends the sync before the
    // posture is measured.
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", (tmp / "missing.pem").string());
    auto no_client = sync(portal().url("good", "/api/agent/sync"), "d");
    ASSERT_FALSE(no_client.has_value());
    EXPECT_THAT(no_client.error(), StartsWith("ORVEXIA_EXTRA_TLS_ROOTS read \""));
    EXPECT_EQ(posture_runs.load(), 0);

    // The roots must be readable again, or the sync would stop at the client once more and never
    // reach the panicking probe.
    env.set("ORVEXIA_EXTRA_TLS_ROOTS", portal().ca_file().string());
    probe = []() -> PostureProbe { panic("audit tool exploded"); };
    const std::string url = marked("good", "/api/agent/sync");
    auto no_posture = sync(url, "d");
    ASSERT_FALSE(no_posture.has_value());
    EXPECT_EQ(no_posture.error(),
              "posture spawn_blocking: task panicked with message \"audit tool exploded\"");
    EXPECT_THAT(seen(url), IsEmpty());
    // The posture result is checked before the queue is emptied, so E1 has never left it.
    EXPECT_EQ(pending(*state).size(), 1u);
    EXPECT_THAT(audit_lines(), IsEmpty());
}

}  // namespace
}  // namespace orvexia
