/*
 * Tests the text side of the bridge: checking a posted message against this run's key, the reply
 * the page receives, the script that installs the bridge and delivers events, and how shell
 * operations are told apart from program commands. Everything works on plain strings, so no
 * JavaScript context is needed.
 */
#include "shell/bridge_protocol.hpp"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

// The key comparison is exact and case-sensitive, as the 0123ABCD case shows.
constexpr std::string_view kKey = "0123abcd";

TEST(BridgeMessage, ReadsACallCarryingThisRunsKey) {
  const auto request = parse_bridge_message(R"({"key":"0123abcd","cmd":"save_config","args":{"config":{"a":1}}})", kKey);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->command, "save_config");
  EXPECT_EQ(request->args, (nlohmann::json{{"config", {{"a", 1}}}}));

  const auto without_args = parse_bridge_message(R"({"key":"0123abcd","cmd":"get_config"})", kKey);
  ASSERT_TRUE(without_args.has_value());
  // A call without args gets an empty object, not null.
  EXPECT_EQ(without_args->args, nlohmann::json::object());
}

TEST(BridgeMessage, RefusesMessagesThatAreNotCallsFromThePage) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A key that is missing, wrong, differently cased or not a string always reads as coming from
  // outside. A missing or non-string command has its own error. Anything that is not a complete
  // JSON object is malformed.
  for (const auto& c : {
           Case{R"({"cmd":"get_config"})", "message from outside the interface"},
           Case{R"({"key":"wrong","cmd":"get_config"})", "message from outside the interface"},
           Case{R"({"key":"0123ABCD","cmd":"get_config"})", "message from outside the interface"},
           Case{R"({"key":12,"cmd":"get_config"})", "message from outside the interface"},
           Case{R"({"key":"0123abcd"})", "message without a command"},
           Case{R"({"key":"0123abcd","cmd":["get_config"]})", "message without a command"},
           Case{R"(["0123abcd","get_config"])", "malformed message"},
           Case{R"({"key":"0123abcd","cmd":"x")", "malformed message"},
           Case{"\"\xff\xfe\"", "malformed message"},
           Case{"", "malformed message"},
       }) {
    const auto request = parse_bridge_message(c.text, kKey);
    ASSERT_FALSE(request.has_value()) << c.text;
    EXPECT_EQ(request.error(), c.error) << c.text;
  }
  // 17u << 20 is 17 MiB of spaces. It is over the 16 MiB limit and refused whatever its content.
  EXPECT_FALSE(parse_bridge_message(std::string(17u << 20, ' '), kKey).has_value());
}

TEST(BridgeMessage, RefusesArgumentsNestedBeyondTheLimit) {
  const auto nested = [](int levels) {
    return R"({"key":"0123abcd","cmd":"save_config","args":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
  };
  // The message object itself is the first level.
  EXPECT_TRUE(parse_bridge_message(nested(127), kKey).has_value());
  // 127 arrays inside args plus the message object make 128 levels and pass. One more array is
  // refused.
  const auto too_deep = parse_bridge_message(nested(128), kKey);
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error(), "message nested too deeply");
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_bridge_message(
                  R"({"key":"0123abcd","cmd":"x","args":{"t":")" + std::string(500, '[') + R"(\"["}})", kKey)
                  .has_value());
}

TEST(BridgeMessage, RepliesWithTheValueOrTheErrorAsData) {
  // The text becomes a JSON string value with its quote escaped.
  EXPECT_EQ(bridge_reply(true, "a\"b</script>"), R"({"ok":true,"value":"a\"b</script>"})");
  EXPECT_EQ(bridge_reply(false, {{"code", "device.notFound"}}),
            R"({"ok":false,"value":{"code":"device.notFound"}})");
  // Members stay in the order the answer was built in.
  nlohmann::ordered_json error;
  error["code"] = "config.saveFailed";
  error["detail"] = "x";
  error["params"] = nullptr;
  EXPECT_EQ(bridge_reply(false, error), R"({"ok":false,"value":{"code":"config.saveFailed","detail":"x","params":null}})");
  // Text that is not valid UTF-8 still makes a reply the page can parse.
  EXPECT_EQ(nlohmann::json::parse(bridge_reply(true, std::string("a\xff"))).at("ok"), true);
}

TEST(BridgeScript, CarriesTheKeyAndTheHandlerName) {
  const auto key = new_bridge_key();
  // Two calls give different 48-character keys. The script embeds the key and contains no '@'
  // anywhere.
  EXPECT_EQ(key.size(), 48u);
  EXPECT_NE(key, new_bridge_key());
  const auto script = bridge_script(key);
  EXPECT_NE(script.find(key), std::string::npos);
  EXPECT_NE(script.find("messageHandlers"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);
}

TEST(BridgeScript, EventsAreDeliveredThroughTheFunctionTheScriptDefines) {
  const auto script = bridge_script(new_bridge_key());
  // Object.defineProperty without writable or configurable makes __vantrelDeliver read-only on
  // window. The delivery body calls it only when it is a function.
  EXPECT_NE(script.find(R"(Object.defineProperty(window, "__vantrelDeliver", { value: deliver }))"), std::string::npos)
      << script;
  EXPECT_EQ(event_delivery_body(),
            "if (typeof window.__vantrelDeliver === 'function') window.__vantrelDeliver(name, payload);");
}

TEST(ShellOperations, AreOnlyTheNamesWithThePluginPrefix) {
  EXPECT_TRUE(is_shell_operation("plugin:window|show"));
  EXPECT_FALSE(is_shell_operation("get_config"));
  // The prefix match is case-sensitive, so a capitalised Plugin: is treated as a program command.
  EXPECT_FALSE(is_shell_operation("Plugin:window|show"));
  EXPECT_EQ(operation_refused_text("plugin:window|set_focus"), "plugin:window|set_focus not allowed");
}

}  // namespace
}  // namespace vantrel::shell
