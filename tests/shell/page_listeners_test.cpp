#include "shell/page_listeners.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

namespace vantrel::shell {
namespace {

TEST(PageListeners, CountsSubscriptionsPerEvent) {
  PageListeners listeners;
  ASSERT_TRUE(listeners.listen("vantrel://close-requested").has_value());
  ASSERT_TRUE(listeners.listen("vantrel://close-requested").has_value());
  listeners.unlisten("vantrel://close-requested");
  EXPECT_TRUE(listeners.listens("vantrel://close-requested"));
  listeners.unlisten("vantrel://close-requested");
  EXPECT_FALSE(listeners.listens("vantrel://close-requested"));
  listeners.unlisten("never-listened");
  EXPECT_EQ(listeners.size(), 0u);
}

// A page cannot grow the table without end: long names, many names and many subscriptions of one name
// are refused, and what was refused is not listened to.
TEST(PageListeners, RefusesSubscriptionsBeyondTheLimits) {
  struct Case {
    const char* what;
    std::size_t names;          // distinct names subscribed before the checked one
    int repeats;                // subscriptions of the checked name before it
    std::string checked;
    const char* error;          // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"a name at the length limit", 0, 0, std::string(256, 'e'), nullptr},
      {"a name over the length limit", 0, 0, std::string(257, 'e'), "invalid event name"},
      {"a 16 MiB name", 0, 0, std::string(std::size_t{16} << 20, 'e'), "invalid event name"},
      {"an empty name", 0, 0, "", "invalid event name"},
      {"the last name that fits", 255, 0, "last", nullptr},
      {"one name too many", 256, 0, "last", "too many events listened to"},
      {"a known name when the table is full", 256, 0, "name-0", nullptr},
      {"the last subscription that fits", 0, 4095, "busy", nullptr},
      {"one subscription too many", 0, 4096, "busy", "too many listeners for one event"},
  };
  for (const auto& c : cases) {
    PageListeners listeners;
    for (std::size_t i = 0; i < c.names; ++i) ASSERT_TRUE(listeners.listen(fmt::format("name-{}", i)).has_value());
    for (int i = 0; i < c.repeats; ++i) ASSERT_TRUE(listeners.listen(c.checked).has_value());
    const auto done = listeners.listen(c.checked);
    if (c.error == nullptr) {
      EXPECT_TRUE(done.has_value()) << c.what;
      EXPECT_TRUE(listeners.listens(c.checked)) << c.what;
    } else {
      ASSERT_FALSE(done.has_value()) << c.what;
      EXPECT_EQ(done.error(), c.error) << c.what;
      EXPECT_EQ(listeners.listens(c.checked), c.repeats > 0) << c.what;
    }
    EXPECT_LE(listeners.size(), 256u) << c.what;
  }
}

}  // namespace
}  // namespace vantrel::shell
