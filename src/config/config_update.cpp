/*
 * Performs the writer sequence for a caller-supplied file location: the change works on a clone,
 * so a refusal or a failed write leaves the locked record untouched.
 */
#include "config/config_update.hpp"

#include "config/device_list.hpp"

namespace vantrel::config {

std::expected<AppConfig, UserError> update_config_file(state::Guarded<AppConfig>& shared,
                                                      const ConfigFileAccess& file, const ConfigChange& change) {
  if (!file.path) return std::unexpected(config_save_failed("unknown path"));
  const auto path = file.path();
  if (!path) return std::unexpected(config_save_failed(path.error()));
  auto locked = shared.lock();
  AppConfig copy = clone_config(*locked);
  if (auto changed = change(copy); !changed) return std::unexpected(std::move(changed.error()));
  // Compared against the still-locked original, so the revision rises only when device data or
  // list preferences differ.
  apply_revision_rule(*locked, copy);
  if (auto written = write_config_file(*path, copy, file.known); !written) {
    return std::unexpected(config_save_failed(written.error()));
  }
  *locked = copy;
  return copy;
}

}  // namespace vantrel::config
