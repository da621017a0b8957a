/*
 * Tests open_app through a fixture that swaps in lambdas for session starts, runtime lookup and
 * status emits, and puts a fake adb in the runtime directory that records each run's argv and
 * environment. In currentWindow mode with a running session, the app is resolved and started
 * through adb on the display the newest session shows. With no session, or when the session uses a
 * new or flex display, a fresh session is started with --start-app instead. Bad packages, unknown
 * devices or modes, and failing device answers come back as user errors.
 */
#include "session/open_app.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_scrcpy.hpp"
#include "support/fake_session.hpp"
#include "support/fake_shell.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

using Args = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The argument lists of adb that reach the device: "-s", the serial, "shell" and the shell's words.
nlohmann::json resolve_argv(std::string_view serial, std::string_view package) {
  // This is the launcher query open_app sends before am start, with the trimmed package as its
  // last word.
  return {"-s", serial, "shell", "cmd", "package", "resolve-activity", "--brief", "--components", "-a",
          "android.intent.action.MAIN", "-c", "android.intent.category.LAUNCHER", package};
}

// Holds one call to the fixture's start_session lambda, so tests can check the arguments it
// received and whether allow_second was set.
struct StartCall {
  std::string device_id;
  Args args;
  bool allow_second = false;
};

class OpenAppTest : public ::testing::Test {
 protected:
  OpenAppTest() {
    std::filesystem::create_directories(runtime_dir());
    config_.lock()->devices = {config::Device{"dev-1", "Pixel", "usb", "R58M", "", 0, {}}};
    // Counts device status emits; a start through a new session should emit once and an adb start
    // not at all.
    sources_.emit_device_status = [this] { ++status_emits_; };
    sources_.runtime_ready = [this]() -> std::expected<std::filesystem::path, config::UserError> {
      return runtime_dir();
    };
    // Records the call, then fails with start_error_ when one is set. Otherwise it adds a session
    // whose start time is 9000 plus the call count and returns started_. Tests can therefore set a
    // warning or slotReused on started_ and have every later start report it.
    sources_.start_session = [this](const config::Device& device, const Args& args,
                                    bool allow_second) -> std::expected<StartedSession, config::UserError> {
      starts_.push_back({device.id, args, allow_second});
      if (start_error_) return std::unexpected(*start_error_);
      SessionRecord record = testing::session_without_process(device.id, 9000 + starts_.size());
      record.args = args;
      add_session(registry_, record);
      return started_;
    };
    // By default resolve-activity answers with a component holding "$", and am answers with a
    // success line, so a currentWindow open succeeds.
    install_adb({{"modes",
                  {{"resolve-activity", {{"stdout", {"com.example/.MainActivity$Alias"}}}},
                   {"am", {{"stdout", {"Starting: Intent { cmp=com.example/.MainActivity$Alias }"}}}}}}});
  }

  std::filesystem::path runtime_dir() const { return dir_ / "runtime"; }
  std::filesystem::path record() const { return dir_ / "adb-runs.jsonl"; }

  // The previous fake is removed before installing, and the record path is always added, so every
  // script's runs land in the same file that adb_argvs reads.
  void install_adb(nlohmann::json script) {
    std::filesystem::remove(runtime_dir() / "adb");
    script["record"] = record().string();
    testing::install_fake_program(runtime_dir(), "adb", script);
  }

  // The default connection id "R58M" matches the configured device's serial. A larger started_at
  // marks a newer session.
  void add_running_session(Args args, std::string connection_id = "R58M", std::uint64_t started_at = 1000) {
    SessionRecord record = testing::session_without_process("dev-1", started_at);
    record.args = std::move(args);
    record.connectionId = std::move(connection_id);
    add_session(registry_, record);
  }

  std::expected<OpenAppResult, config::UserError> open(std::string mode, Args args = {},
                                                       std::string package = "com.example") {
    return open_app(sources_, OpenAppRequest{"dev-1", std::move(package), std::move(mode), std::move(args)});
  }

  std::vector<nlohmann::json> adb_argvs() const {
    std::vector<nlohmann::json> argvs;
    for (const auto& run : testing::read_fake_runs(record())) argvs.push_back(run["argv"]);
    return argvs;
  }

  testing::TempDir dir_;
  state::Guarded<config::AppConfig> config_{config::default_config()};
  SessionRegistry registry_;
  testing::RecordingEventSink events_;
  // What the program resolved at its start; the live process environment holds other variables.
  const platform::Environment environment_{platform::Environment::Variables{{"ANDROID_ADB_SERVER_PORT", "15999"}}};
  // The sources get the fixed environment_, so adb runs see its variables rather than the live
  // process environment.
  OpenAppSources sources_{config_, registry_, events_, {}, {}, {}, {}, environment_};
  std::vector<StartCall> starts_;
  // When this is unset, starts succeed and add a session.
  std::optional<config::UserError> start_error_;
  StartedSession started_;
  int status_emits_ = 0;
};

TEST_F(OpenAppTest, CurrentWindowStartsTheLauncherActivityOnTheShownDisplay) {
  struct Case {
    std::string name;
    std::vector<Args> sessions;  // oldest first
    std::optional<std::string> display;
    std::optional<std::string> notice;
  };
  // Display choice: id 0, a negative id or a non-number gives no --display, so the start goes to
  // the main display. In each row the newest session's option decides. A camera source or
  // --no-window still starts through adb on the main display but adds the headless notice.
  const std::vector<Case> cases = {
      {"main display", {{"--max-size=1024"}}, std::nullopt, std::nullopt},
      {"explicit display", {{"--display-id=2"}}, "2", std::nullopt},
      {"explicit display as two elements", {{"--display-id", "5"}}, "5", std::nullopt},
      {"main beats explicit", {{"--display-id=3"}, {}}, std::nullopt, std::nullopt},
      {"first explicit of the newest first", {{"--display-id=3"}, {"--display-id=4"}}, "4", std::nullopt},
      {"display id 0", {{"--display-id=0"}}, std::nullopt, std::nullopt},
      {"display id -1", {{"--display-id=-1"}}, std::nullopt, std::nullopt},
      {"display id x", {{"--display-id=x"}}, std::nullopt, std::nullopt},
      {"explicit beats virtual", {{"--new-display"}, {"--display-id=6"}}, "6", std::nullopt},
      {"camera", {{"--video-source=camera"}}, std::nullopt, "apps.headlessNotice"},
      {"camera as two elements", {{"--video-source", "camera"}}, std::nullopt, "apps.headlessNotice"},
      {"no window", {{"--no-window"}}, std::nullopt, "apps.headlessNotice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry and the run record are cleared so that sessions and adb runs from one case do
    // not carry into the next.
    registry_.with([](auto& listed) { listed.clear(); });
    std::filesystem::remove(record());
    std::uint64_t started_at = 1000;
    for (const Args& args : c.sessions) {
      add_running_session(args, "serial-" + std::to_string(started_at), started_at);
      ++started_at;
    }
    // Each session gets its own connection id, so the adb target shows which session was chosen.
    const std::string serial = "serial-" + std::to_string(started_at - 1);  // the newest session's

    const auto result = open("currentWindow");
    ASSERT_TRUE(result) << result.error().code << " " << result.error().detail.value_or("");
    EXPECT_FALSE(result->startedWindow);
    EXPECT_EQ(result->sessions.size(), c.sessions.size());
    EXPECT_EQ(result->warning, std::nullopt);
    // Only the notice's code is compared, since expected values are written as plain codes.
    EXPECT_EQ(result->notice.has_value() ? std::optional(result->notice->code) : std::nullopt, c.notice);

    nlohmann::json start = {"-s", serial, "shell", "am", "start"};
    if (c.display) {
      start.push_back("--display");
      start.push_back(*c.display);
    }
    start.push_back("-n");
    start.push_back("'com.example/.MainActivity$Alias'");  // quoted: "$" means something to the shell
    EXPECT_THAT(adb_argvs(), ElementsAre(resolve_argv(serial, "com.example"), start));
  }
  // Across all rows, no new session was started and no event or status emit was sent, because an
  // adb start changes no session.
  EXPECT_TRUE(starts_.empty());
  EXPECT_TRUE(events_.events().empty()) << "no session changed";
  EXPECT_EQ(status_emits_, 0);
}

TEST_F(OpenAppTest, CurrentWindowWithoutASessionOpensANewWindow) {
  // With no session, --no-control is refused as apps.controlDisabled before any start is
  // attempted.
  const auto refused = open("currentWindow", {"--no-control"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), config::make_user_error("apps.controlDisabled"));
  EXPECT_TRUE(starts_.empty());

  // The package is trimmed of spaces and a tab and appended as --start-app=. A second session is
  // allowed, and no adb run happens because the new session launches the app itself. One
  // session-changed event carries the one new session, and one status emit follows.
  const auto result = open("currentWindow", {"--max-size=1024"}, "  com.example\t");
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_TRUE(result->startedWindow);
  EXPECT_EQ(result->notice, std::nullopt);
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_THAT(starts_[0].args, ElementsAre("--max-size=1024", "--start-app=com.example"));
  EXPECT_TRUE(starts_[0].allow_second);
  EXPECT_TRUE(adb_argvs().empty());
  EXPECT_EQ(result->sessions.size(), 1u);
  ASSERT_EQ(events_.events_named("session-changed").size(), 1u);
  EXPECT_EQ(events_.events_named("session-changed")[0].payload.size(), 1u);
  EXPECT_EQ(status_emits_, 1);
}

TEST_F(OpenAppTest, CurrentWindowOnAVirtualDisplayFallsBackToANewWindow) {
  add_running_session({"--new-display=1920x1080"});
  // A --start-app already in the arguments, in two-element form, is dropped in favour of the
  // requested package. The result lists both the virtual-display session and the new one.
  const auto result = open("currentWindow", {"--no-control", "--start-app", "com.old"});
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_TRUE(result->startedWindow);
  EXPECT_EQ(result->notice, config::make_user_message("apps.fallbackNewWindow"));
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_THAT(starts_[0].args, ElementsAre("--no-control", "--start-app=com.example"));
  EXPECT_TRUE(starts_[0].allow_second);
  EXPECT_EQ(result->sessions.size(), 2u);
  EXPECT_TRUE(adb_argvs().empty());

  // The fallback notice wins over the one about a shared window slot.
  registry_.with([](auto& listed) { listed.clear(); });
  add_running_session({"--flex-display"});
  started_.slotReused = true;
  // A flex display also falls back, and its notice replaces the degraded-arrangement one that
  // slotReused would bring.
  EXPECT_EQ(open("currentWindow")->notice, config::make_user_message("apps.fallbackNewWindow"));
}

TEST_F(OpenAppTest, NewWindowStartsASecondSessionThatStartsTheApp) {
  add_running_session({});
  started_.warning = config::make_user_error("session.timeSaveFailed");
  // Both --no-vd-destroy-content flags and both forms of --start-app are removed, while "-b 8M"
  // keeps its place. --start-app=com.example is appended, followed by --new-display because no
  // display option was given.
  const auto result = open("newWindow", {"--no-vd-destroy-content", "--start-app", "com.old", "-b", "8M",
                                         "--start-app=com.third", "--no-vd-destroy-content"});
  ASSERT_TRUE(result) << result.error().code;
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_THAT(starts_[0].args, ElementsAre("-b", "8M", "--start-app=com.example", "--new-display"));
  EXPECT_TRUE(starts_[0].allow_second);
  EXPECT_TRUE(result->startedWindow);
  // The warning on the started session is passed through to the result unchanged.
  EXPECT_EQ(result->warning, config::make_user_error("session.timeSaveFailed"));
  EXPECT_EQ(result->notice, std::nullopt);
  EXPECT_TRUE(adb_argvs().empty());

  started_.slotReused = true;
  // With an explicit display no --new-display is added. A reused window slot turns into the
  // windowArrangementDegraded notice.
  EXPECT_EQ(open("newWindow", {"--display-id=2"})->notice,
            config::make_user_message("session.windowArrangementDegraded"));
  EXPECT_THAT(starts_.back().args, ElementsAre("--display-id=2", "--start-app=com.example"));

  // --no-control is refused in newWindow mode too, and the start count staying at 2 shows no start
  // was attempted.
  const auto refused = open("newWindow", {"--no-control"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "apps.controlDisabled");
  EXPECT_EQ(starts_.size(), 2u);
}

TEST_F(OpenAppTest, AFailedStartAnswersWithItsErrorAndSendsNothing) {
  // The start error, detail included, must come back as is, with no session-changed event and no
  // status emit.
  start_error_ = config::user_error_with_detail(config::make_user_error("session.startFailed"), "no scrcpy");
  const auto result = open("newWindow");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), *start_error_);
  EXPECT_TRUE(events_.events().empty());
  EXPECT_EQ(status_emits_, 0);
}

TEST_F(OpenAppTest, RefusesBadRequestsBeforeReachingTheDevice) {
  add_running_session({});
  // Blank names, names with quotes, shell syntax or a newline, and names with a doubled dot or a
  // dash are all refused as apps.packageInvalid.
  for (const char* package : {"", "  ", "com..example", "com.ex-ample", "com.example;reboot", "'com.example'",
                              "$(reboot)", "com.example\nreboot"}) {
    const auto result = open("currentWindow", {}, package);
    ASSERT_FALSE(result) << package;
    EXPECT_EQ(result.error(), config::make_user_error("apps.packageInvalid")) << package;
  }
  // dev-2 is not in the configuration, so it is refused as session.deviceNotFound.
  auto result = open_app(sources_, OpenAppRequest{"dev-2", "com.example", "currentWindow", {}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "session.deviceNotFound");
  result = open("sideways");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "apps.openFailed");
  // An unknown mode is apps.openFailed, with a detail that names the mode given.
  EXPECT_EQ(result.error().detail, "未知的打开方式：sideways");
  // None of these requests ran adb or started a session.
  EXPECT_TRUE(adb_argvs().empty());
  EXPECT_TRUE(starts_.empty());
}

TEST_F(OpenAppTest, ReadsTheDevicesAnswers) {
  add_running_session({});
  struct Case {
    std::string name;
    nlohmann::json script;
    std::string error_code;  // empty: opened
    std::string error_detail;
    std::size_t runs;
  };
  const auto modes = [](nlohmann::json resolve, nlohmann::json start) {
    return nlohmann::json{{"modes", {{"resolve-activity", resolve}, {"am", start}}}};
  };
  const nlohmann::json started = {{"stdout", {"Starting: Intent"}}};
  // The runs count shows whether am start ran: a failing or empty resolve stops after one run. The
  // resolver's stderr becomes the detail. An error in am start's output fails even with exit 0,
  // and its detail is the output lines joined by a newline. An exit of 255 with no output fails
  // with a detail that is not checked.
  const std::vector<Case> cases = {
      {"a warning before the component",
       modes({{"stdout", {"WARNING: linker: something", "com.example/.Main"}}}, started), "", "", 2},
      {"no component", modes({{"stdout", {"No activity found"}}}, started), "apps.activityNotFound",
       "无法解析 com.example 的启动 Activity", 1},
      {"the resolver fails", modes({{"stderr", {"error: device offline"}}, {"exitCode", 1}}, started),
       "apps.openFailed", "error: device offline", 1},
      {"the start reports an error despite exit 0",
       modes({{"stdout", {"com.example/.Main"}}},
             {{"stdout", {"Starting: Intent", "Error: Activity class {com.example/.Main} does not exist."}}}),
       "apps.openFailed", "Starting: Intent\nError: Activity class {com.example/.Main} does not exist.", 2},
      {"the start fails", modes({{"stdout", {"com.example/.Main"}}}, {{"exitCode", 255}}), "apps.openFailed", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(record());
    // Each case installs its own script, replacing the default answers from the constructor.
    install_adb(c.script);
    const auto result = open("currentWindow");
    EXPECT_EQ(adb_argvs().size(), c.runs);
    if (c.error_code.empty()) {
      EXPECT_TRUE(result) << result.error().code;
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, c.error_code);
    if (!c.error_detail.empty()) {
      EXPECT_EQ(result.error().detail, c.error_detail);
    }
    // Every failure here carries a detail, even when its text is not compared.
    EXPECT_TRUE(result.error().detail.has_value());
  }
  EXPECT_TRUE(starts_.empty());
}

TEST_F(OpenAppTest, CurrentWindowNeedsTheRuntimesAdb) {
  add_running_session({});
  // Without adb in the runtime directory, a currentWindow open fails as
  // session.environmentNotReady with a detail saying adb was not found there.
  std::filesystem::remove(runtime_dir() / "adb");
  auto result = open("currentWindow");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "session.environmentNotReady");
  EXPECT_EQ(result.error().detail, "运行环境内未找到 adb");

  sources_.runtime_ready = [] () -> std::expected<std::filesystem::path, config::UserError> {
    return std::unexpected(config::make_user_error("session.environmentNotReady"));
  };
  result = open("currentWindow");
  ASSERT_FALSE(result);
  // An error from runtime_ready is returned unchanged.
  EXPECT_EQ(result.error(), config::make_user_error("session.environmentNotReady"));
}

// Both adb runs see the adb server the user named when the program started, not what the process
// environment holds by now.
TEST_F(OpenAppTest, TheAdbRunsGetTheEnvironmentResolvedAtStart) {
  const testing::ScopedEnv changed_later("ANDROID_ADB_SERVER_PORT", "5037");
  const testing::ScopedEnv added_later("VANTREL_SET_AFTER_START", "1");
  add_running_session({});
  ASSERT_TRUE(open("currentWindow"));
  const auto runs = testing::read_fake_runs(record());
  ASSERT_EQ(runs.size(), 2u);
  // The later port 5037 and the variable added after start must not reach either the resolve run
  // or the start run.
  for (const auto& run : runs) EXPECT_EQ(run["env"], nlohmann::json({{"ANDROID_ADB_SERVER_PORT", "15999"}}));
}

TEST_F(OpenAppTest, LogsTheAppOpenedInTheCurrentWindow) {
  const testing::LogCapture capture;
  add_running_session({}, "192.168.1.5:5555");
  ASSERT_TRUE(open("currentWindow"));
  // The info line under the apps tag names the package, the device's configured name and the
  // connection id used.
  EXPECT_THAT(capture.text(), HasSubstr("[INFO] [apps] 当前窗口打开「com.example」（设备「Pixel」，连接标识 192.168.1.5:5555）"));
}

}  // namespace
}  // namespace vantrel::session
