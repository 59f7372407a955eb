#pragma once

#include <string_view>

#include "core/secrets.h"

namespace orvexia::testing {

// A secret registered for one test: every registered secret is forgotten when
// it goes out of scope, also when a failed assertion ends the test early, so
// that no later test redacts it.
class ScopedSecret {
  public:
    explicit ScopedSecret(std::string_view secret) { register_secret(secret); }
    ~ScopedSecret() { clear_registered_secrets(); }
    ScopedSecret(const ScopedSecret&) = delete;
    ScopedSecret& operator=(const ScopedSecret&) = delete;
};

}  // namespace orvexia::testing
