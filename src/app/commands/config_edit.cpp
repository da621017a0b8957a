/*
 * Applies one configuration change to a private clone, so the shared configuration and config.json
 * change together or not at all: a refusal or a failed write returns before the shared value is
 * touched.
 */
#include "app/commands/config_edit.hpp"

#include "config/config_file.hpp"
#include "config/device_list.hpp"

namespace vantrel::app::commands {

std::expected<config::AppConfig, config::UserError> edit_config(const platform::AppLocation& location,
                                                                state::Guarded<config::AppConfig>& shared,
                                                                config::KnownConfigFile& known_file,
                                                                const ConfigChange& change) {
  const auto path = config::config_file_path(location);
  if (!path) return std::unexpected(config::config_save_failed(path.error()));
  auto locked = shared.lock();
  config::AppConfig copy = config::clone_config(*locked);
  // A refusal returns here, before the revision rule or any write has run.
  if (auto changed = change(copy); !changed) return std::unexpected(std::move(changed.error()));
  // Must run while *locked still holds the old configuration, which the rule compares the copy
  // against; after the replacement below the two would be equal.
  config::apply_revision_rule(*locked, copy);
  if (auto written = config::write_config_file(*path, copy, &known_file); !written) {
    return std::unexpected(config::config_save_failed(written.error()));
  }
  *locked = copy;
  return copy;
}

}  // namespace vantrel::app::commands
