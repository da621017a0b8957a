#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "platform/app_paths.hpp"

namespace vantrel::self_update {

// What the self-update needs to know about the running program and its surroundings. The program fills
// it from the process and its location (`app_update_host_of_this_process`); tests fill it with their own
// values.
struct AppUpdateHost {
  std::string running_version{};
  std::string architecture{};  // "x86_64", "aarch64", ...
  std::uint32_t process_id = 0;
  uid_t user_id = 0;
  std::optional<std::string> appimage{};  // the environment variable `APPIMAGE` as set
  std::function<std::expected<std::filesystem::path, std::string>()> program_file{};
  std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir{};
  std::function<std::uint64_t()> now_ms{};  // milliseconds since 1970
  // Sends an event to the interface; failures are the sender's to ignore.
  std::function<void(std::string_view name, const nlohmann::ordered_json& payload)> emit_event{};
};

AppUpdateHost app_update_host_of_this_process(
    const platform::AppLocation& location,
    std::function<void(std::string_view name, const nlohmann::ordered_json& payload)> emit_event);

}  // namespace vantrel::self_update
