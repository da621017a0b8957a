/*
 * Drives list_device_apps end to end. AppListSources provides the config, the session registry, a
 * device-status probe, an adb transport probe, a wireless relink and the runtime lookup, each as a
 * lambda reading fixture fields. A fake scrcpy prints the listing. The newest running session's
 * connection id is used first; otherwise the device status picks the serial, the wireless address
 * or a relinked address. Failures come back as UserError codes with details.
 */
#include "session/device_app_list.hpp"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/fake_session.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

using namespace std::chrono_literals;
using device::DeviceStatus;
using ::testing::HasSubstr;

std::string hex(std::string_view bytes) {
  std::string text;
  // Each byte becomes two lowercase hex digits. This lets bytes that are not valid UTF-8, such as
  // 0xff, reach the fake through its JSON configuration intact.
  for (unsigned char c : bytes) text += fmt::format("{:02x}", c);
  return text;
}

// An entry line of the fixed-column form; `units` is the name's width in UTF-16 units.
std::string fixed_line(std::string_view marker, std::string_view name, std::size_t units, std::string_view package) {
  // Unlike the parser test's helper, this one takes the bare marker and adds the blanks around it
  // itself, so "*" becomes " * ". Padding is to the same thirty units.
  return fmt::format(" {} {}{} {}", marker, name, std::string(30 - units, ' '), package);
}

// The USB device name carries an ESC sequence so the log test can check that control characters
// are stripped. The USB device has only a serial, and the wifi device only an address and port.
config::Device usb_device(std::string serial = "R58M") { return {"dev-1", "Pixel\x1b[31m", "usb", serial, "", 0, {}}; }
config::Device wifi_device() { return {"dev-1", "Tablet", "wifi", "", "192.168.1.5", 5555, {}}; }

class DeviceAppListTest : public ::testing::Test {
 protected:
  DeviceAppListTest() {
    std::filesystem::create_directories(runtime_dir());
    std::filesystem::create_directories(dir_ / "tmp");
    // Each lambda reads its fixture field when called, so a test changes behaviour by assigning
    // status_, transports_, relink_ or runtime_error_. status_calls_ counts status probes, and
    // relinked_ records each device id sent to the relink.
    sources_.device_status = [this](std::string_view) {
      ++status_calls_;
      return status_;
    };
    sources_.list_transports = [this] { return transports_; };
    sources_.resolve_wireless_link = [this](const config::Device& device) {
      relinked_.push_back(device.id);
      return relink_;
    };
    sources_.runtime_ready = [this]() -> std::expected<std::filesystem::path, config::UserError> {
      if (runtime_error_) return std::unexpected(*runtime_error_);
      return runtime_dir();
    };
    sources_.run.temp_root = dir_ / "tmp";
    install_scrcpy({{"stdout", {"List of apps:", fixed_line("*", "Settings", 8, "com.android.settings")}}});
  }

  std::filesystem::path runtime_dir() const { return dir_ / "runtime"; }
  std::filesystem::path record() const { return dir_ / "runs.jsonl"; }

  void install_scrcpy(const nlohmann::json& behaviour) {
    // The fake installed by the constructor is removed before the new one takes its place.
    std::filesystem::remove(runtime_dir() / "scrcpy");
    testing::install_fake_program(runtime_dir(), "scrcpy", {{"record", record().string()}, {"default", behaviour}});
  }

  void configure(const config::Device& device) {
    // Replaces the whole device list under the config's lock.
    config_.lock()->devices = {device};
  }

  void add_running_session(std::string connection_id, std::uint64_t started_at) {
    // A registered session with no process behind it. started_at orders it against the others.
    SessionRecord record = testing::session_without_process("dev-1", started_at);
    record.connectionId = std::move(connection_id);
    add_session(registry_, record);
  }

  // The connection id the listing ran with, or nothing when scrcpy was not started.
  std::optional<std::string> listed_through() const {
    const auto runs = testing::read_fake_runs(record());
    if (runs.empty()) return std::nullopt;
    // argv starts with "-s", so element 1 is the connection id the listing used.
    return runs.back()["argv"][1].get<std::string>();
  }

  testing::TempDir dir_;
  state::Guarded<config::AppConfig> config_{config::default_config()};
  SessionRegistry registry_;
  AppListSources sources_{config_, registry_, {}, {}, {}, {}, {}};
  std::optional<DeviceStatus> status_ = DeviceStatus::Idle;
  std::expected<std::set<std::string>, std::string> transports_ = std::set<std::string>{};
  std::expected<std::string, std::string> relink_ = std::string("192.168.1.5:41234");
  std::optional<config::UserError> runtime_error_;
  int status_calls_ = 0;
  std::vector<std::string> relinked_;
};

// The session started at 2000 wins over the one started at 1000, and the status is never probed
// even though it says Offline.
TEST_F(DeviceAppListTest, ListsThroughTheNewestRunningSessionWhateverTheStatusSays) {
  configure(usb_device());
  status_ = DeviceStatus::Offline;
  add_running_session("old-serial", 1000);
  add_running_session("192.168.1.9:5555", 2000);
  const auto apps = list_device_apps(sources_, "dev-1");
  ASSERT_TRUE(apps) << apps.error().code;
  EXPECT_EQ(*apps, (std::vector<AppEntry>{{"Settings", "com.android.settings", true}}));
  EXPECT_EQ(listed_through(), "192.168.1.9:5555");
  EXPECT_EQ(status_calls_, 0);
}

TEST_F(DeviceAppListTest, ChoosesTheConnectionFromTheStatusChecked) {
  struct Case {
    std::string name;
    config::Device device;
    std::optional<DeviceStatus> status;
    std::expected<std::set<std::string>, std::string> transports;
    std::expected<std::string, std::string> relink;
    std::optional<std::string> listed_through;  // nothing: no run
    std::string error_code;
    std::string error_detail;
    bool relinked = false;
  };
  const std::set<std::string> none;
  // A connected or idle USB device is listed by serial whether or not adb reports it. An idle wifi
  // device uses host:port only when adb lists it; otherwise it is relinked. An offline wifi device
  // is always relinked. A failed relink gives session.linkFailed with the relink message and no
  // run. Offline USB, an unknown status and a blank serial each fail before scrcpy starts.
  const std::vector<Case> cases = {
      {"connected usb", usb_device(), DeviceStatus::Connected, none, "", "R58M", "", ""},
      {"idle usb listed", usb_device(), DeviceStatus::Idle, std::set<std::string>{"R58M"}, "", "R58M", "", ""},
      {"idle usb not listed goes on", usb_device(), DeviceStatus::Idle, none, "", "R58M", "", ""},
      {"idle wifi listed", wifi_device(), DeviceStatus::Idle, std::set<std::string>{"192.168.1.5:5555"}, "",
       "192.168.1.5:5555", "", ""},
      {"idle wifi not listed relinks", wifi_device(), DeviceStatus::Idle, none, "192.168.1.5:41234",
       "192.168.1.5:41234", "", "", true},
      {"idle wifi relink fails", wifi_device(), DeviceStatus::Idle, none, std::unexpected("无法连接"), std::nullopt,
       "session.linkFailed", "无法连接", true},
      {"offline wifi relinks", wifi_device(), DeviceStatus::Offline, std::set<std::string>{"192.168.1.5:5555"},
       "192.168.1.5:40000", "192.168.1.5:40000", "", "", true},
      {"offline usb", usb_device(), DeviceStatus::Offline, none, "", std::nullopt, "session.deviceOffline", ""},
      {"unknown status", usb_device(), std::nullopt, none, "", std::nullopt, "session.deviceNotFound", ""},
      {"no connection id", usb_device(" "), DeviceStatus::Connected, none, "", std::nullopt,
       "session.connectionUnknown", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is cleared so listed_through sees only this case's run.
    std::filesystem::remove(record());
    relinked_.clear();
    configure(c.device);
    status_ = c.status;
    transports_ = c.transports;
    relink_ = c.relink;
    const auto apps = list_device_apps(sources_, "dev-1");
    EXPECT_EQ(listed_through(), c.listed_through);
    EXPECT_EQ(!relinked_.empty(), c.relinked);
    if (c.error_code.empty()) {
      EXPECT_TRUE(apps) << apps.error().code;
    } else {
      ASSERT_FALSE(apps);
      EXPECT_EQ(apps.error().code, c.error_code);
      EXPECT_EQ(apps.error().detail.value_or(""), c.error_detail);
    }
  }
}

TEST_F(DeviceAppListTest, AFailedAdbProbeIsLoggedAndTheListingGoesOn) {
  const testing::LogCapture capture;
  configure(usb_device());
  // The transport probe failing is logged as a warning, and the listing falls back to the status.
  // The log has the ESC removed, and the probe's message does not reach it with its line break
  // intact.
  transports_ = std::unexpected(std::string("adb server\nunreachable"));
  const auto apps = list_device_apps(sources_, "dev-1");
  ASSERT_TRUE(apps);
  EXPECT_EQ(listed_through(), "R58M");
  const std::string log = capture.text();
  EXPECT_THAT(log, HasSubstr("[WARN] [apps] 读取应用列表前复核「Pixel"));
  EXPECT_THAT(log, HasSubstr("（沿用界面状态继续）"));
  EXPECT_THAT(log, HasSubstr("[INFO] [apps] 列出应用：1 个（设备「Pixel"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("\x1b"))) << "a control character reached the log";
  EXPECT_THAT(log, ::testing::Not(HasSubstr("server\nunreachable")));
}

TEST_F(DeviceAppListTest, UnknownDeviceAndMissingRuntimeStartNothing) {
  configure(usb_device());
  // An unknown device id fails with session.deviceNotFound.
  auto apps = list_device_apps(sources_, "dev-2");
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error().code, "session.deviceNotFound");

  // A runtime error is returned with its code unchanged, and scrcpy never runs.
  runtime_error_ = config::make_user_error("session.environmentNotReady");
  apps = list_device_apps(sources_, "dev-1");
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error().code, "session.environmentNotReady");
  EXPECT_EQ(listed_through(), std::nullopt);
}

TEST_F(DeviceAppListTest, ReadsWhatScrcpyPrints) {
  configure(usb_device());
  struct Case {
    std::string name;
    nlohmann::json behaviour;
    std::vector<AppEntry> apps;
    std::string error_code;
    std::string error_detail;
  };
  // A fixed line whose name has several words parses normally. A wrapped name whose next line
  // holds two tokens is dropped. A header with no entries is an empty list. An empty output and a
  // failed run give apps.listFailed. An option error on list-apps gives apps.unsupportedVersion
  // with both stderr lines as the detail.
  const std::vector<Case> cases = {
      {"fixed and wrapped",
       {{"stdout",
         {"[server] INFO: List of apps:", fixed_line("*", "Settings", 8, "com.android.settings"),
          " - A reader with a name far too long for its column", "                                  com.example.reader",
          fixed_line("-", "Two Tokens Next", 15, "com.example.two"), " - Wrapped but bad", "  one two"}}},
       {{"Settings", "com.android.settings", true},
        {"A reader with a name far too long for its column", "com.example.reader", false},
        {"Two Tokens Next", "com.example.two", false}},
       "",
       ""},
      {"wide characters", {{"stdout", {fixed_line("*", "设置设置设置设置设置", 10, "com.android.settings")}}},
       {{"设置设置设置设置设置", "com.android.settings", true}}, "", ""},
      {"an empty list", {{"stdout", {"List of apps:"}}}, {}, "", ""},
      {"nothing printed", nlohmann::json::object(), {}, "apps.listFailed", "未读取到应用列表"},
      {"a failed run", {{"stderr", {"ERROR: device 'R58M' not found"}}, {"exitCode", 1}}, {}, "apps.listFailed",
       "ERROR: device 'R58M' not found"},
      {"an old scrcpy",
       {{"stderr", {"scrcpy: Unknown option '--List-Apps'", "See --help"}}},
       {},
       "apps.unsupportedVersion",
       "scrcpy: Unknown option '--List-Apps'\nSee --help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_scrcpy(c.behaviour);
    const auto apps = list_device_apps(sources_, "dev-1");
    if (c.error_code.empty()) {
      ASSERT_TRUE(apps) << apps.error().code << " " << apps.error().detail.value_or("");
      EXPECT_EQ(*apps, c.apps);
    } else {
      ASSERT_FALSE(apps);
      EXPECT_EQ(apps.error().code, c.error_code);
      EXPECT_EQ(apps.error().detail.value_or(""), c.error_detail);
    }
  }
}

TEST_F(DeviceAppListTest, AHostileListingIsOnlyData) {
  configure(usb_device());
  const auto marker = dir_ / "ran";
  // Quotes, command substitutions and invalid bytes must all come back as plain text. " - Two"
  // takes the next line "Lines" as its package, because that line is a single token.
  const std::string listing = fmt::format(
      "List of apps:\n{}\n - $(touch {}) `touch {}`\n        com.evil.two\n{}\n - Two\nLines\n{}\n",
      fixed_line("-", "Evil \"quoted\" 'name'", 20, "com.evil.one"), marker.string(), marker.string(),
      fixed_line("*", "Bad\xff\xfe", 5, "com.bad"), fixed_line("-", "Pkg", 3, "$(reboot)"));
  install_scrcpy({{"stdoutHex", hex(listing)}});
  const auto apps = list_device_apps(sources_, "dev-1");
  ASSERT_TRUE(apps) << apps.error().code << " " << apps.error().detail.value_or("");
  EXPECT_EQ(*apps, (std::vector<AppEntry>{
                       {"Evil \"quoted\" 'name'", "com.evil.one", false},
                       {fmt::format("$(touch {}) `touch {}`", marker.string(), marker.string()), "com.evil.two", false},
                       {"Bad\xef\xbf\xbd\xef\xbf\xbd", "com.bad", true},
                       {"Two", "Lines", false},
                       {"Pkg", "$(reboot)", false},
                   }));
  // The touch inside the name never ran, and scrcpy was started exactly once.
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(testing::read_fake_runs(record()).size(), 1u);
}

TEST_F(DeviceAppListTest, AListingPastItsLimitIsAFailureNamingTheLimit) {
  configure(usb_device());
  install_scrcpy({{"stdout", {"List of apps:"}}, {"stayMs", -1}, {"onTerm", "trap"}});
  // With a one-second limit, the run's time-out message becomes the detail of apps.listFailed.
  sources_.run.limit = 1s;
  const auto apps = list_device_apps(sources_, "dev-1");
  ASSERT_FALSE(apps);
  EXPECT_EQ(apps.error().code, "apps.listFailed");
  EXPECT_EQ(apps.error().detail, "读取应用列表超时（超过 1 秒）");
}

}  // namespace
}  // namespace vantrel::session
