// Compiled into every test executable: the tests find the build's programs and
// the source tree through these variables, whether ctest or a person runs them.
#include "platform/env.h"

namespace {

using orvexia::process_env;
using orvexia::set_process_env_var;

const bool k_test_environment_set = [] {
    // Settings given from outside win over the defaults.
    if (!process_env().get("ORVEXIA_TEST_BIN_DIR"))
        set_process_env_var("ORVEXIA_TEST_BIN_DIR", ORVEXIA_TEST_BIN_DIR_DEFAULT);
    if (!process_env().get("ORVEXIA_TEST_SOURCE_DIR"))
        set_process_env_var("ORVEXIA_TEST_SOURCE_DIR", ORVEXIA_TEST_SOURCE_DIR_DEFAULT);
    return true;
}();

}  // namespace
