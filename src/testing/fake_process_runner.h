#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_runner.h"

namespace orvexia::testing {

// Scripted replies keyed by tool and arguments; records every call. A call with
// no scripted reply fails to start, like a tool that is not installed.
class FakeProcessRunner final : public ProcessRunner {
  public:
    using Reply = std::expected<ProcessOutput, std::string>;

    void script(const std::string& tool, std::vector<std::string> args, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[{tool, std::move(args)}].push_back(std::move(reply));
    }
    // Shorthand for a run that exits with `code` and prints `out`.
    void script_output(const std::string& tool, std::vector<std::string> args, int code,
                       std::string out, std::string err = {}) {
        ProcessOutput o;
        o.exit_code = code;
        o.stdout_text = std::move(out);
        o.stderr_text = std::move(err);
        script(tool, std::move(args), o);
    }

    // The reply to every run of `tool` that has no scripted reply for its
    // arguments, made while the run is under way (for a tool whose arguments the
    // test cannot know, or that reads a file it was given).
    void respond(const std::string& tool, std::function<Reply(const ProcessRequest&)> answer) {
        std::lock_guard lock(mutex_);
        answers_[tool] = std::move(answer);
    }

    Reply run(const ProcessRequest& request) override {
        std::unique_lock lock(mutex_);
        calls_.push_back(request);
        auto it = replies_.find({request.tool, request.args});
        if (it == replies_.end() || it->second.empty()) {
            auto answer = answers_.find(request.tool);
            if (answer != answers_.end()) {
                auto respond = answer->second;
                lock.unlock();
                return respond(request);
            }
            return std::unexpected(std::string("No such file or directory (os error 2)"));
        }
        Reply reply = it->second.front();
        // The last scripted reply repeats.
        if (it->second.size() > 1)
            it->second.erase(it->second.begin());
        return reply;
    }

    std::vector<ProcessRequest> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::vector<std::string>>, std::vector<Reply>> replies_;
    std::map<std::string, std::function<Reply(const ProcessRequest&)>> answers_;
    std::vector<ProcessRequest> calls_;
};

}  // namespace orvexia::testing
