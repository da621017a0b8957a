#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "platform/app_paths.hpp"
#include "runtime/runtime_names.hpp"
#include "state/guarded.hpp"

namespace vantrel::runtime {

// The scrcpy version this program is made for.
inline constexpr std::string_view kPinnedScrcpyVersion = "5.0.1";

// The runtime is complete when both are regular files in its directory, checked in this order.
inline constexpr std::array<const char*, 2> kRequiredRuntimeFiles = {kScrcpyProgramName, kAdbProgramName};

// A row of the release platform table.
struct PlatformAssetKind {
  std::string_view tag;
  std::string_view extension;
};

// This build's row, or "当前平台暂不受支持：os/arch".
std::expected<PlatformAssetKind, std::string> platform_asset_kind();
std::expected<PlatformAssetKind, std::string> platform_asset_kind_for(std::string_view os, std::string_view arch);

// "scrcpy-" tag "-v" pinned version.
std::string default_scrcpy_dir_name(const PlatformAssetKind& kind);

// The trimmed text when it names an absolute path that is not an existing non-directory.
std::optional<std::string> usable_custom_dir(const std::optional<std::string>& configured);

// The configured directory when usable, else the default directory in the app-data directory.
struct ScrcpyDirChoice {
  std::filesystem::path dir;
  std::optional<std::string> refused;  // a non-blank configured text that was not usable, trimmed
};
std::expected<ScrcpyDirChoice, std::string> choose_scrcpy_dir(const std::filesystem::path& app_data_dir,
                                                               const std::optional<std::string>& configured);
// The WARN line under "env" for a refused configured text.
std::string refused_custom_dir_message(std::string_view refused);
// choose_scrcpy_dir, writing the WARN line when it refused the configured text.
std::expected<std::filesystem::path, std::string> resolve_scrcpy_dir(
    const std::filesystem::path& app_data_dir, const std::optional<std::string>& configured);

// The required names that are not regular files in the directory (links followed), in order.
std::vector<std::string> missing_runtime_files(const std::filesystem::path& dir);

// Details of "session.environmentNotReady": the names joined with "、".
std::string join_missing_names(const std::vector<std::string>& missing);

struct EnvStatus {
  std::string dir;
  std::string dirHint;
  bool ready = false;
  std::vector<std::string> missing;
  bool isCustom = false;

  bool operator==(const EnvStatus&) const = default;
};
void to_json(nlohmann::ordered_json& out, const EnvStatus& status);

// Everything of EnvStatus from a resolved directory; looks at the file system.
EnvStatus env_status_for(const std::filesystem::path& dir, bool is_custom);

// Readers of the application's configuration; the lock is held only to copy scrcpyDir.
std::optional<std::filesystem::path> custom_scrcpy_dir(state::Guarded<config::AppConfig>& config);
// The application-data directory's failure text when there is none, as a custom directory needs it too.
std::expected<std::filesystem::path, std::string> current_scrcpy_dir(const platform::AppLocation& location,
                                                                     state::Guarded<config::AppConfig>& config);

}  // namespace vantrel::runtime
