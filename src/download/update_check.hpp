#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "download/channel_memory.hpp"
#include "download/http_client.hpp"
#include "download/release_endpoints.hpp"
#include "state/guarded.hpp"

namespace vantrel::download {

// The answer of `check_update`.
struct UpdateInfo {
  std::string latest{};
  std::string bestFit{};
  std::string installed{};  // "unknown" when the runtime does not tell
  std::string state{};      // "updateAvailable", "upToDate", "installedNewer", "notInstalled"

  bool operator==(const UpdateInfo&) const = default;
};
void to_json(nlohmann::ordered_json& out, const UpdateInfo& info);

// Installed against latest: older "updateAvailable", equal "upToDate", newer "installedNewer", and
// "notInstalled" when either is not a version.
std::string update_state(std::string_view installed, std::string_view latest);
// The state word of two comparable versions: "updateAvailable", "upToDate" or "installedNewer"; nullopt
// when they cannot be compared.
std::optional<std::string> comparable_update_state(std::string_view installed, std::string_view latest);

// What every fetch of the releases needs from the program.
struct ReleaseAccess {
  state::Guarded<config::AppConfig>& config;
  state::Guarded<ChannelMemory>& memory;
  OfficialEndpoints endpoints;
  HttpClientSettings client;
};

// The runtime directory and its version, as the runtime layer answers them.
struct RuntimeProbe {
  std::function<std::expected<std::filesystem::path, std::string>()> current_dir{};
  std::function<std::optional<std::string>(const std::filesystem::path&)> version{};
};

// Reads the scrcpy project's latest release through the channels and compares it with the installed
// runtime. Every failure is "update.checkFailed" with the step's text as detail; only the memory's
// `failed` list changes. Logs under "env".
std::expected<UpdateInfo, config::UserError> check_update(ReleaseAccess& access, const RuntimeProbe& runtime,
                                                          std::stop_token stop = {});

}  // namespace vantrel::download
