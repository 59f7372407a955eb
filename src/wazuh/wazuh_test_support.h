#pragma once

// Fakes and fixtures shared by the Wazuh tests.

#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "testing/fake_process_runner.h"
#include "testing/temp_dir.h"
#include "wazuh/installer_download.h"
#include "wazuh/installer_verifier.h"
#include "wazuh/operation_lock.h"
#include "wazuh/program_files.h"

namespace orvexia::testing {

// A clock whose sleeps return at once and are recorded.
class RecordingClock final : public Clock {
  public:
    SystemTime now() const override { return SystemTime{} + std::chrono::seconds(1'700'000'000); }
    void sleep_for(Millis duration) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(duration);
    }
    std::vector<Millis> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Millis> sleeps_;
};

class FixedProgramFiles final : public ProgramFilesFolders {
  public:
    FixedProgramFiles(std::optional<std::filesystem::path> x86,
                      std::optional<std::filesystem::path> pf)
        : x86_(std::move(x86)), pf_(std::move(pf)) {}
    std::optional<std::filesystem::path> program_files_x86() const override { return x86_; }
    std::optional<std::filesystem::path> program_files() const override { return pf_; }

  private:
    std::optional<std::filesystem::path> x86_, pf_;
};

// Passes or refuses every file, and remembers what it was shown.
class FakeVerifier final : public InstallerVerifier {
  public:
    explicit FakeVerifier(std::optional<std::string> refusal = std::nullopt)
        : refusal_(std::move(refusal)) {}
    std::expected<void, std::string> verify(const HeldFile& installer) override {
        seen.push_back(installer.path());
        if (refusal_)
            return std::unexpected(*refusal_);
        return {};
    }
    std::vector<std::filesystem::path> seen;

  private:
    std::optional<std::string> refusal_;
};

// One scripted reply for every GET, its 2xx body written to the target as the
// real download does (within the bound); records the URLs and bounds.
class FakeDownloader final : public InstallerDownloader {
  public:
    struct Reply {
        std::uint16_t status = 200;
        std::expected<std::string, std::string> body = std::string();
    };
    std::expected<Reply, std::string> reply = Reply{};
    std::vector<std::string> urls;
    std::vector<std::uintmax_t> bounds;
    std::expected<DownloadReply, std::string> get(const std::string& url,
                                                  const std::filesystem::path& target,
                                                  std::uintmax_t max_bytes) override {
        urls.push_back(url);
        bounds.push_back(max_bytes);
        if (!reply)
            return std::unexpected(reply.error());
        if (reply->status < 200 || reply->status > 299)
            return DownloadReply{reply->status, reply->body};
        if (!reply->body)
            return std::unexpected("read body: " + reply->body.error());
        if (reply->body->size() > max_bytes)
            return std::unexpected("read body: response body larger than " +
                                   std::to_string(max_bytes) + " bytes");
        write_file(target, *reply->body);
        return DownloadReply{reply->status, std::string()};
    }
};

// The Wazuh operation lock held by another thread until release() (or the end
// of the scope): by an installation, as an install holds it across msiexec, or
// by any other Wazuh operation.
class HeldOperationLock {
  public:
    enum Holder { installation, other_operation };
    explicit HeldOperationLock(Holder holder = installation) {
        std::promise<void> taken;
        holder_ = std::thread([this, &taken, holder] {
            std::unique_lock lock(wazuh_operation_lock());
            std::optional<WazuhInstallation> installing;
            if (holder == installation)
                installing.emplace();
            taken.set_value();
            release_.get_future().wait();
        });
        taken.get_future().wait();
    }
    ~HeldOperationLock() { release(); }
    void release() {
        if (!holder_.joinable())
            return;
        release_.set_value();
        holder_.join();
    }

  private:
    std::promise<void> release_;
    std::thread holder_;
};

inline ProcessOutput exited(int code, std::string out = {}, std::string err = {}) {
    ProcessOutput o;
    o.exit_code = code;
    o.stdout_text = std::move(out);
    o.stderr_text = std::move(err);
    return o;
}

inline const std::vector<std::string> k_sc_query = {"query", "WazuhSvc"};
inline const std::vector<std::string> k_net_start = {"start", "WazuhSvc"};
inline const std::vector<std::string> k_net_stop = {"stop", "WazuhSvc"};
inline const std::string k_running_output =
    "SERVICE_NAME: WazuhSvc\r\n        STATE              : 4  RUNNING\r\n";
inline const std::string k_stopped_output =
    "SERVICE_NAME: WazuhSvc\r\n        STATE              : 1  STOPPED\r\n";

inline std::filesystem::path testdata(const std::string& name) {
    return std::filesystem::path(ORVEXIA_WAZUH_TESTDATA_DIR) / name;
}

// The tool ids and arguments of every recorded call, "tool arg arg ...".
inline std::vector<std::string> call_lines(const FakeProcessRunner& runner) {
    std::vector<std::string> lines;
    for (const auto& call : runner.calls()) {
        std::string line = call.tool;
        for (const auto& a : call.args)
            line += " " + a;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace orvexia::testing
