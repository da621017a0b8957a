#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "download/channel_memory.hpp"
#include "download/http_client.hpp"
#include "download/install_job.hpp"
#include "download/release_endpoints.hpp"
#include "install/adb_server_stop.hpp"
#include "install/archive_extraction.hpp"
#include "install/install_progress.hpp"
#include "install/install_records.hpp"
#include "runtime/runtime_dir.hpp"
#include "state/guarded.hpp"

namespace vantrel::install {

// Sends an event to the interface; failures are the sender's to ignore.
using EventEmitter = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

// The running runtime download, empty while none is registered. The device-tracking loop waits while
// it holds a job.
using InstallJobSlot = state::Guarded<std::optional<std::shared_ptr<download::InstallJob>>>;
// The downloaded archive waiting for the user's confirmation; its staging directory stays on disk
// while it is held.
using PendingInstallSlot = state::Guarded<std::optional<DownloadedArchive>>;

// What the runtime download and install reach of the rest of the program.
struct RuntimeInstallContext {
  state::Guarded<config::AppConfig>& config;
  state::Guarded<download::ChannelMemory>& channel_memory;
  InstallJobSlot& install_job;
  PendingInstallSlot& pending_install;
  // Held by an install while it works on the runtime directory, so that a confirmed install and a
  // verified one never replace it at the same time.
  std::mutex& replacing;
  EventEmitter emit{};
  // The number of distinct devices with a running scrcpy session or one starting.
  std::function<std::size_t()> running_session_devices{};
  // Keeps session starts out while held; null when a start is under way. Without it nothing is held.
  std::function<std::shared_ptr<void>()> hold_session_starts{};

  // The application-data directory as resolved at start (the program's location), or why there is none.
  std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir{};
  std::expected<runtime::PlatformAssetKind, std::string> platform = runtime::platform_asset_kind();
  download::OfficialEndpoints endpoints{};
  download::HttpClientSettings client{};
  AdbServerStop adb{};
  ExtractionLimits extraction{};
};

// The effective runtime directory: the configured one when usable, else the default one in the
// application-data directory (with the resolver's WARN line for a refused configured text).
std::expected<std::filesystem::path, std::string> current_scrcpy_dir(RuntimeInstallContext& context);
// The configured directory when it is usable.
std::optional<std::filesystem::path> custom_scrcpy_dir(RuntimeInstallContext& context);

// Emits "scrcpy-install-progress".
void emit_install_progress(const RuntimeInstallContext& context, const InstallProgress& progress);

}  // namespace vantrel::install
