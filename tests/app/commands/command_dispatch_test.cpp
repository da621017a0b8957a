/*
 * Tests the command registry as a whole: the table built by command_rows and how dispatch answers
 * every kind of call. Each test builds its own CommandRig. It then either calls through the rig's
 * helpers or dispatches CommandCall values straight into rig.registry, with a Responder that
 * records each answer. The cases cover unknown names, missing or mistyped arguments, oversized
 * input, inline commands and blocking work. Dispatch may return before blocking work has answered.
 * The concurrency tests therefore wait on an AnswerLog or an atomic counter with a deadline
 * instead of expecting the answer at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands/command_rows.hpp"
#include "app/commands/command_table.hpp"
#include "support/command_rig.hpp"

namespace vantrel::app::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CommandAnswer;
using testing::CommandRig;
using testing::ok;
using testing::refused;
using testing::user_error;

// The interface's 57 commands, in its order.
const std::vector<std::string> kCommands = {"get_compat_status",
                                                 "get_scrcpy_dir",
                                                 "get_env_status",
                                                 "open_scrcpy_dir",
                                                 "set_scrcpy_dir",
                                                 "get_config",
                                                 "save_config",
                                                 "get_config_read_failure",
                                                 "list_system_fonts",
                                                 "get_device_status",
                                                 "add_device",
                                                 "rename_device",
                                                 "set_wifi_port",
                                                 "delete_device",
                                                 "set_device_sort_mode",
                                                 "set_device_sort_direction",
                                                 "reorder_devices",
                                                 "scan_wireless",
                                                 "scan_wireless_ports",
                                                 "scan_pairing_targets",
                                                 "cancel_wireless_scan",
                                                 "pair_wireless",
                                                 "join_wireless",
                                                 "connect_device",
                                                 "connect_all",
                                                 "disconnect_device",
                                                 "disconnect_session",
                                                 "disconnect_all",
                                                 "list_device_apps",
                                                 "open_app",
                                                 "list_sessions",
                                                 "get_session_log",
                                                 "clear_session_log",
                                                 "get_proxy_list",
                                                 "add_proxy_address",
                                                 "remove_proxy_address",
                                                 "check_update",
                                                 "start_scrcpy_install",
                                                 "confirm_scrcpy_install",
                                                 "cancel_scrcpy_install",
                                                 "switch_scrcpy_channel",
                                                 "check_app_update",
                                                 "start_app_update",
                                                 "cancel_app_update",
                                                 "switch_app_update_channel",
                                                 "apply_app_update",
                                                 "open_external_link",
                                                 "open_log_dir",
                                                 "bring_main_window_to_front",
                                                 "get_tray_status",
                                                 "set_tray_icon_style",
                                                 "set_tray_menu_labels",
                                                 "set_tray_hidden",
                                                 "mark_app_exiting",
                                                 "get_local_control_status",
                                                 "open_local_control_docs",
                                                 "open_tovu_project_page"};

// Collects each row's name in the order command_rows yields them and compares the whole sequence
// with kCommands, so a missing, extra, duplicated or moved row fails; the size check pins
// kCommands itself at 57 entries, so an edit to the list cannot quietly agree with a changed
// table.
TEST(CommandTable, HoldsEveryCommandOnceInTheInterfacesOrder) {
  CommandRig rig;
  const auto rows = command_rows(rig.services);
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  EXPECT_EQ(names, kCommands);
  EXPECT_EQ(kCommands.size(), 57u);
}

// Each name differs from a real command only by case, a trailing blank, truncation or emptiness,
// so matching must be exact; the refusal text is built from the name as sent, which for the empty
// name gives "Command  not found" with two spaces.
TEST(CommandDispatch, AnswersUnknownNamesWithTheFrameworksText) {
  CommandRig rig;
  const std::vector<std::string> names = {"Get_config", "get_config ", "get_conf", "", "GET_CONFIG"};
  for (const auto& name : names) {
    EXPECT_EQ(rig.call_inline(name), refused("Command " + name + " not found")) << name;
  }
}

// One refusal case: the command name, the argument value sent (any JSON value, not only an
// object), and the exact text the refusal must carry.
struct ArgumentCase {
  const char* command;
  json args;
  const char* expected;
};

// The expected texts take two shapes: "missing required key" when a top-level argument is absent,
// and "invalid type", "invalid value" or "missing field" when it is present but does not decode
// into the handler's type.
TEST(CommandDispatch, RefusesMissingAndMistypedArgumentsWithTheFrameworksTexts) {
  // For the u32 port, a string or a float is a wrong type, while -1 and 4294967296 (one past
  // 4294967295) are integers of the right type but out of range, so those two are refused as
  // invalid values instead; the last case sends an array, where no key can be found, so it reads
  // as the key being missing.
  const std::vector<ArgumentCase> cases = {
      {"rename_device", json::object(),
       "invalid args `id` for command `rename_device`: command rename_device missing required key id"},
      {"rename_device",
       {{"id", "dev-1"}},
       "invalid args `alias` for command `rename_device`: command rename_device missing required key alias"},
      {"rename_device",
       {{"id", nullptr}, {"alias", "a"}},
       "invalid args `id` for command `rename_device`: invalid type: null, expected a string"},
      {"set_wifi_port",
       {{"id", "dev-1"}, {"port", "5555"}},
       "invalid args `port` for command `set_wifi_port`: invalid type: string \"5555\", expected u32"},
      {"set_wifi_port",
       {{"id", "dev-1"}, {"port", -1}},
       "invalid args `port` for command `set_wifi_port`: invalid value: integer `-1`, expected u32"},
      {"set_wifi_port",
       {{"id", "dev-1"}, {"port", 1.5}},
       "invalid args `port` for command `set_wifi_port`: invalid type: floating point `1.5`, expected u32"},
      {"set_wifi_port",
       {{"id", "dev-1"}, {"port", 4294967296LL}},
       "invalid args `port` for command `set_wifi_port`: invalid value: integer `4294967296`, expected u32"},
      {"set_tray_hidden",
       {{"hidden", "yes"}},
       "invalid args `hidden` for command `set_tray_hidden`: invalid type: string \"yes\", expected a boolean"},
      {"reorder_devices",
       {{"orderedIds", "dev-1"}},
       "invalid args `orderedIds` for command `reorder_devices`: invalid type: string \"dev-1\", expected a sequence"},
      {"reorder_devices",
       {{"orderedIds", {"dev-1", 2}}},
       "invalid args `orderedIds` for command `reorder_devices`: invalid type: integer `2`, expected a string"},
      {"save_config",
       {{"config", json::object()}},
       "invalid args `config` for command `save_config`: missing field `devices`"},
      {"save_config",
       {{"config", {{"devices", json::array()}, {"ui", nullptr}}}},
       "invalid args `config` for command `save_config`: invalid type: null, expected struct Ui"},
      {"add_device",
       {{"device", {{"alias", "phone"}}}},
       "invalid args `device` for command `add_device`: missing field `id`"},
      {"set_scrcpy_dir",
       {{"path", 5}},
       "invalid args `path` for command `set_scrcpy_dir`: invalid type: integer `5`, expected a string"},
      {"list_system_fonts", json::object(),
       "invalid args `refresh` for command `list_system_fonts`: command list_system_fonts missing required key "
       "refresh"},
      {"start_scrcpy_install",
       {{"mode", json::array()}},
       "invalid args `mode` for command `start_scrcpy_install`: invalid type: sequence, expected a string"},
      {"open_external_link", json::array({"repo"}),
       "invalid args `link` for command `open_external_link`: command open_external_link missing required key link"},
  };
  CommandRig rig;
  for (const auto& c : cases) {
    EXPECT_EQ(rig.call(c.command, c.args), refused(c.expected)) << c.command << " " << c.args.dump();
  }
  // All cases share one rig, so these two checks cover every refusal at once: none may have
  // written the configuration file or published an event.
  EXPECT_FALSE(std::filesystem::exists(rig.config_path())) << "a refused call wrote the configuration";
  EXPECT_TRUE(rig.events.events().empty());
}

// Shows two decoding rules: a key the command never reads is dropped without a refusal, and
// set_scrcpy_dir sent with no path key acts as if the path were null, which clears the stored
// directory.
TEST(CommandDispatch, IgnoresKeysACommandDoesNotReadAndTakesAMissingPathAsNull) {
  CommandRig rig;
  const auto config = rig.call_inline("get_config", {{"unexpected", {1, 2, 3}}});
  ASSERT_TRUE(config.has_value());
  EXPECT_TRUE(config->ok);
  EXPECT_EQ(config->value["schemaVersion"], 1);
  // A directory is stored first so that a null scrcpyDir in the answer proves the call cleared
  // something, rather than echoing a field that was never set.
  rig.config.with([](config::AppConfig& held) { held.scrcpyDir = "/opt/scrcpy"; });
  const std::optional cleared = rig.call("set_scrcpy_dir", json::object());
  ASSERT_TRUE(cleared.has_value());
  EXPECT_TRUE(cleared->ok);
  EXPECT_TRUE(cleared->value["scrcpyDir"].is_null());
}

// Builds a chain of 120 nested single-key objects ending in a string, plus a string of 4 << 20 =
// 4194304 bytes, and sends them where strings or structs are expected.
TEST(CommandDispatch, AnswersHugeAndDeeplyNestedArgumentsWithoutChangingAnything) {
  CommandRig rig;
  json nested = "leaf";
  for (int depth = 0; depth < 120; ++depth) nested = json{{"next", nested}};
  const std::string huge(4 << 20, 'x');
  // The huge id decodes as a string; only the nested alias is refused, and the text reports its
  // type as a map without echoing its content.
  EXPECT_EQ(rig.call("rename_device", {{"id", huge}, {"alias", nested}}),
            refused("invalid args `alias` for command `rename_device`: invalid type: map, expected a string"));
  const auto answer =
      rig.call("save_config", {{"config", {{"devices", json::array()}, {"defaults", nested}, {"ui", huge}}}});
  // Only the failure is asserted here, not its text.
  EXPECT_FALSE(answer.ok);
  // With a well-formed alias, the huge id gets past decoding and reaches the device lookup, where
  // it is answered as an unknown device.
  EXPECT_EQ(rig.call("rename_device", {{"id", huge}, {"alias", "phone"}}), user_error("device.notFound"));
  EXPECT_EQ(rig.call("add_proxy_address", {{"url", huge}}).value["code"], "proxy.invalid");
  // The configuration must equal a default AppConfig with its proxy list emptied, which the test
  // takes as the rig's starting state, so none of the calls above stored anything.
  EXPECT_EQ(rig.config.copy(), [] {
    config::AppConfig factory;
    factory.channels.proxies.clear();
    return factory;
  }());
}

// An empty optional from call_inline fails the first assertion for that name; the test treats that
// as the command not having answered inline, and the JSON is dumped when an answer is not ok.
TEST(CommandDispatch, AnswersInlineCommandsBeforeTheDispatchReturns) {
  CommandRig rig;
  for (const char* name : {"get_config", "get_scrcpy_dir", "get_proxy_list", "get_tray_status", "cancel_scrcpy_install",
                           "cancel_app_update", "mark_app_exiting"}) {
    const auto answer = rig.call_inline(name);
    ASSERT_TRUE(answer.has_value()) << name;
    EXPECT_TRUE(answer->ok) << name << " " << answer->value.dump();
  }
}

// The font scan is replaced with one that blocks on a latch, so no answer can exist until the test
// counts it down; an empty log right after dispatch therefore shows that dispatch returned without
// waiting for the blocking work.
TEST(CommandDispatch, ReturnsBeforeATasksBlockingWorkHasAnswered) {
  CommandRig rig;
  std::latch release(1);
  rig.services.desktop.scan_fonts = [&release]() -> std::expected<std::vector<shell::SystemFont>, std::string> {
    release.wait();
    return std::vector<shell::SystemFont>{{"Noto Sans", {"Noto Sans"}, false}};
  };
  testing::AnswerLog log;
  rig.registry.dispatch(
      shell::CommandCall{"list_system_fonts", {{"refresh", true}}, shell::Responder("list_system_fonts", log.sink())});
  EXPECT_TRUE(log.answers().empty());
  release.count_down();
  // Waits up to 10 s for the single answer once the latch is released.
  ASSERT_TRUE(log.wait_for(1, 10s));
  EXPECT_EQ(log.answers().front(),
            ok(testing::ordered(R"([{"family":"Noto Sans","aliases":["Noto Sans"],"monospaced":false}])")));
}

// Mixes commands that answer inline, run blocking work, are refused for lacking arguments, or are
// unknown, and counts how many times each call is answered.
TEST(CommandDispatch, AnswersEachOfAThousandCallsInFlightExactlyOnce) {
  CommandRig rig;
  constexpr int kCalls = 1000;
  // std::atomic can be neither copied nor moved, so the vector is sized once at construction and
  // never grown afterwards.
  std::vector<std::atomic<int>> answers(kCalls);
  std::atomic<int> total{0};
  const char* names[] = {"get_config", "get_env_status", "list_system_fonts", "rename_device", "no_such_command"};
  for (int i = 0; i < kCalls; ++i) {
    // i % 5 cycles through the five names, so each name is dispatched 200 times; rename_device
    // gets only a refresh key, so it is refused for its missing id.
    const std::string name = names[i % 5];
    rig.registry.dispatch(shell::CommandCall{
        name, {{"refresh", false}}, shell::Responder(name, [&answers, &total, i](bool, nlohmann::ordered_json) {
          answers[i].fetch_add(1);
          total.fetch_add(1);
        })});
  }
  // Polls every 5 ms for up to 30 s until the total reaches 1000, then sleeps another 50 ms so
  // that a late second answer to any call is still counted before the per-call checks.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (total.load() < kCalls && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(total.load(), kCalls);
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(answers[i].load(), 1) << "call " << i;
}

// Covers three ways blocking work can end without a result: the handler throws, the font scan
// throws, and the pool drops the work without running it.
TEST(CommandDispatch, AnswersBlockingWorkThatFailsOrNeverRunsAsAnInternalError) {
  CommandRig rig;
  Handler<> explode = [](CommandServices&) -> CommandResult { throw std::runtime_error("boom"); };
  // An extra blocking row whose handler throws shows how the registry wraps a std::runtime_error:
  // the code error.internal, with the exception's text appended to a fixed prefix.
  rig.registry.add(command_row(rig.services, "explode", Runs::Blocking, explode));
  EXPECT_EQ(rig.call("explode"), user_error("error.internal", "后台任务执行失败：boom"));

  rig.services.desktop.scan_fonts = []() -> std::expected<std::vector<shell::SystemFont>, std::string> {
    throw std::runtime_error("fontconfig gone");
  };
  // The font command turns a thrown scan into a plain refusal with its own prefix, not into the
  // error.internal code used for other blocking work.
  EXPECT_EQ(rig.call("list_system_fonts", {{"refresh", true}}), refused("字体扫描任务失败：fontconfig gone"));

  // The blocking pool has stopped: the work is dropped unrun and still answered once.
  rig.services.post_blocking = [](std::move_only_function<void()>) {};
  // The replacement discards the function it is given, so the handler never runs; the expected
  // error carries the cancelled-task text rather than any handler's text.
  EXPECT_EQ(rig.call("get_compat_status"), user_error("error.internal", "后台任务执行失败：后台任务已取消"));
  // So has the queue of the configuration edits, which leaves the configuration as it was.
  const auto before = rig.config.copy();
  // post_ordered, the queue that carries configuration edits, now discards its work too, so
  // set_device_sort_mode never reaches the configuration.
  rig.services.post_ordered = [](std::move_only_function<void()>) {};
  EXPECT_EQ(rig.call("set_device_sort_mode", {{"mode", "name"}}),
            user_error("error.internal", "后台任务执行失败：后台任务已取消"));
  // A delete whose sessions were ended but whose edit never got its turn is answered all the same.
  EXPECT_EQ(rig.call("delete_device", {{"id", "dev-1"}}),
            user_error("error.internal", "后台任务执行失败：后台任务已取消"));
  // Compared with the copy taken before post_ordered was replaced, which proves that neither
  // dropped edit changed the shared configuration.
  EXPECT_EQ(rig.config.copy(), before);
}

}  // namespace
}  // namespace vantrel::app::commands
