#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "config/config_file.hpp"
#include "config/config_writer.hpp"
#include "device/adb_client.hpp"
#include "device/status_cache.hpp"
#include "device/tracker_state.hpp"
#include "device/wireless_context.hpp"
#include "platform/app_paths.hpp"
#include "session/session_registry.hpp"
#include "session/session_start.hpp"
#include "session/session_start_locks.hpp"
#include "session/session_stop.hpp"
#include "support/fake_adb_server.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {

// Everything a session start works with, over fakes: a runtime directory whose scrcpy and adb are the
// fake program (each recording its runs), a fake adb server on loopback, a work area, the shared state
// and a recording event sink. The program's environment names the fake adb server, PATH and the data
// directory. Tests set the devices, the adb server's answers and the two programs' behaviours.
class SessionStartRig {
 public:
  explicit SessionStartRig(platform::Environment::Variables extra_env = {})
      : location_(platform::app_location_from(environment_with(std::move(extra_env)))) {
    std::filesystem::create_directories(runtime_dir());
    set_scrcpy(nlohmann::json{{"stayMs", -1}, {"onTerm", "obey"}});
    set_adb(nlohmann::json::object(), {});
    config::AppConfig initial = config::default_config();
    initial.scrcpyDir = runtime_dir().string();
    config.put(initial);
    work_area.set_work_area(state::MonitorArea{0, 0, 1920, 1080});
    access_.env = location_.env;
    access_.runtime_dir = [dir = runtime_dir()] { return std::expected<std::filesystem::path, std::string>(dir); };
    access_.timeouts = {.connect = std::chrono::milliseconds(2000),
                        .receive = std::chrono::milliseconds(200),
                        .response = std::chrono::milliseconds(2000)};
    wireless_.paired_port_polling.window = std::chrono::milliseconds(400);
    wireless_.paired_port_polling.max_pause = std::chrono::milliseconds(50);
    wireless_.recovery_port_polling = wireless_.paired_port_polling;
  }

  ~SessionStartRig() { session::stop_all_sessions(sessions, std::chrono::milliseconds(200)); }

  std::filesystem::path runtime_dir() const { return dir_ / "runtime"; }
  std::filesystem::path config_path() const { return config::config_file_path(location_).value(); }
  std::filesystem::path scrcpy_runs() const { return dir_ / "scrcpy-runs.jsonl"; }
  std::filesystem::path adb_runs() const { return dir_ / "adb-runs.jsonl"; }
  const platform::AppLocation& location() const { return location_; }

  // What every run of the fake scrcpy does.
  void set_scrcpy(nlohmann::json behaviour) {
    std::filesystem::remove(runtime_dir() / "scrcpy");
    install_fake_program(runtime_dir(), "scrcpy", {{"record", scrcpy_runs().string()}, {"default", behaviour}});
  }
  // The fake adb: a behaviour per first argument found ("connect", "pair", "getprop ro.product.model", ...).
  void set_adb(nlohmann::json modes, nlohmann::json fallback) {
    if (fallback.is_null()) fallback = nlohmann::json::object();
    std::filesystem::remove(runtime_dir() / "adb");
    install_fake_program(runtime_dir(), "adb",
                         {{"record", adb_runs().string()}, {"modes", std::move(modes)}, {"default", fallback}});
  }

  void set_devices(std::vector<config::Device> devices) {
    config::AppConfig changed = config.copy();
    changed.devices = std::move(devices);
    for (const auto& device : changed.devices) changed.deviceList.manualOrder.push_back(device.id);
    config.put(changed);
  }
  // The adb server's last device list as the tracker holds it.
  void set_online(std::set<std::string> online) {
    auto held = tracker.lock();
    held->online = std::move(online);
    held->last_error.reset();
  }
  // The adb server's answers to "host:devices" from now on, in order (the last repeats).
  void answer_devices(const std::vector<std::string>& listings) {
    for (const auto& listing : listings) adb_server.on("host:devices", {FakeAdbStep::send(FakeAdbServer::okay(listing))});
  }

  state::Guarded<config::AppConfig> config;
  device::TrackerSlot tracker;
  state::Guarded<device::StatusCache> cache;
  session::SessionRegistry sessions;
  RecordingEventSink events;
  FixedWorkArea work_area;
  FakeAdbServer adb_server;
  device::WirelessScanCancel cancel;
  session::SessionStartLocks start_locks;
  device::DeviceStatusSources statuses{config, tracker, cache,
                                       [this] { return session::running_session_device_ids(sessions); }, events};
  session::SessionStartContext& context() { return start_context_; }
  device::WirelessContext& wireless() { return wireless_; }

 private:
  platform::Environment environment_with(platform::Environment::Variables extra) {
    platform::Environment::Variables vars{{"XDG_DATA_HOME", dir_.path().string()},
                                          {"PATH", "/usr/local/bin:/usr/bin"},
                                          {"ANDROID_ADB_SERVER_PORT", std::to_string(adb_server.port())}};
    for (auto& [name, value] : extra) vars.insert_or_assign(name, value);
    return platform::Environment(std::move(vars));
  }

  TempDir dir_;
  platform::AppLocation location_;
  device::AdbServerAccess access_;
  config::ConfigWriter config_writer_{config, [this] { return config::config_file_path(location_); }};
  device::WirelessContext wireless_{access_, statuses,
                                    config_writer_,
                                    cancel,
                                    device::port_search_polling(device::kPairedPortWindow),
                                    device::port_search_polling(device::kLinkRecoveryPortWindow),
                                    {}};
  session::SessionStartContext start_context_{location_, sessions, wireless_, &work_area, start_locks};
};

}  // namespace vantrel::testing
