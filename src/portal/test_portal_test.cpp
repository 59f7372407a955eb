// The test portal itself: what the integration tests rely on.
#include "portal/test_portal.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvexia {
namespace {

// The portal gets a lifetime of two seconds so that the last part can watch it end by itself,
// since nothing here stops it before the destructor does.
TEST(TestPortal, StartsOnLoopbackPortsAndEndsAfterItsLifetime) {
    auto portal = orvexia::testing::TestPortal::start(2);
    ASSERT_TRUE(portal.has_value()) << portal.error();
    for (const std::string server :
         {"good", "origin2", "otherkey", "wronghost", "expired", "http"}) {
        EXPECT_GT((*portal)->port(server), 0) << server;
    }
    EXPECT_EQ((*portal)->pin("good").size(), 64u);
    EXPECT_NE((*portal)->pin("good"), (*portal)->pin("otherkey"));
    EXPECT_TRUE((*portal)->running());
    // The deadline is five times the lifetime: it leaves room for a slow machine, yet a portal
    // that never ends fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((*portal)->running() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE((*portal)->running());
}

}  // namespace
}  // namespace orvexia
