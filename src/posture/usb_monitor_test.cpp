/*
 * Exercises the inventory script, the scan and the monitor with scripted process replies and a
 * manual clock, so no PowerShell runs and no real time has to pass. Scan tests call
 * enumerate_usb_storage directly and look at its result and log text. Cycle tests use the Monitor
 * fixture, which queues one reply per expected scan, runs cycles by hand and reads the shared
 * state back. The last test starts real threads and steps them forward through the clock.
 */
#include "posture/usb_monitor.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "posture/probe_tool.h"
#include "posture/testdata.h"
#include "testing/fake_process_runner.h"

namespace orvexia {
namespace {

using testing::exited;
using testing::FakeProcessRunner;
using testing::posture_testdata;
using testing::timed_out;
using Reply = FakeProcessRunner::Reply;

// Replies are scripted for these exact arguments, which are built by the same functions that the
// scan uses.
const std::vector<std::string>& scan_args() {
    static const auto args = powershell_args(usb_inventory_script());
    return args;
}

TEST(UsbInventoryScript, IsTheFixedTwentyThreeLineText) {
    const std::string& script = usb_inventory_script();
    // The size includes the indentation, so a changed indent fails here even when the commands
    // stay the same. The 23 lines have 22 newlines between them because none follows the last.
    EXPECT_EQ(script.size(), 1143u);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 22);
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_TRUE(script.starts_with("$items = @()\n               Get-PnpDevice -Class DiskDrive"));
    EXPECT_NE(script.find("\n                   $name = if ($label) { \"$label ($letter)\" } else "
                          "{ \"Removable ($letter)\" }\n"),
              std::string::npos);
    EXPECT_TRUE(script.ends_with("$items | ConvertTo-Json -Compress }"));
}

struct ScanCase {
    const char* name;
    Reply reply;
    // An empty list is a good scan with nothing plugged in, which the tests keep apart from an
    // absent one.
    std::optional<std::vector<UsbStorageDevice>> devices;  // absent: a failed scan
};

TEST(EnumerateUsbStorage, OnlyACleanRunTellsTheDevices) {
    const UsbStorageDevice sandisk{
        "SanDisk Ultra USB Device",
        "USBSTOR\\DISK&VEN_SANDISK&PROD_ULTRA&REV_1.00\\4C530001230509116231&0", "OK"};
    // The Cyrillic label checks that text outside ASCII comes through parsing unchanged.
    const UsbStorageDevice volume{"ФЛАШКА (E)", "VOL:E", "OK"};
    const UsbStorageDevice kingston{
        "Kingston DataTraveler 3.0 USB Device",
        "USBSTOR\\DISK&VEN_KINGSTON&PROD_DATATRAVELER_3.0&REV_PMAP\\E0D55EA573DCF450E97C104C&0",
        "OK"};
    const std::vector<UsbStorageDevice> none;
    // The non-zero exit and the time-out both carry "[]" on stdout. If the scan parsed that before
    // looking at how the run ended, they would pass for "no devices". In the row with unusable
    // members, the number 7 still yields a device made of fallbacks only.
    const ScanCase cases[] = {
        {"disk and volume", exited(0, posture_testdata("usb_disk_and_volume.json")),
         std::vector{sandisk, volume}},
        {"single object", exited(0, posture_testdata("usb_single_object.json")),
         std::vector{kingston}},
        {"empty array", exited(0, "[]\r\n"), none},
        {"null", exited(0, "null"), none},
        {"nothing", exited(0, " \r\n"), none},
        {"warnings on stderr, exit 0", exited(0, "[]", "WARNING: slow"), none},
        {"members missing or not text",
         exited(0, R"([7,{"FriendlyName":5,"InstanceId":"X","Status":null}])"),
         std::vector<UsbStorageDevice>{{"Unknown USB", "", "Unknown"},
                                       {"Unknown USB", "X", "Unknown"}}},
        {"not JSON", exited(0, "Get-PnpDevice : not recognized"), std::nullopt},
        {"non-zero exit", exited(1, "[]", posture_testdata("usb_powershell_error_bg.stderr.txt")),
         std::nullopt},
        {"cannot start", std::unexpected(std::string("No such file or directory (os error 2)")),
         std::nullopt},
        {"timed out", timed_out("[]"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessRunner runner;
        runner.script(tool::powershell, scan_args(), c.reply);
        std::ostringstream err;
        const auto scan = enumerate_usb_storage(runner, err);
        // Presence is compared first; the lists are compared only when both exist, so a wrong
        // outcome fails without reading an absent value.
        EXPECT_EQ(scan.has_value(), c.devices.has_value());
        if (scan && c.devices) {
            EXPECT_EQ(*scan, *c.devices);
        }
        // Exactly one call also shows that a failed scan is not retried.
        ASSERT_EQ(runner.calls().size(), 1u);
        EXPECT_EQ(runner.calls()[0].timeout, k_posture_tool_timeout);
    }
}

TEST(EnumerateUsbStorage, FailureLines) {
    FakeProcessRunner runner;
    const std::string bg = posture_testdata("usb_powershell_error_bg.stderr.txt");
    runner.script(tool::powershell, scan_args(), exited(1, "", bg));
    std::ostringstream err;
    (void)enumerate_usb_storage(runner, err);
    // The tool's stderr is logged whole, followed by the logger's own newline.
    EXPECT_EQ(err.str(), "[orvexia][usb] PowerShell failed: " + bg + "\n");

    // No reply is scripted here, and the fake then answers as if the program could not be found.
    FakeProcessRunner absent;
    std::ostringstream err2;
    (void)enumerate_usb_storage(absent, err2);
    EXPECT_EQ(err2.str(),
              "[orvexia][usb] Cannot run PowerShell: No such file or directory (os error 2)\n");
}

std::string listing(const std::vector<std::pair<std::string, std::string>>& devices) {
    Json list = Json::array();
    for (const auto& [name, id] : devices) {
        // The JSON library reads a brace list of pairs that start with a string as an object, so
        // each entry becomes one device.
        list.push_back({{"FriendlyName", name}, {"InstanceId", id}, {"Status", "OK"}});
    }
    return list.dump();
}

// Runs the hook (if any) before answering, to act while a scan is under way.
class HookedRunner final : public ProcessRunner {
  public:
    FakeProcessRunner inner;
    std::function<void()> during_run;
    std::expected<ProcessOutput, std::string> run(const ProcessRequest& request) override {
        // The hook runs inside the scan, after the cycle has read the switch and before any result
        // is stored. That is the window the switch-off test needs.
        if (during_run)
            during_run();
        return inner.run(request);
    }
};

// A monitor over a fresh shared state, driven one cycle at a time.
struct Monitor {
    // Members are initialised in this order, and later ones use earlier ones: the state needs the
    // clock, the handles need the state, and the seams refer to the runner, clock and stream.
    ManualClock clock;
    HookedRunner runner;
    std::ostringstream err;
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);
    UsbMonitorHandles usb = usb_monitor_handles(*state);
    UsbMonitorSeams seams{runner, clock, err};

    void scans(std::initializer_list<Reply> replies) {
        for (const auto& r : replies)
            runner.inner.script(tool::powershell, scan_args(), r);
    }
    void cycle() {
        run_usb_monitor_cycle(usb, seams);
        // Time moves after the cycle, so everything within one cycle sees the same instant and the
        // next cycle is 30 seconds later.
        clock.advance(k_usb_monitor_period);
    }
    // The temporary lock lasts until the returned copy has been made, so tests compare a snapshot
    // and hold no lock.
    std::vector<UsbPortalEvent> events() { return **state->usb_events->lock(); }
    UsbStatus status() { return **state->usb_status->lock(); }
    std::vector<std::string> event_keys() {
        // Shortens each event to its kind and id, such as "INSERT B", which makes order easy to
        // compare.
        std::vector<std::string> keys;
        for (const auto& e : events())
            keys.push_back(e.kind + " " + e.instance_id);
        return keys;
    }
};

using Keys = std::vector<std::string>;

// Follows one baseline through eight scans: first listing, insert, remove, three kinds of failure,
// an unchanged listing and an empty one.
TEST(UsbMonitorCycle, SequenceOfScans) {
    Monitor m;
    set_usb_monitor_enabled(*m.state, true, m.clock);
    m.scans({
        exited(0, listing({{"Stick A", "A"}})),                    // first scan: the baseline
        exited(0, listing({{"Stick A", "A"}, {"Stick B", "B"}})),  // B inserted
        exited(0, listing({{"Stick B", "B"}})),                    // A removed
        exited(1, "", "Get-PnpDevice : access denied"),            // failed scans change nothing
        timed_out(), exited(0, "not json"),
        exited(0, listing({{"Stick B", "B"}})),  // still B: no false INSERT
        exited(0, "[]"),                         // B removed
    });

    EXPECT_EQ(m.status().last_scan, "none");
    m.cycle();
    EXPECT_TRUE(m.events().empty());
    EXPECT_EQ(m.status().last_scan, "ok");
    EXPECT_EQ(m.status().connected_storage_devices,
              (std::vector<UsbStorageDevice>{{"Stick A", "A", "OK"}}));
    EXPECT_EQ(m.status().blocked_count, 1u);
    EXPECT_TRUE(m.status().policy_active);

    // Read before the cycle because cycle() advances the clock on its way out.
    const std::string second_scan_time = now_rfc3339(m.clock);
    m.cycle();
    EXPECT_EQ(m.event_keys(), (Keys{"INSERT B"}));
    EXPECT_EQ(m.events()[0].occurred_at, second_scan_time);
    EXPECT_EQ(m.events()[0].device_name, "Stick B");

    m.cycle();
    EXPECT_EQ(m.event_keys(), (Keys{"INSERT B", "REMOVE A"}));
    // The scan no longer lists Stick A, so its name can only come from the baseline.
    EXPECT_EQ(m.events()[1].device_name, "Stick A");
    const UsbStatus after_good_scan = m.status();

    // A failed scan keeps the last list but says it failed: the page must not
    // read that list, or an empty one, as what is plugged in now.
    UsbStatus failed_scan = after_good_scan;
    failed_scan.last_scan = "failed";
    for (int failed = 0; failed < 3; ++failed) {
        m.cycle();
        // Comparing the whole record also checks that last_check stays at the time of the last
        // good scan.
        EXPECT_EQ(m.status(), failed_scan) << "failed scan " << failed;
    }
    EXPECT_EQ(m.event_keys(), (Keys{"INSERT B", "REMOVE A"}));

    // The baseline still holds B from before the failures, so seeing B again queues nothing.
    m.cycle();
    EXPECT_EQ(m.event_keys(), (Keys{"INSERT B", "REMOVE A"}));
    EXPECT_EQ(m.status().last_scan, "ok");

    m.cycle();
    EXPECT_EQ(m.event_keys(), (Keys{"INSERT B", "REMOVE A", "REMOVE B"}));
    EXPECT_EQ(m.status().blocked_count, 0u);
    EXPECT_TRUE(m.status().connected_storage_devices.empty());
}

TEST(UsbMonitorCycle, DuplicatesEmptyIdsAndDiskWithVolume) {
    Monitor m;
    set_usb_monitor_enabled(*m.state, true, m.clock);
    // The empty first scan sets an empty baseline. Without it the second listing would become the
    // baseline and D would not be reported.
    m.scans({exited(0, "[]"),
             exited(0, listing({{"First name", "D"}, {"No id", ""}, {"Later name", "D"}})),
             exited(0, posture_testdata("usb_disk_and_volume.json"))});
    m.cycle();
    m.cycle();
    ASSERT_EQ(m.event_keys(), (Keys{"INSERT D"}));
    // Two entries share the id D and give one event, carrying the name of the later one.
    EXPECT_EQ(m.events()[0].device_name, "Later name");
    // Every entry counts in the status, id or not.
    EXPECT_EQ(m.status().blocked_count, 3u);

    // The baseline is now {D} and the new listing holds a disk and a volume, so two INSERTs are
    // followed by REMOVE D.
    m.cycle();
    auto keys = m.event_keys();
    // Only positions 1 and 2 are sorted; the older INSERT at 0 and the REMOVE at 3 must already be
    // in place.
    std::sort(keys.begin() + 1, keys.begin() + 3);  // INSERTs of one cycle: map order
    EXPECT_EQ(keys, (Keys{"INSERT D",
                          "INSERT USBSTOR\\DISK&VEN_SANDISK&PROD_ULTRA&REV_1.00\\"
                          "4C530001230509116231&0",
                          "INSERT VOL:E", "REMOVE D"}));
}

TEST(UsbMonitorCycle, QueueKeepsTheNewest200) {
    Monitor m;
    set_usb_monitor_enabled(*m.state, true, m.clock);
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 250; ++i)
        many.emplace_back("Disk", fmt::format("ID{:03}", i));
    m.scans({exited(0, "[]"), exited(0, listing(many))});
    m.cycle();
    m.cycle();
    const auto events = m.events();
    ASSERT_EQ(events.size(), 200u);
    // Of 250 events the first 50, ID000 to ID049, have been dropped. The status count is not
    // subject to that limit and stays at 250.
    EXPECT_EQ(events.front().instance_id, "ID050");
    EXPECT_EQ(events.back().instance_id, "ID249");
    EXPECT_EQ(m.status().blocked_count, 250u);
}

TEST(UsbMonitorCycle, MonitoringOffResetsWithoutScanning) {
    Monitor m;
    set_usb_monitor_enabled(*m.state, true, m.clock);
    m.scans({exited(0, listing({{"Stick A", "A"}})), exited(0, "[]")});
    m.cycle();
    m.cycle();
    ASSERT_EQ(m.event_keys(), (Keys{"REMOVE A"}));
    // Stores the switch directly instead of calling set_usb_monitor_enabled, so the clearing
    // checked below is the work of the cycle itself.
    m.state->usb_monitor_enabled->store(false);
    m.cycle();
    m.cycle();
    // Still the two calls made while monitoring was on.
    EXPECT_EQ(m.runner.inner.calls().size(), 2u);
    EXPECT_TRUE(m.events().empty());
    EXPECT_FALSE((**m.state->usb_baseline->lock()).has_value());
    const UsbStatus s = m.status();
    EXPECT_FALSE(s.policy_active);
    EXPECT_TRUE(s.connected_storage_devices.empty());
    // The second cycle with monitoring off wrote this time, and cycle() then moved the clock on by
    // 30 seconds.
    EXPECT_EQ(s.last_check, std::to_string(unix_seconds(m.clock.now()) - 30));
}

TEST(UsbMonitorCycle, SwitchingOffDuringAScanLetsNothingThrough) {
    Monitor m;
    set_usb_monitor_enabled(*m.state, true, m.clock);
    m.scans({exited(0, listing({{"Stick A", "A"}})), exited(0, listing({{"Stick B", "B"}}))});
    // Sets the baseline to {A}. The next listing holds only B, so it would queue INSERT B and
    // REMOVE A if the switch were not read again.
    m.cycle();
    // The user switches monitoring off while the second scan runs.
    m.runner.during_run = [&] { set_usb_monitor_enabled(*m.state, false, m.clock); };
    m.cycle();
    EXPECT_TRUE(m.events().empty());
    EXPECT_FALSE(m.status().policy_active);
    EXPECT_TRUE(m.status().connected_storage_devices.empty());
    // An absent baseline shows that the interrupted scan did not store its own map after the
    // switch-off.
    EXPECT_FALSE((**m.state->usb_baseline->lock()).has_value());
}

TEST(UsbMonitorCycle, PoisonedBaselineSkipsTheCycle) {
    Monitor m;
    set_usb_monitor_enabled(*m.state, true, m.clock);
    m.scans({exited(0, listing({{"Stick A", "A"}}))});
    const UsbStatus before = m.status();
    try {
        // Unwinding destroys the guard while an exception is in flight, which poisons the lock;
        // later attempts to take it come back empty.
        auto held = m.state->usb_baseline->lock();
        throw std::runtime_error("holder died");
    } catch (const std::runtime_error&) {
    }
    m.cycle();
    EXPECT_TRUE(m.events().empty());
    // The scan succeeded, yet the status is untouched because the cycle returns before reaching
    // it.
    EXPECT_EQ(m.status(), before);
}

// Keeps the threads it starts so that the test can join them.
class JoinedThreads {
  public:
    ThreadStarter starter() {
        // The starter keeps a pointer to this object, so the object must outlive it. join() has to
        // run before destruction, since destroying a std::thread that is still joinable ends the
        // program.
        return [this](const std::string& name, std::function<void()> body) {
            // Threads are started from the delayed thread while the test thread may read the
            // names.
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            threads_.emplace_back(std::move(body));
        };
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }
    void join() {
        for (;;) {
            std::thread t;
            {
                std::lock_guard lock(mutex_);
                if (threads_.empty())
                    return;
                // The thread is taken out under the lock but joined after its release, so a thread
                // that starts another through this object cannot deadlock with join(). The loop
                // then picks up the new one as well.
                t = std::move(threads_.back());
                threads_.pop_back();
            }
            t.join();
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<std::thread> threads_;
};

TEST(UsbMonitorStart, FirstScanRightAfterTheDelayThenEveryThirtySeconds) {
    Monitor m;
    set_usb_monitor_enabled(*m.state, true, m.clock);
    m.scans({exited(0, "[]")});
    JoinedThreads threads;
    std::stop_source stop;
    // Needs a thread of its own because the call blocks in the manual clock until the test
    // advances it.
    std::thread delayed([&] {
        delayed_usb_monitor_start(m.usb, m.seams, std::chrono::seconds(135), threads.starter(),
                                  stop.get_token());
    });
    // Waiting until the thread is asleep ensures that the advance below applies to a sleep that
    // has begun.
    ASSERT_TRUE(m.clock.wait_for_sleepers(1));
    EXPECT_TRUE(m.runner.inner.calls().empty());
    m.clock.advance(std::chrono::seconds(135));
    // The delayed thread ends by itself once the monitor thread is started.
    delayed.join();
    // A sleeper at this point is the monitor loop after its first cycle, so the call count is
    // settled when it is read.
    ASSERT_TRUE(m.clock.wait_for_sleepers(1));
    EXPECT_EQ(m.runner.inner.calls().size(), 1u);
    EXPECT_EQ(threads.names(), (std::vector<std::string>{"usb-monitor"}));

    m.clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(m.clock.wait_for_sleepers(1));
    EXPECT_EQ(m.runner.inner.calls().size(), 2u);
    EXPECT_EQ(m.clock.requested_delays(),
              (std::vector<Millis>{std::chrono::seconds(135), std::chrono::seconds(30),
                                   std::chrono::seconds(30)}));

    // The loop is asleep when the stop is requested. Advancing the clock wakes it, it sees the
    // request before another cycle, and the count stays at 2.
    stop.request_stop();
    m.clock.advance(std::chrono::seconds(30));
    // The monitor thread refers to the fixture's clock, runner and stream, so it must end before
    // they are destroyed.
    threads.join();
    EXPECT_EQ(m.runner.inner.calls().size(), 2u);
}

}  // namespace
}  // namespace orvexia
