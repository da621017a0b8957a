#include "shell/navigation_policy.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

TEST(NavigationPolicy, KeepsTheViewOnTheInterfacesOwnOrigin) {
  struct Case {
    const char* what;
    WebKitPolicyDecisionType type;
    const char* uri;
    NavigationAnswer expected;
  };
  constexpr auto kNavigate = WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
  constexpr auto kNewWindow = WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const std::vector<Case> cases = {
      {"the entry page", kNavigate, "vantrel://app/index.html", NavigationAnswer::Use},
      {"the bare origin", kNavigate, "vantrel://app", NavigationAnswer::Use},
      {"a fragment of the origin", kNavigate, "vantrel://app#/settings", NavigationAnswer::Use},
      {"a query of the origin", kNavigate, "vantrel://app?lang=en", NavigationAnswer::Use},
      {"a web site", kNavigate, "https://example.com/", NavigationAnswer::Ignore},
      {"a local file", kNavigate, "file:///etc/passwd", NavigationAnswer::Ignore},
      {"a blank page", kNavigate, "about:blank", NavigationAnswer::Ignore},
      {"another host of the scheme", kNavigate, "vantrel://apps/index.html", NavigationAnswer::Ignore},
      {"the origin with user info", kNavigate, "vantrel://app@evil/", NavigationAnswer::Ignore},
      {"the origin with a port", kNavigate, "vantrel://app:80/", NavigationAnswer::Ignore},
      {"the scheme in other case", kNavigate, "VANTREL://app/", NavigationAnswer::Ignore},
      {"a navigation without a request", kNavigate, nullptr, NavigationAnswer::Ignore},
      {"a new window for the interface itself", kNewWindow, "vantrel://app/index.html", NavigationAnswer::Ignore},
      {"a new window for a web site", kNewWindow, "https://example.com/", NavigationAnswer::Ignore},
      {"a response", WEBKIT_POLICY_DECISION_TYPE_RESPONSE, "vantrel://app/index.html", NavigationAnswer::LeaveToWebKit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigation_answer(c.type, c.uri), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace vantrel::shell
