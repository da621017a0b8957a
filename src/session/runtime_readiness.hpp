#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "config/app_config.hpp"
#include "config/user_error.hpp"
#include "platform/app_paths.hpp"
#include "runtime/runtime_dir.hpp"
#include "runtime/version_compat.hpp"
#include "state/guarded.hpp"

namespace vantrel::session {

// The runtime directory when complete, else "session.environmentNotReady" with the reason as detail.
std::expected<std::filesystem::path, config::UserError> check_runtime_ready(
    const platform::AppLocation& location, state::Guarded<config::AppConfig>& config);

// The effective runtime directory as the interface shows it.
std::expected<runtime::EnvStatus, std::string> get_env_status(const platform::AppLocation& location,
                                                              state::Guarded<config::AppConfig>& config);

// The effective runtime's scrcpy version against the pinned one.
std::expected<runtime::CompatStatus, std::string> get_compat_status(
    const platform::AppLocation& location, state::Guarded<config::AppConfig>& config,
    std::chrono::milliseconds probe_limit = runtime::kVersionProbeLimit);

}  // namespace vantrel::session
