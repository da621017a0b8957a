#include "shell/bridge_protocol.hpp"

#include <string>

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "shell/bridge_message_text.hpp"
#include "shell/glib_ptr.hpp"

namespace vantrel::shell {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

// The bridge script run as a page would run it, in a JavaScript context of its own: a message port
// that records what is posted to it and answers every call with null.
class BridgeScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { context_.reset(jsc_context_new()); }

  void start_page(std::string_view frame_setup = "window.top = window;") {
    run(std::string(R"JS(
      globalThis.window = globalThis;
      globalThis.posted = [];
      window.webkit = { messageHandlers: { vantrel: { postMessage(text) {
        posted.push(text);
        return Promise.resolve('{"ok":true,"value":null}');
      } } } };
    )JS") + std::string(frame_setup));
    run(bridge_script(kKey));
  }

  std::string run(const std::string& code) {
    GObjectPtr<JSCValue> result(jsc_context_evaluate(context_.get(), code.c_str(), static_cast<gssize>(code.size())));
    if (JSCException* exception = jsc_context_get_exception(context_.get()); exception != nullptr) {
      ADD_FAILURE() << jsc_exception_report(exception);
      jsc_context_clear_exception(context_.get());
      return {};
    }
    const GOwned<char> text(jsc_value_to_string(result.get()));
    return text ? text.get() : "";
  }

  GObjectPtr<JSCContext> context_;
};

// Page scripts that replace the built-ins the bridge uses see neither the key nor the message: the
// bridge took them before any page script ran, and builds the message without them.
TEST_F(BridgeScriptTest, KeepsTheKeyFromBuiltInsThePageReplaces) {
  start_page();
  run(R"JS(
    globalThis.seen = [];
    const record = (value) => { seen.push(value); };
    const realStringify = JSON.stringify;
    globalThis.asText = (value) => realStringify(value);
    JSON.stringify = function (value) { record(value); return realStringify(value); };
    JSON.parse = function (text) { record(text); return {}; };
    Object.prototype.toJSON = function () { record(this); return this; };
    const realString = String;
    globalThis.String = function (value) { record(value); return realString(value); };
    Promise.prototype.then = function () { record("then"); return this; };
    window.vantrel.invoke("get_config", { a: 1 });
  )JS");
  EXPECT_EQ(run("posted.length"), "1");
  const std::string message = run("posted[0]");
  EXPECT_NE(message.find(std::string(kKey)), std::string::npos) << message;
  EXPECT_NE(message.find(R"("cmd":"get_config")"), std::string::npos) << message;
  const std::string seen = run("asText(seen.map((value) => (typeof value === 'object' ? asText(value) : asText(value))))");
  EXPECT_EQ(seen.find(std::string(kKey)), std::string::npos) << seen;
}

TEST_F(BridgeScriptTest, PostsTheCallWithItsArguments) {
  start_page();
  run(R"JS(window.vantrel.invoke("save_config", { config: { a: [1, "x"] } });
           window.vantrel.invoke("get_config");)JS");
  ASSERT_EQ(run("posted.length"), "2");
  const auto first = parse_bridge_message(run("posted[0]"), kKey);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->command, "save_config");
  EXPECT_EQ(first->args, (nlohmann::json{{"config", {{"a", {1, "x"}}}}}));
  const auto second = parse_bridge_message(run("posted[1]"), kKey);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->args, nlohmann::json::object());
}

// An oversized call is refused in the page, before it is posted (and so before it is copied anywhere).
TEST_F(BridgeScriptTest, RefusesAnOversizedCallBeforePostingIt) {
  start_page();
  run(R"JS(
    globalThis.refused = null;
    window.vantrel.invoke("save_config", { s: "a".repeat(16 * 1024 * 1024) }).catch((e) => { refused = e; });
  )JS");
  EXPECT_EQ(run("posted.length"), "0");
  EXPECT_EQ(run("refused"), "message too large");
}

// The shell's fallback show waits for the document's load event, which comes once the page's own
// scripts have run: the bridge posts the notice then, once, with the key.
TEST_F(BridgeScriptTest, PostsTheLoadNoticeOnceAtTheDocumentsLoadEvent) {
  start_page(R"JS(
    window.top = window;
    globalThis.loadListeners = [];
    window.addEventListener = (type, listener, options) => loadListeners.push({ type, listener, options });
  )JS");
  EXPECT_EQ(run("posted.length"), "0");
  ASSERT_EQ(run("loadListeners.length"), "1");
  EXPECT_EQ(run("loadListeners[0].type"), "load");
  EXPECT_EQ(run("loadListeners[0].options.once"), "true");
  run("loadListeners[0].listener()");
  ASSERT_EQ(run("posted.length"), "1");
  const auto notice = parse_bridge_message(run("posted[0]"), kKey);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->command, kPageLoadedNotice);
}

// A context without events (no window object of a browser) still gets its bridge.
TEST_F(BridgeScriptTest, DefinesTheBridgeWithoutAnEventTarget) {
  start_page();
  EXPECT_EQ(run("typeof window.vantrel.invoke"), "function");
  EXPECT_EQ(run("posted.length"), "0");
}

// Only the top frame gets the bridge.
TEST_F(BridgeScriptTest, DefinesNothingInAFrameBelowTheTop) {
  start_page("window.top = {};");
  EXPECT_EQ(run("typeof window.vantrel"), "undefined");
  start_page();
  EXPECT_EQ(run("typeof window.vantrel"), "object");
}

// The shell reads a posted message only once its length is known to be within the limit.
TEST_F(BridgeScriptTest, ReadsAPostedMessageOnlyWithinTheLimit) {
  struct Case {
    const char* what;
    std::string code;
    const char* error;  // nullptr: read
  };
  const std::vector<Case> cases = {
      {"a call", R"JS('{"key":"k","cmd":"x"}')JS", nullptr},
      {"at the limit", "'a'.repeat(16 * 1024 * 1024)", nullptr},
      {"over the limit", "'a'.repeat(16 * 1024 * 1024 + 1)", "message too large"},
      {"a number", "42", "malformed message"},
      {"an object with a length", "({ length: 1 })", "malformed message"},
  };
  for (const auto& c : cases) {
    GObjectPtr<JSCValue> value(jsc_context_evaluate(context_.get(), c.code.c_str(), -1));
    const auto text = bridge_message_text(value.get());
    if (c.error == nullptr) {
      EXPECT_TRUE(text.has_value()) << c.what;
    } else {
      ASSERT_FALSE(text.has_value()) << c.what;
      EXPECT_EQ(text.error(), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace vantrel::shell
