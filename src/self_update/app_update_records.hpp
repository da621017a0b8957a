#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "download/channel_view.hpp"

namespace vantrel::self_update {

// The error answer of the update commands.
struct AppUpdateError {
  std::string kind{};  // "check", "write", "download" or "noAsset"
  std::string message{};

  bool operator==(const AppUpdateError&) const = default;
};

AppUpdateError update_error_check(std::string message);
AppUpdateError update_error_write(std::string message);
AppUpdateError update_error_download(std::string message);
AppUpdateError update_error_no_asset(std::string message);

void to_json(nlohmann::ordered_json& out, const AppUpdateError& error);
nlohmann::ordered_json serialize_app_update_error(const AppUpdateError& error);

// The answer of `check_app_update`.
struct AppUpdateCheck {
  std::string current{};
  std::string latest{};
  std::string state{};  // "updateAvailable", "ready", "upToDate" or "installedNewer"

  bool operator==(const AppUpdateCheck&) const = default;
};
void to_json(nlohmann::ordered_json& out, const AppUpdateCheck& check);

// The success answer of `start_app_update`.
struct AppUpdateOutcome {
  std::string status{};   // "ready" or "canceled"
  std::string version{};  // empty when canceled

  bool operator==(const AppUpdateOutcome&) const = default;
};
void to_json(nlohmann::ordered_json& out, const AppUpdateOutcome& outcome);

// The payload of "app-update-progress".
struct AppUpdateProgress {
  std::string phase{};  // "download" or "verify"
  std::uint8_t percent = 0;
  std::optional<download::ChannelView> channelView{};

  bool operator==(const AppUpdateProgress&) const = default;
};
void to_json(nlohmann::ordered_json& out, const AppUpdateProgress& progress);

inline constexpr std::string_view kAppUpdateProgressEvent = "app-update-progress";

// How the running build installs a new version of itself.
enum class PackageKind { Exe, AppImage, Deb, Dmg };
std::string_view package_kind_name(PackageKind kind);

// What the last successful check selected.
struct UpdateCandidate {
  std::string version{};     // the release tag without leading "v"
  std::string asset_name{};  // the selected release asset's file name
  // Built from the official release base; a mirror only ever prefixes it.
  std::string download_url{};
  std::string sha256{};  // 64 lower-case hexadecimal digits, read from the official host over TLS
  PackageKind package_kind = PackageKind::Deb;

  bool operator==(const UpdateCandidate&) const = default;
};

// A downloaded package whose digest matched, waiting to be applied.
struct KeptUpdatePackage {
  std::filesystem::path path{};
  std::string version{};
  std::string asset_name{};
  PackageKind package_kind = PackageKind::Deb;

  bool operator==(const KeptUpdatePackage&) const = default;
};

}  // namespace vantrel::self_update
