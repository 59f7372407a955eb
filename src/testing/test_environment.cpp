// Compiled into every test executable: the tests find the build's programs and
// the source tree through these variables, whether ctest or a person runs them.
#include <cstdlib>

namespace {

const bool k_test_environment_set = [] {
    ::setenv("ORVEXIA_TEST_BIN_DIR", ORVEXIA_TEST_BIN_DIR_DEFAULT, /*overwrite=*/0);
    ::setenv("ORVEXIA_TEST_SOURCE_DIR", ORVEXIA_TEST_SOURCE_DIR_DEFAULT, /*overwrite=*/0);
    return true;
}();

}  // namespace
