/*
 * Checks the gate a posted script message passes through before it becomes a request. Each case
 * builds the message in a JavaScript context and runs it through check_bridge_message with three
 * inputs: whether the program's page is shown, this run's key, and a one-entry allow list.
 * Accepted cases must give the named command. Refused ones must give the exact error text.
 */
#include "shell/bridge_message_checks.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/glib_ptr.hpp"

namespace vantrel::shell {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
// Only this shell operation is listed. Program commands such as load_config pass without being
// listed.
constexpr std::array<std::string_view, 1> kAllowed{"plugin:window|show"};

// Script messages as the page posts them, made in a JavaScript context of the test's own.
class BridgeMessageChecksTest : public ::testing::Test {
 protected:
  // Each test gets a new context, and all of a test's messages are evaluated in it.
  void SetUp() override { context_.reset(jsc_context_new()); }

  GObjectPtr<JSCValue> value(const std::string& code) {
    return GObjectPtr<JSCValue>(jsc_context_evaluate(context_.get(), code.c_str(), -1));
  }

  GObjectPtr<JSCContext> context_;
};

TEST_F(BridgeMessageChecksTest, PassesOnlyCallsOfThisRunsPageThatMayBeMade) {
  struct Case {
    const char* what;
    std::string code;
    bool showing_app_page;
    const char* command;  // nullptr: refused
    std::string error;
  };
  const std::string key(kKey);
  const std::vector<Case> cases = {
      {"a command of the program", R"('{"key":")" + key + R"(","cmd":"load_config","args":{}}')", true,
       "load_config", ""},
      {"an allowed shell operation", R"('{"key":")" + key + R"(","cmd":"plugin:window|show","args":{}}')", true,
       "plugin:window|show", ""},
      {"a shell operation not on the list", R"('{"key":")" + key + R"(","cmd":"plugin:shell|execute","args":{}}')",
       true, nullptr, "plugin:shell|execute not allowed"},
      {"a call while another page is shown", R"('{"key":")" + key + R"(","cmd":"load_config","args":{}}')", false,
       nullptr, "message from outside the interface"},
      {"an object instead of a text", R"(({key: ")" + key + R"(", cmd: "load_config"}))", true, nullptr,
       "message from outside the interface"},
      // The key is checked before the allow list: a caller without it learns nothing of what may be called.
      {"a forbidden operation without this run's key", R"('{"key":"guess","cmd":"plugin:shell|execute"}')", true,
       nullptr, "message from outside the interface"},
      {"a command without this run's key", R"('{"cmd":"load_config","args":{}}')", true, nullptr,
       "message from outside the interface"},
      {"a text over the size limit", "'a'.repeat(16 * 1024 * 1024 + 1)", true, nullptr, "message too large"},
  };
  // A valid call is refused when the program's page is not shown. An object is refused for not
  // being text, and a text one byte over 16 MiB is refused for its size.
  for (const auto& c : cases) {
    auto posted = value(c.code);
    const auto request = check_bridge_message(posted.get(), c.showing_app_page, kKey, kAllowed);
    if (c.command != nullptr) {
      ASSERT_TRUE(request.has_value()) << c.what << ": " << request.error();
      EXPECT_EQ(request->command, c.command) << c.what;
    } else {
      ASSERT_FALSE(request.has_value()) << c.what;
      EXPECT_EQ(request.error(), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace vantrel::shell
