#pragma once

// The program around a runtime download and install, without a window: the shared slots, the
// configuration, an application-data directory of its own, and every event recorded.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/runtime_install_context.hpp"
#include "runtime/runtime_dir.hpp"
#include "support/archive_builder.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {

class RuntimeInstallRig {
 public:
  RuntimeInstallRig() {
    // The factory configuration names public mirrors; tests reach loopback hosts only.
    config.with([](config::AppConfig& held) { held.channels.proxies.clear(); });
    std::filesystem::create_directories(data);
    context.app_data_dir = [this]() -> std::expected<std::filesystem::path, std::string> { return data; };
    context.running_session_devices = [this] { return running_devices.load(); };
    context.emit = [this](std::string_view name, const nlohmann::ordered_json& payload) {
      std::function<void(const nlohmann::ordered_json&)> hook;
      {
        std::lock_guard lock(events_mutex_);
        if (name == install::kInstallProgressEvent) events_.push_back(payload);
        hook = on_event;
      }
      if (hook) hook(payload);
    };
  }

  TempDir base;
  std::filesystem::path data = base / "data";
  state::Guarded<config::AppConfig> config{config::AppConfig{}};
  state::Guarded<download::ChannelMemory> memory;
  install::InstallJobSlot job_slot;
  install::PendingInstallSlot pending;
  std::mutex replacing;
  std::atomic<std::size_t> running_devices{0};
  // Runs on the emitting thread after each event is recorded.
  std::function<void(const nlohmann::ordered_json&)> on_event;
  install::RuntimeInstallContext context{config, memory, job_slot, pending, replacing};

  std::filesystem::path default_dir() const {
    return data / runtime::default_scrcpy_dir_name(*runtime::platform_asset_kind());
  }
  ArchiveKind archive_kind() const {
    return context.platform && context.platform->extension == "zip" ? ArchiveKind::Zip : ArchiveKind::TarGz;
  }
  // Windows' row of the platform table: the release archive is a zip.
  void use_zip_platform() { context.platform = runtime::PlatformAssetKind{"win64", "zip"}; }
  void set_custom_dir(const std::filesystem::path& dir) {
    config.with([&](config::AppConfig& held) { held.scrcpyDir = dir.string(); });
  }

  std::vector<nlohmann::ordered_json> events() const {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  std::vector<nlohmann::ordered_json> events_of(std::string_view phase) const {
    std::vector<nlohmann::ordered_json> found;
    for (const auto& event : events()) {
      if (event["phase"] == phase) found.push_back(event);
    }
    return found;
  }
  void clear_events() {
    std::lock_guard lock(events_mutex_);
    events_.clear();
  }

  // An archive of the platform's kind in a staging directory next to the runtime directory, as a
  // download leaves it.
  install::DownloadedArchive staged_archive(const std::vector<ArchiveItem>& items, std::string unverified_reason = {}) {
    const auto kind = context.platform.value_or(runtime::PlatformAssetKind{"linux-x86_64", "tar.gz"});
    install::DownloadedArchive archive;
    archive.staging_dir = data / (".staging-scrcpy-test-" + std::to_string(++staged_));
    std::filesystem::create_directories(archive.staging_dir);
    archive.target.version = "5.0.1";
    archive.target.asset = "scrcpy-" + std::string(kind.tag) + "-v5.0.1." + std::string(kind.extension);
    archive.target.url = "https://github.com/Genymobile/scrcpy/releases/download/v5.0.1/" + archive.target.asset;
    archive.archive = archive.staging_dir / archive.target.asset;
    archive.channel = download::ChannelView::official();
    archive.channel_url = archive.target.url;
    archive.unverified_reason = std::move(unverified_reason);
    write_archive(archive.archive, archive_kind(), items);
    return archive;
  }

 private:
  mutable std::mutex events_mutex_;
  std::vector<nlohmann::ordered_json> events_;
  int staged_ = 0;
};

// A runtime folder whose scrcpy is the fake program answering "--version" with the version.
inline std::vector<ArchiveItem> runnable_runtime_items(const std::string& folder, const std::string& version = "5.0.1") {
  const std::string program = read_file_bytes(fake_scrcpy_binary());
  auto items = runtime_items(folder, program);
  items.push_back(ArchiveItem::file(
      folder + "/scrcpy.json",
      nlohmann::json{{"modes", {{"--version", {{"stdout", {"scrcpy " + version + " <https://github.com/Genymobile/scrcpy>"}}}}}}}.dump()));
  return items;
}

}  // namespace vantrel::testing
