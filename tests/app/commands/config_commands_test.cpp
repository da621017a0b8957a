/*
 * Tests the runtime-directory and configuration commands through a CommandRig. The runtime side
 * covers reading the effective directory and its readiness, the version check against the best
 * fit, and opening and setting the directory. The configuration side covers reading, saving and
 * recovering the configuration. Tests change the rig's held configuration through rig.config.with,
 * compare answers with ok, refused or user_error values, and inspect what was written through
 * saved_config or config_path. Fake programs placed in a directory answer "--version" from a JSON
 * script, which lets a test supply a readable, unreadable or never-arriving version. Ordering
 * tests dispatch several calls without waiting and collect the answers in an AnswerLog.
 */
#include "app/commands/config_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_json.hpp"
#include "runtime/runtime_dir.hpp"
#include "support/command_rig.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/file_contents.hpp"
#include "support/log_capture.hpp"

namespace vantrel::app::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::refused;
using testing::user_error;

// Joins the rig's data directory with the platform's default runtime directory name; the result of
// platform_asset_kind is dereferenced, so it must hold a value on the platform running the test.
std::filesystem::path default_runtime_dir(const CommandRig& rig) {
  return rig.data / runtime::default_scrcpy_dir_name(*runtime::platform_asset_kind());
}

// Builds a USB device whose alias is "phone " followed by the id (for example "dev-1" gives "phone
// dev-1"); the serial is stored exactly as passed, surrounding blanks included.
config::Device usb_device(std::string id, std::string serial) {
  config::Device device;
  device.id = std::move(id);
  device.alias = "phone " + device.id;
  device.kind = "usb";
  device.serial = std::move(serial);
  return device;
}

// ---- The runtime directory ----

TEST(RuntimeDirCommands, AnswerTheEffectiveDirectoryAndItsState) {
  // With no custom directory stored, both commands answer the default directory; nothing is
  // installed there, so it is not ready, both programs are listed as missing, and isCustom is
  // false.
  CommandRig rig;
  const auto dir = default_runtime_dir(rig);
  EXPECT_EQ(rig.call_inline("get_scrcpy_dir"), ok(dir.string()));
  EXPECT_EQ(rig.call("get_env_status"),
            ok(testing::ordered(R"({"dir":")" + dir.string() +
                                R"(","dirHint":"$XDG_DATA_HOME/Vantrel2/scrcpy-{OS}-v{Version}",)"
                                R"("ready":false,"missing":["scrcpy","adb"],"isCustom":false})")));

  const auto custom = rig.base / "my runtime";
  // The stored path carries blanks on both sides, yet the answer's dir equals the bare path, so
  // the directory is trimmed before use.
  rig.config.with([&](config::AppConfig& held) { held.scrcpyDir = "  " + custom.string() + "  "; });
  std::filesystem::create_directories(custom);
  // The fake program prints a version line containing 5.0.1, and adb only has to exist as a file;
  // together these make the custom directory ready.
  testing::install_fake_program(
      custom, "scrcpy",
      json{{"modes", {{"--version", {{"stdout", {"scrcpy 5.0.1 <https://github.com/Genymobile/scrcpy>"}}}}}}});
  std::ofstream(custom / "adb") << "adb";
  const auto status = rig.call("get_env_status");
  EXPECT_EQ(status.value["dir"], custom.string());
  EXPECT_EQ(status.value["ready"], true);
  EXPECT_EQ(status.value["isCustom"], true);
  // The installed 5.0.1 equals the best fit, which gives status ok and direction equal.
  EXPECT_EQ(rig.call("get_compat_status"),
            ok(testing::ordered(R"({"bestFit":"5.0.1","installed":"5.0.1","status":"ok","direction":"equal"})")));
}

TEST(RuntimeDirCommands, AnswerPlainTextWithoutAnApplicationDataDirectory) {
  CommandRig rig;
  // When the application data directory cannot be found, each of the four commands refuses with
  // that lookup's own text, and open_scrcpy_dir asks the desktop for nothing.
  rig.location.app_data_dir = std::unexpected(std::string("unknown path"));
  for (const char* name : {"get_scrcpy_dir", "get_env_status", "get_compat_status", "open_scrcpy_dir"}) {
    EXPECT_EQ(rig.call(name), refused("unknown path")) << name;
  }
  EXPECT_TRUE(rig.desktop_calls().empty());
}

// A version line with no readable number gives installed "unknown", status mismatch and direction
// unknown, while bestFit is still reported.
TEST(RuntimeDirCommands, CompatStatusOfAnUnreadableVersionIsUnknown) {
  CommandRig rig;
  const auto custom = rig.base / "odd";
  std::filesystem::create_directories(custom);
  testing::install_fake_program(custom, "scrcpy", json{{"modes", {{"--version", {{"stdout", {"scrcpy five"}}}}}}});
  rig.config.with([&](config::AppConfig& held) { held.scrcpyDir = custom.string(); });
  EXPECT_EQ(
      rig.call("get_compat_status"),
      ok(testing::ordered(R"({"bestFit":"5.0.1","installed":"unknown","status":"mismatch","direction":"unknown"})")));
}

// A scrcpy that never answers "--version" holds only blocking-pool threads for its bounded probe; tasks
// are answered meanwhile.
TEST(RuntimeDirCommands, AHangingVersionProbeDoesNotHoldUpTasks) {
  CommandRig rig;
  const auto dir = default_runtime_dir(rig);
  std::filesystem::create_directories(dir);
  // stayMs -1 keeps the fake from ever answering, so each of the three probes runs until its own
  // bound ends it.
  testing::install_fake_program(dir, "scrcpy", json{{"modes", {{"--version", {{"stayMs", -1}}}}}});
  testing::AnswerLog probes;
  for (int i = 0; i < 3; ++i) {
    rig.registry.dispatch(
        shell::CommandCall{"get_compat_status", json::object(), shell::Responder("get_compat_status", probes.sink())});
  }
  // Answered while every probe still waits on its program (each waits up to 10 s).
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(rig.call("get_env_status", json::object(), 5s).ok);
  EXPECT_TRUE(probes.answers().empty());
  // 30 s covers three 10 s probe waits even if they run one after another.
  ASSERT_TRUE(probes.wait_for(3, 30s));
  // Without a version from the program, the directory's name tells it.
  for (const auto& answer : probes.answers()) EXPECT_EQ(answer.value["installed"], "5.0.1");
}

// The first open creates the missing default directory and then hands it to the desktop, which
// records it as an "explore" call; setting desktop_failure makes the desktop refuse, and its text
// comes back unchanged as the refusal.
TEST(RuntimeDirCommands, OpenCreatesAMissingDirectoryAndAnswersTheShellsFailure) {
  CommandRig rig;
  const auto dir = default_runtime_dir(rig);
  EXPECT_EQ(rig.call_inline("open_scrcpy_dir"), ok(nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(rig.desktop_calls(), std::vector<std::string>{"explore " + dir.string()});
  rig.desktop_failure = "系统未能交给默认处理器（找不到文件）";
  EXPECT_EQ(rig.call_inline("open_scrcpy_dir"), refused("系统未能交给默认处理器（找不到文件）"));
}

// One set_scrcpy_dir case; stored is the directory expected in memory and on disk after a path is
// taken, and nullopt there means the directory was cleared.
struct DirCase {
  const char* name;
  json path;
  testing::CommandAnswer expected_error;  // ok when the path is taken
  std::optional<std::string> stored;
};

TEST(RuntimeDirCommands, SetScrcpyDirChecksAndStoresThePath) {
  CommandRig rig;
  const auto file = rig.base / "a file";
  std::ofstream(file) << "x";
  const auto fresh = rig.base / "not yet" / "there";
  // A null or all-blank path clears the directory; a relative path or a path to a file is refused
  // with environment.invalidDir; a path that does not exist yet is trimmed and stored.
  const std::vector<DirCase> cases = {
      {"Null", nullptr, ok(nullptr), std::nullopt},
      {"Blanks", " \t ", ok(nullptr), std::nullopt},
      {"Relative", "scrcpy", user_error("environment.invalidDir", "scrcpy 目录必须是绝对路径"), std::nullopt},
      {"File", file.string(), user_error("environment.invalidDir", "该路径指向一个文件，请选择目录"), std::nullopt},
      {"NotThereYet", "  " + fresh.string() + " ", ok(nullptr), fresh.string()},
  };
  for (const auto& c : cases) {
    // Every case starts from "/before", so a refusal shows as that value staying in place.
    rig.config.with([](config::AppConfig& held) { held.scrcpyDir = "/before"; });
    const std::optional answer = rig.call("set_scrcpy_dir", {{"path", c.path}});
    ASSERT_TRUE(answer.has_value()) << c.name;
    if (!c.expected_error.ok) {
      EXPECT_EQ(*answer, c.expected_error) << c.name;
      EXPECT_EQ(rig.config.copy().scrcpyDir, "/before") << c.name;
      continue;
    }
    EXPECT_TRUE(answer->ok) << c.name << answer->value.dump();
    EXPECT_EQ(answer->value, config::respond_app_config(rig.config.copy())) << c.name;
    EXPECT_EQ(rig.config.copy().scrcpyDir, c.stored) << c.name;
    EXPECT_EQ(rig.saved_config().scrcpyDir, c.stored) << c.name;
  }
  // Storing a path that does not exist must not create it.
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Either a running install job or a downloaded archive waiting for confirmation locks the
// directory, each with its own text; the lock is checked before the path is, since even the
// relative path gets the lock error.
TEST(RuntimeDirCommands, SetScrcpyDirIsLockedWhileAnInstallRunsOrWaits) {
  CommandRig rig;
  rig.install_job.put(std::make_shared<download::InstallJob>());
  EXPECT_EQ(rig.call("set_scrcpy_dir", {{"path", "relative"}}),
            user_error("environment.dirLocked", "运行环境获取进行中，请等待本次获取结束后再修改目录"));
  // Taking the job away leaves only the pending archive to lock the second call.
  rig.install_job.take();
  install::DownloadedArchive pending;
  pending.staging_dir = rig.data / ".staging-scrcpy-pending";
  std::filesystem::create_directories(pending.staging_dir);
  rig.pending_install.put(pending);
  EXPECT_EQ(rig.call("set_scrcpy_dir", {{"path", nullptr}}),
            user_error("environment.dirLocked", "本次获取尚待确认，请先完成或取消后再修改目录"));
  // Neither locked call may have written a configuration file.
  EXPECT_FALSE(std::filesystem::exists(rig.config_path()));
}

// ---- The configuration as a whole ----

TEST(ConfigCommands, GetConfigAnswersTheSharedConfigurationWithConnectionIdsAndTheBuiltinRecordingFile) {
  CommandRig rig;
  // The answer is the shared configuration plus builtinRecordPath, the session.mp4 file inside the
  // videos folder; connectionId is the serial " ABC " with its blanks trimmed.
  rig.config.with([](config::AppConfig& held) { held.devices.push_back(usb_device("dev-1", " ABC ")); });
  const auto answer = rig.call_inline("get_config");
  ASSERT_TRUE(answer.has_value());
  auto expected = config::respond_app_config(rig.config.copy());
  expected["builtinRecordPath"] = (rig.base / "Videos" / "session.mp4").string();
  EXPECT_EQ(answer->value, expected);
  EXPECT_EQ(answer->value["devices"][0]["connectionId"], "ABC");

  // Without a videos folder there is no built-in file: an empty text, which gives no --record.
  rig.location.videos_dir.reset();
  EXPECT_EQ(rig.call_inline("get_config")->value["builtinRecordPath"], "");
}

// Sending get_config's answer straight back must not write the added builtinRecordPath key, or its
// file name, into the configuration file.
TEST(ConfigCommands, SaveConfigIgnoresTheBuiltinRecordingFileSentBack) {
  CommandRig rig;
  json sent = rig.call_inline("get_config")->value;
  ASSERT_TRUE(sent.contains("builtinRecordPath"));
  sent["defaults"] = {{"record", {{"recordOn", true}}}};
  const auto saved = rig.call("save_config", {{"config", sent}});
  ASSERT_TRUE(saved.ok) << saved.value;
  const std::string file = testing::read_file_bytes(rig.config_path());
  EXPECT_EQ(file.find("builtinRecordPath"), std::string::npos) << file;
  EXPECT_EQ(file.find("session.mp4"), std::string::npos) << file;
}

TEST(ConfigCommands, SaveConfigTakesOnlyTheInterfacesParts) {
  CommandRig rig;
  // Sets every part that save_config must leave alone, so that the sent copy below can change all
  // of them alongside the parts it may take.
  rig.config.with([](config::AppConfig& held) {
    held.devices = {usb_device("dev-1", "A"), usb_device("dev-2", "B")};
    held.deviceList.manualOrder = {"dev-1", "dev-2"};
    held.deviceList.revision = 7;
    held.scrcpyDir = "/opt/scrcpy";
    held.channels.proxies = {"https://mirror.example"};
    held.externalControl.lastPort = 4567;
    held.window = config::WindowGeometry{1200, 800, 10, 20};
  });
  const config::AppConfig before = rig.config.copy();

  json sent = config::respond_app_config(before);
  sent["scrcpyDir"] = "/elsewhere";
  sent["devices"] = json::array();
  sent["deviceList"]["sortMode"] = "name";
  sent["deviceList"]["revision"] = 1;
  sent["channels"]["proxies"] = json::array();
  sent["window"] = nullptr;
  sent["externalControl"] = {{"tovuEnabled", true}, {"lastPort", 9}};
  sent["defaults"] = {{"video", {{"maxSize", 1024}}}};
  sent["overrides"] = {{"dev-2", {{"enabled", true}, {"values", {{"audio", {{"noAudio", true}}}}}}},
                       {"dev-gone", {{"enabled", true}, {"values", json::object()}}}};
  sent["migrations"] = {{"m1", true}};
  sent["logging"]["retention"] = "30d";
  sent["ui"]["language"] = "klingon";
  sent["update"]["frequency"] = "hourly";
  sent["tray"] = {{"iconStyle", "purple"}, {"closeToTray", true}};

  // After the save, devices, deviceList, scrcpyDir, channels, window and lastPort keep their old
  // values, while tovuEnabled, defaults, overrides, migrations, logging, update, ui and
  // closeToTray take the sent ones.
  EXPECT_EQ(rig.call("save_config", {{"config", sent}}), ok(nullptr));
  const auto saved = rig.saved_config();
  EXPECT_EQ(saved, rig.config.copy());
  EXPECT_EQ(saved.devices, before.devices);
  EXPECT_EQ(saved.deviceList, before.deviceList);
  EXPECT_EQ(saved.scrcpyDir, before.scrcpyDir);
  EXPECT_EQ(saved.channels, before.channels);
  EXPECT_EQ(saved.window, before.window);
  EXPECT_EQ(saved.externalControl.lastPort, 4567);
  EXPECT_TRUE(saved.externalControl.tovuEnabled);
  EXPECT_EQ(saved.defaults, json::parse(R"({"video":{"maxSize":1024}})"));
  // Of the two overrides sent, only dev-2 remains; dev-gone names no device in the list.
  ASSERT_EQ(saved.overrides.size(), 1u);
  EXPECT_TRUE(saved.overrides.contains("dev-2"));
  EXPECT_EQ(saved.migrations, json::parse(R"({"m1":true})"));
  EXPECT_EQ(saved.logging.retention, "30d");
  EXPECT_EQ(saved.update.frequency, "hourly");
  // iconStyle stays "color" although "purple" was sent, while closeToTray from the same object is
  // taken.
  EXPECT_EQ(saved.tray.iconStyle, "color");
  EXPECT_TRUE(saved.tray.closeToTray);
  EXPECT_EQ(rig.config.copy().ui.language, "klingon");
  // One successful save re-applies local control once, and it is switched on, matching the
  // tovuEnabled that was just sent.
  EXPECT_EQ(rig.desktop_calls(), std::vector<std::string>{"reapply local control on"});
}

TEST(ConfigCommands, SaveConfigChangesTheLogRetentionOnlyWhenItsMeaningChanges) {
  CommandRig rig;
  testing::LogCapture log;
  // Each save sends the current configuration with only the retention text changed.
  const auto save_with = [&](const char* retention) {
    json sent = config::respond_app_config(rig.config.copy());
    sent["logging"]["retention"] = retention;
    return rig.call("save_config", {{"config", sent}});
  };
  // The capture's logger keeps every file.
  EXPECT_EQ(save_with("7d"), ok(nullptr));
  EXPECT_EQ(save_with("weekly"), ok(nullptr));
  EXPECT_EQ(save_with("forever"), ok(nullptr));
  EXPECT_EQ(save_with("forever"), ok(nullptr));
  EXPECT_EQ(save_with("30d"), ok(nullptr));
  // Texts with the same meaning ("7d" followed by "weekly") and a repeated "forever" log nothing,
  // so five saves give three change lines, while the desktop still sees five re-applies.
  std::vector<std::string> changes;
  for (const auto& line : log.lines()) {
    if (line.find("日志保留策略") != std::string::npos) changes.push_back(line);
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"[INFO] [app] 日志保留策略改为「保留 7 天」",
                                               "[INFO] [app] 日志保留策略改为「永久保留」",
                                               "[INFO] [app] 日志保留策略改为「保留 30 天」"}));
  // Every successful save re-applies the local control switch.
  EXPECT_EQ(rig.desktop_calls().size(), 5u);
}

TEST(ConfigCommands, AFailedSaveAnswersItsTextAndChangesNothing) {
  CommandRig rig;
  testing::LogCapture log;
  // A non-empty directory created at the configuration file's own path makes the write fail. The
  // answer is a string, the held theme stays "system", the error is logged, and local control is
  // not re-applied.
  std::filesystem::create_directories(rig.config_path() / "in the way");
  json sent = config::respond_app_config(rig.config.copy());
  sent["ui"]["theme"] = "dark";
  const std::optional answer = rig.call("save_config", {{"config", sent}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_TRUE(answer->value.is_string());
  EXPECT_EQ(rig.config.copy().ui.theme, "system");
  EXPECT_NE(log.text().find("[ERROR] [config] 写入配置失败："), std::string::npos);
  EXPECT_TRUE(rig.desktop_calls().empty()) << "a failed save re-applied the local control switch";
}

// A configuration file that did not load is kept aside before the first save replaces it.
TEST(ConfigCommands, SaveConfigKeepsAnUnreadableFileAside) {
  CommandRig rig;
  // The copy's name is config.json.broken- followed by a suffix the test does not pin down, so
  // entries are matched by that prefix and then their bytes are compared.
  std::ofstream(rig.config_path()) << "{ broken";
  EXPECT_EQ(rig.call("save_config", {{"config", config::respond_app_config(rig.config.copy())}}), ok(nullptr));
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(rig.data)) {
    const auto name = entry.path().filename().string();
    if (name.starts_with("config.json.broken-")) {
      std::ifstream in(entry.path());
      kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  EXPECT_EQ(kept, std::vector<std::string>{"{ broken"});
  EXPECT_EQ(rig.saved_config(), rig.config.copy());
}

// After a start that could not read config.json the answer names the file and the reader's text; the
// first save keeps that file beside the new one and the answer names the copy from then on.
TEST(ConfigCommands, TheReadFailureOfTheStartNamesTheFileAndThenTheCopyTheFirstSaveKept) {
  CommandRig rig;
  // With no read failure held, the command answers null.
  EXPECT_EQ(rig.call_inline("get_config_read_failure"), ok(nullptr));

  // The trailing comma makes this text invalid JSON, so load_config fails; its error is then
  // handed to the writer as the start's read failure.
  const std::string users_file = "{\"schemaVersion\": 1,}";
  std::ofstream(rig.config_path()) << users_file;
  const auto loaded = config::load_config(rig.config_path());
  ASSERT_FALSE(loaded.has_value());
  rig.config_writer.hold_unreadable_file({.path = rig.config_path(), .error = loaded.error(), .replaced = false, .kept_as = std::nullopt});
  const nlohmann::ordered_json before = {{"path", rig.config_path().string()}, {"error", loaded.error()}, {"keptAs", nullptr}, {"replaced", false}};
  // Before any save the answer names the file and the error, with keptAs null and replaced false.
  EXPECT_EQ(rig.call_inline("get_config_read_failure"), ok(before));

  json sent = config::respond_app_config(rig.config.copy());
  sent["ui"]["theme"] = "dark";
  // After the first save, replaced is true and keptAs names a copy beside the configuration file
  // holding the original bytes, while the new file holds the sent theme.
  EXPECT_EQ(rig.call("save_config", {{"config", sent}}), ok(nullptr));
  const auto answer = rig.call_inline("get_config_read_failure");
  ASSERT_TRUE(answer.has_value() && answer->ok);
  EXPECT_EQ(answer->value["path"], rig.config_path().string());
  EXPECT_EQ(answer->value["error"], loaded.error());
  EXPECT_EQ(answer->value["replaced"], true);
  const std::filesystem::path kept = answer->value["keptAs"].get<std::string>();
  EXPECT_EQ(kept.parent_path(), rig.data);
  EXPECT_TRUE(kept.filename().string().starts_with("config.json.broken-")) << kept;
  std::ifstream in(kept);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), users_file);
  EXPECT_EQ(rig.saved_config().ui.theme, "dark");
}

// Saves sent back to back, the first held as it locates the file, end with the one sent last, and a
// device edit sent between them keeps its place too.
TEST(ConfigCommands, SavesSentBackToBackAreStoredInTheirOrder) {
  CommandRig rig;
  rig.config.with([](config::AppConfig& held) { held.devices = {usb_device("dev-1", "A")}; });
  json first = config::respond_app_config(rig.config.copy());
  first["logging"]["retention"] = "7d";
  first["update"]["frequency"] = "daily";
  json last = first;
  last["logging"]["retention"] = "30d";
  last["update"]["frequency"] = "weekly";

  // The first save's writer is held while it locates the file, so the rename and the second save
  // queue behind it; the end state shows all three ran in the order they were dispatched.
  rig.hold_first_config_writer();
  testing::AnswerLog answers;
  const std::vector<std::pair<std::string, json>> calls = {
      {"save_config", {{"config", first}}},
      {"rename_device", {{"id", "dev-1"}, {"alias", "renamed"}}},
      {"save_config", {{"config", last}}},
  };
  for (const auto& [name, args] : calls) {
    rig.registry.dispatch(shell::CommandCall{name, args, shell::Responder(name, answers.sink())});
  }
  ASSERT_TRUE(answers.wait_for(calls.size(), 30s));
  for (const auto& answer : answers.answers()) EXPECT_TRUE(answer.ok) << answer.value.dump();
  // Both the file and the in-memory configuration must show the last save's values together with
  // the rename; last still carries the old alias, and the check shows the save did not bring it
  // back.
  for (const config::AppConfig& stored : {rig.saved_config(), rig.config.copy()}) {
    EXPECT_EQ(stored.logging.retention, "30d");
    EXPECT_EQ(stored.update.frequency, "weekly");
    ASSERT_EQ(stored.devices.size(), 1u);
    EXPECT_EQ(stored.devices[0].alias, "renamed");
  }
}

TEST(ConfigCommands, FontListAnswersTheScanOrItsText) {
  CommandRig rig;
  // The first call scans and answers the found list. After fonts_found becomes an error, a call
  // without refresh still succeeds from the kept list, and only refresh true scans again and
  // refuses with the scan's text.
  rig.fonts_found = std::vector<shell::SystemFont>{{"DejaVu Sans Mono", {"DejaVu Sans Mono"}, true}};
  EXPECT_EQ(
      rig.call("list_system_fonts", {{"refresh", false}}),
      ok(testing::ordered(R"([{"family":"DejaVu Sans Mono","aliases":["DejaVu Sans Mono"],"monospaced":true}])")));
  rig.fonts_found = std::unexpected(std::string("字体扫描失败：no fontconfig"));
  // Without refresh the kept list answers; a refresh scans again.
  EXPECT_TRUE(rig.call("list_system_fonts", {{"refresh", false}}).ok);
  EXPECT_EQ(rig.call("list_system_fonts", {{"refresh", true}}), refused("字体扫描失败：no fontconfig"));
}

}  // namespace
}  // namespace vantrel::app::commands
