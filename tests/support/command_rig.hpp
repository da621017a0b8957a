#pragma once

// The program around the command table, without a window: the shared records, the download and update
// surroundings over a data directory of its own, a runtime with small pools, the desktop's operations
// recorded, and the calls dispatched through the bridge's own command registry. Header-only: only the
// command tests link the command layer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/command_table.hpp"
#include "config/config_file.hpp"
#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "config/pending_deletes.hpp"
#include "platform/async_runtime.hpp"
#include "platform/file_io.hpp"
#include "session/session_registry.hpp"
#include "session/session_start_locks.hpp"
#include "support/eventually.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {

// One answer of a call, as the page gets it.
struct CommandAnswer {
  bool ok = false;
  nlohmann::ordered_json value;

  bool operator==(const CommandAnswer&) const = default;
};

inline void PrintTo(const CommandAnswer& answer, std::ostream* out) {
  *out << (answer.ok ? "ok " : "error ") << answer.value.dump();
}

// JSON text with its members in the order written, as answers keep them.
inline nlohmann::ordered_json ordered(std::string_view text) { return nlohmann::ordered_json::parse(text); }

inline CommandAnswer ok(nlohmann::ordered_json value) { return {true, std::move(value)}; }
inline CommandAnswer refused(nlohmann::ordered_json value) { return {false, std::move(value)}; }
// A UserError as the page gets it.
inline CommandAnswer user_error(std::string code, std::optional<std::string> detail = std::nullopt) {
  nlohmann::ordered_json error{{"code", std::move(code)}};
  if (detail) error["detail"] = *detail;
  return {false, std::move(error)};
}

// Every answer of the calls made through one sink, from any thread.
class AnswerLog {
 public:
  shell::AnswerSink sink() {
    return [this](bool ok, nlohmann::ordered_json value) {
      std::lock_guard lock(mutex_);
      answers_.push_back({ok, std::move(value)});
      changed_.notify_all();
    };
  }
  std::vector<CommandAnswer> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return answers_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CommandAnswer> answers_;
};

class CommandRig {
 public:
  CommandRig() {
    std::filesystem::create_directories(data);
    // The factory configuration names public mirrors, and the official hosts are the real ones; tests
    // reach loopback only.
    config.with([](config::AppConfig& held) { held.channels.proxies.clear(); });
    releases.endpoints = {"https://127.0.0.1:1", "https://127.0.0.1:1"};
    install.endpoints = releases.endpoints;
    install.app_data_dir = [this]() -> std::expected<std::filesystem::path, std::string> { return data; };
    install.emit = [this](std::string_view name, const nlohmann::ordered_json& payload) { events.emit(name, payload); };
    install.running_session_devices = [this] { return running_devices; };
    host.running_version = "2.7.0";
    host.architecture = "x86_64";
    host.process_id = 4242;
    host.program_file = [this]() -> std::expected<std::filesystem::path, std::string> {
      return base / "bin" / "vantrel";
    };
    host.app_data_dir = install.app_data_dir;
    host.now_ms = [] { return std::uint64_t{1'700'000'000'000}; };
    host.emit_event = install.emit;

    services.post_blocking = [this](std::move_only_function<void()> work) { runtime.post_blocking(std::move(work)); };
    services.post_ordered = [this](std::move_only_function<void()> work) { runtime.post_serial(std::move(work)); };
    services.desktop.show_main_window = [this](std::string_view reason) {
      return desktop_call("show " + std::string(reason));
    };
    services.desktop.explore_path = [this](const std::filesystem::path& dir) {
      return desktop_call("explore " + dir.string());
    };
    services.desktop.open_url = [this](std::string_view url) { return desktop_call("open " + std::string(url)); };
    services.desktop.open_path = [this](const std::filesystem::path& file) {
      return desktop_call("open " + file.string());
    };
    services.desktop.request_exit = [this](int code) { (void)desktop_call("exit " + std::to_string(code)); };
    services.desktop.scan_fonts = [this] { return fonts_found; };
    services.devices.emit_device_status = [this] { events.emit("device-status", nullptr); };
    services.devices.refresh_transports = [this] { (void)desktop_call("refresh transports"); };
    services.devices.validate_wifi_port_change = [](config::AppConfig& copy, std::string_view id,
                                                    std::uint32_t port) -> std::expected<void, config::UserError> {
      if (port < 1 || port > 65535) {
        return std::unexpected(
            config::user_error_with_detail(config::make_user_error("device.invalid"), "无线设备的端口不合法"));
      }
      for (auto& device : copy.devices) {
        if (device.id != id) continue;
        if (device.kind != "wifi") return std::unexpected(config::make_user_error("wireless.notWireless"));
        device.port = static_cast<std::uint16_t>(port);
        return {};
      }
      return std::unexpected(config::make_user_error("device.notFound"));
    };
    services.devices.end_device_sessions =
        [this](std::string_view id) -> std::expected<session::SessionStartLocks::Retirement, std::string> {
      if (session_stop_failure) return std::unexpected(*session_stop_failure);
      (void)desktop_call("end sessions " + std::string(id));
      return session::SessionStartLocks::Retirement{};
    };
    services.devices.stop_all_sessions = [this] { (void)desktop_call("stop all sessions"); };
    services.devices.current_device_status = [this] { return device_status; };
    services.devices.list_sessions = [this] { return session::snapshot_session_infos(sessions); };
    services.devices.session_log = [this](std::string_view id) { return session::session_log_text(sessions, id); };
    services.devices.clear_session_log = [this](std::string_view id) {
      return session::clear_session_log(sessions, id);
    };
    services.local_control.reapply = [this](bool enabled) {
      (void)desktop_call(std::string("reapply local control ") + (enabled ? "on" : "off"));
    };
    services.local_control.status = [this] { return local_control_status; };

    registry.add(app::commands::command_rows(services));
    registry.set_task_runner([this](std::move_only_function<void()> work) { runtime.post_task(std::move(work)); });
  }

  // Dispatches the call and waits for its one answer.
  CommandAnswer call(const std::string& name, nlohmann::json args = nlohmann::json::object(),
                     std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    AnswerLog log;
    registry.dispatch(shell::CommandCall{name, std::move(args), shell::Responder(name, log.sink())});
    if (!log.wait_for(1, limit)) return {false, "no answer in time"};
    return log.answers().front();
  }

  // Dispatches the call; the answer when it came before the dispatch returned.
  std::optional<CommandAnswer> call_inline(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    AnswerLog log;
    registry.dispatch(shell::CommandCall{name, std::move(args), shell::Responder(name, log.sink())});
    const auto answers = log.answers();
    if (answers.empty()) return std::nullopt;
    return answers.front();
  }

  // Dispatches a call that runs as a task: nothing when it was answered on the dispatching thread, as an
  // inline command is, else its answer once it comes. Told apart by the thread, not by whether the answer
  // was there when the dispatch returned: a quick task may have answered by then.
  std::optional<CommandAnswer> call_task(const std::string& name, nlohmann::json args = nlohmann::json::object(),
                                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    AnswerLog log;
    auto answered_inline = std::make_shared<std::atomic<bool>>(false);
    shell::AnswerSink sink = [record = log.sink(), answered_inline, caller = std::this_thread::get_id()](
                                 bool ok, nlohmann::ordered_json value) mutable {
      if (std::this_thread::get_id() == caller) *answered_inline = true;
      record(ok, std::move(value));
    };
    registry.dispatch(shell::CommandCall{name, std::move(args), shell::Responder(name, std::move(sink))});
    if (!log.wait_for(1, limit)) return CommandAnswer{false, "no answer in time"};
    if (*answered_inline) return std::nullopt;
    return log.answers().front();
  }

  std::filesystem::path config_path() const { return data / "config.json"; }
  // The configuration as its file holds it now, read without the normalisation of a start.
  config::AppConfig saved_config() const {
    return *config::parse_config_text(*platform::read_whole_file(config_path()));
  }

  // Holds the first configuration writer that locates the file until a second one does, or for a short
  // while: time for an edit sent after it to overtake it, were the edits not queued in their order.
  void hold_first_config_writer() {
    auto writers = std::make_shared<std::atomic<int>>(0);
    locating_config = [writers] {
      if (++*writers == 1) (void)eventually([&] { return writers->load() > 1; }, std::chrono::milliseconds(300));
    };
  }

  std::vector<std::string> desktop_calls() const {
    std::lock_guard lock(desktop_mutex_);
    return desktop_calls_;
  }
  void clear_desktop_calls() {
    std::lock_guard lock(desktop_mutex_);
    desktop_calls_.clear();
  }

  TempDir base;
  std::filesystem::path data = base / "data";
  platform::AppLocation location{platform::Environment{}, data, base / "Videos"};
  RecordingEventSink events;
  state::Guarded<config::AppConfig> config{config::AppConfig{}};
  config::ConfigWriter config_writer{config, [this] {
                                       if (locating_config) locating_config();
                                       return config::config_file_path(location);
                                     }};
  state::Guarded<download::ChannelMemory> memory;
  install::InstallJobSlot install_job;
  install::PendingInstallSlot pending_install;
  std::mutex replacing;
  install::RuntimeInstallContext install{config, memory, install_job, pending_install, replacing};
  download::ReleaseAccess releases{config, memory, {}, {}};
  self_update::UpdateCandidateSlot update_check;
  self_update::KeptPackageSlot downloaded_update;
  self_update::UpdateDownloadSlot update_download;
  self_update::AppUpdateSlots app_update{update_check, downloaded_update, update_download};
  self_update::AppUpdateHost host;
  shell::AppFlags flags;
  shell::TrayState tray;
  shell::SystemFontCache fonts;
  config::PendingDeletes pending_deletes;
  app::commands::CommandServices services{location, config,   config_writer, pending_deletes, flags,
                                          tray,     fonts,    install,       releases,        app_update,
                                          host};
  session::SessionRegistry sessions;
  shell::CommandRegistry registry;

  // Runs in every configuration writer as it locates the file, before it takes its turn.
  std::function<void()> locating_config;

  // What the fakes answer.
  std::size_t running_devices = 0;
  std::expected<std::vector<shell::SystemFont>, std::string> fonts_found{std::vector<shell::SystemFont>{}};
  std::optional<std::string> desktop_failure;
  std::optional<std::string> session_stop_failure;
  local_control::RuntimeStatus local_control_status{};
  device::DeviceStatusPayload device_status{};

 private:
  std::expected<void, std::string> desktop_call(std::string what) {
    std::lock_guard lock(desktop_mutex_);
    desktop_calls_.push_back(std::move(what));
    if (desktop_failure) return std::unexpected(*desktop_failure);
    return {};
  }

  mutable std::mutex desktop_mutex_;
  std::vector<std::string> desktop_calls_;

 public:
  // Last, so its work has ended before anything it reaches goes.
  platform::Runtime runtime{platform::RuntimeSizes{2, 4}};
};

}  // namespace vantrel::testing
