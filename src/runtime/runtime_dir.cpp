/*
 * Decides where the scrcpy runtime lives and reports whether it is complete. A configured
 * directory is trimmed and accepted by usable_custom_dir. Otherwise the platform table supplies
 * the tag for a default directory name under the application-data directory, and a refused text
 * travels in ScrcpyDirChoice so resolve_scrcpy_dir can log it. env_status_for checks the chosen
 * directory for the required programs, and to_json gives that status its JSON shape.
 */
#include "runtime/runtime_dir.hpp"

#include <system_error>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "platform/unicode_space.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::runtime {

namespace {

struct PlatformRow {
  std::string_view os;
  std::string_view arch;
  PlatformAssetKind kind;
};

// Rows match on exact os and arch strings; the first match wins, and an unknown pair is an error
// rather than a guess.
constexpr PlatformRow kPlatformTable[] = {
    {"windows", "x86_64", {"win64", "zip"}},
    {"windows", "aarch64", {"winarm64", "zip"}},
    {"linux", "x86_64", {"linux-x86_64", "tar.gz"}},
    {"macos", "aarch64", {"macos-aarch64", "tar.gz"}},
    {"macos", "x86_64", {"macos-x86_64", "tar.gz"}},
};

}  // namespace

std::expected<PlatformAssetKind, std::string> platform_asset_kind_for(std::string_view os, std::string_view arch) {
  for (const auto& row : kPlatformTable) {
    if (row.os == os && row.arch == arch) return row.kind;
  }
  return std::unexpected(fmt::format("当前平台暂不受支持：{}/{}", os, arch));
}

std::expected<PlatformAssetKind, std::string> platform_asset_kind() {
  return platform_asset_kind_for(kBuildOs, kBuildArch);
}

std::string default_scrcpy_dir_name(const PlatformAssetKind& kind) {
  // For the linux x86_64 row this gives scrcpy-linux-x86_64-v5.0.1.
  return fmt::format("scrcpy-{}-v{}", kind.tag, kPinnedScrcpyVersion);
}

std::optional<std::string> usable_custom_dir(const std::optional<std::string>& configured) {
  if (!configured) return std::nullopt;
  std::string_view trimmed = platform::trim_unicode_whitespace(*configured);
  // A NUL cannot be part of a path; the system would cut the path short there.
  if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path path(trimmed);
  if (!path.is_absolute()) return std::nullopt;
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  // When the status cannot be read or the path does not exist, the text is kept. Only an existing
  // non-directory is refused, so a directory yet to be created counts as usable.
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return std::nullopt;
  return std::string(trimmed);
}

std::expected<ScrcpyDirChoice, std::string> choose_scrcpy_dir(const std::filesystem::path& app_data_dir,
                                                               const std::optional<std::string>& configured) {
  if (auto usable = usable_custom_dir(configured)) return ScrcpyDirChoice{std::filesystem::path(*usable), {}};
  std::optional<std::string> refused;
  if (configured) {
    // The trim is repeated to report what was refused; a blank text leaves refused empty rather
    // than counting as refused.
    std::string_view trimmed = platform::trim_unicode_whitespace(*configured);
    if (!trimmed.empty()) refused = std::string(trimmed);
  }
  auto kind = platform_asset_kind();
  if (!kind) return std::unexpected(kind.error());
  return ScrcpyDirChoice{app_data_dir / default_scrcpy_dir_name(*kind), std::move(refused)};
}

std::string refused_custom_dir_message(std::string_view refused) {
  return fmt::format("配置中的自定义 scrcpy 目录不可用（须为绝对路径且不是文件），已回落到约定目录：{}", refused);
}

std::expected<std::filesystem::path, std::string> resolve_scrcpy_dir(const std::filesystem::path& app_data_dir,
                                                                     const std::optional<std::string>& configured) {
  auto choice = choose_scrcpy_dir(app_data_dir, configured);
  if (!choice) return std::unexpected(choice.error());
  // The refusal is logged here and then dropped; callers receive only the directory.
  if (choice->refused) config::log_warn("env", refused_custom_dir_message(*choice->refused));
  return std::move(choice->dir);
}

std::vector<std::string> missing_runtime_files(const std::filesystem::path& dir) {
  std::vector<std::string> missing;
  for (const char* name : kRequiredRuntimeFiles) {
    std::error_code error;
    // The error_code overload keeps an unreadable path from throwing, and such a path counts as
    // missing.
    if (!std::filesystem::is_regular_file(dir / name, error)) missing.emplace_back(name);
  }
  return missing;
}

// Names come out in kRequiredRuntimeFiles order, for example scrcpy、adb when both are absent.
std::string join_missing_names(const std::vector<std::string>& missing) { return fmt::format("{}", fmt::join(missing, "、")); }

void to_json(nlohmann::ordered_json& out, const EnvStatus& status) {
  out = nlohmann::ordered_json::object();
  // ordered_json keeps insertion order, so the keys appear in this order.
  out["dir"] = status.dir;
  out["dirHint"] = status.dirHint;
  out["ready"] = status.ready;
  out["missing"] = status.missing;
  out["isCustom"] = status.isCustom;
}

EnvStatus env_status_for(const std::filesystem::path& dir, bool is_custom) {
  EnvStatus status;
  status.dir = platform::path_text(dir);
  status.dirHint = kRuntimeDirHint;
  status.missing = missing_runtime_files(dir);
  // ready is derived from missing, so the two cannot disagree.
  status.ready = status.missing.empty();
  status.isCustom = is_custom;
  return status;
}

namespace {

std::optional<std::string> configured_scrcpy_dir(state::Guarded<config::AppConfig>& config) {
  // Only a copy is returned, so the lock is released before any file-system check runs.
  return config.lock()->scrcpyDir;
}

}  // namespace

std::optional<std::filesystem::path> custom_scrcpy_dir(state::Guarded<config::AppConfig>& config) {
  auto usable = usable_custom_dir(configured_scrcpy_dir(config));
  if (!usable) return std::nullopt;
  return std::filesystem::path(*usable);
}

std::expected<std::filesystem::path, std::string> current_scrcpy_dir(const platform::AppLocation& location,
                                                                     state::Guarded<config::AppConfig>& config) {
  // A missing application-data directory fails even when a usable custom directory is configured,
  // because resolve_scrcpy_dir always takes it for the fallback path.
  if (!location.app_data_dir) return std::unexpected(location.app_data_dir.error());
  return resolve_scrcpy_dir(*location.app_data_dir, configured_scrcpy_dir(config));
}

}  // namespace vantrel::runtime
