/*
 * Resolves the effective scrcpy runtime directory for three callers: the check before a session
 * starts, the interface's environment status and the version comparison. Each call resolves
 * current_scrcpy_dir again from the location and the config, so a changed config is seen on the
 * next call. A failed resolution passes its error text on unchanged.
 */
#include "session/runtime_readiness.hpp"

namespace vantrel::session {

std::expected<std::filesystem::path, config::UserError> check_runtime_ready(
    const platform::AppLocation& location, state::Guarded<config::AppConfig>& config) {
  auto not_ready = [](std::string_view detail) {
    return std::unexpected(
        config::user_error_with_detail(config::make_user_error("session.environmentNotReady"), detail));
  };
  auto dir = runtime::current_scrcpy_dir(location, config);
  if (!dir) return not_ready(dir.error());
  auto missing = runtime::missing_runtime_files(*dir);
  // Every missing name is joined into one detail, so the user sees all missing files at once, not
  // only the first.
  if (!missing.empty()) return not_ready(runtime::join_missing_names(missing));
  return std::move(*dir);
}

std::expected<runtime::EnvStatus, std::string> get_env_status(const platform::AppLocation& location,
                                                              state::Guarded<config::AppConfig>& config) {
  auto dir = runtime::current_scrcpy_dir(location, config);
  if (!dir) return std::unexpected(dir.error());
  // Tells the status whether the config names a custom scrcpy directory of its own.
  return runtime::env_status_for(*dir, runtime::custom_scrcpy_dir(config).has_value());
}

std::expected<runtime::CompatStatus, std::string> get_compat_status(const platform::AppLocation& location,
                                                                    state::Guarded<config::AppConfig>& config,
                                                                    std::chrono::milliseconds probe_limit) {
  auto dir = runtime::current_scrcpy_dir(location, config);
  if (!dir) return std::unexpected(dir.error());
  // The probe runs the directory's scrcpy under probe_limit, and its result is compared with the
  // pinned version.
  return runtime::compat_status_for(runtime::probe_scrcpy_version(*dir, probe_limit));
}

}  // namespace vantrel::session
