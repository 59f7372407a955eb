#pragma once

// Test support: the recorded tool outputs under src/posture/testdata.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/process_runner.h"
#include "testing/temp_dir.h"

namespace orvexia::testing {

inline std::string posture_testdata(const std::string& name) {
    const char* root = std::getenv("ORVEXIA_TEST_SOURCE_DIR");
    const auto path =
        (root != nullptr ? std::filesystem::path(root) / "src" / "posture" / "testdata"
                         : std::filesystem::path(ORVEXIA_POSTURE_TESTDATA_DIR)) /
        name;
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("missing fixture " + name);
    return read_file(path);
}

inline ProcessOutput exited(int code, std::string out, std::string err = {}) {
    ProcessOutput o;
    o.exit_code = code;
    o.stdout_text = std::move(out);
    o.stderr_text = std::move(err);
    return o;
}

// A run killed at its time-out, with whatever it printed so far.
inline ProcessOutput timed_out(std::string partial_out = {}) {
    ProcessOutput o;
    o.timed_out = true;
    o.stdout_text = std::move(partial_out);
    return o;
}

}  // namespace orvexia::testing
