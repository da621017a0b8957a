#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "config/app_config.hpp"
#include "config/config_file.hpp"
#include "config/user_error.hpp"
#include "state/guarded.hpp"

namespace vantrel::config {

// Where writers of the shared configuration put the file.
struct ConfigFileAccess {
  std::function<std::expected<std::filesystem::path, std::string>()> path;
  // What this run knows of the file; used under the configuration lock. May be null.
  KnownConfigFile* known = nullptr;
};

// A change of the configuration copy; a refusal leaves everything as it was.
using ConfigChange = std::function<std::expected<void, UserError>(AppConfig& copy)>;

// The sequence every writer follows: locate the file ("config.saveFailed" before anything is locked), lock
// the shared configuration, change a copy, raise the device-list revision when the devices or the list
// preferences changed, write the file ("config.saveFailed" with the write's text) and only then put the
// copy in place. The lock is held from the copy through the write, so writers never interleave; the file
// is written even when nothing changed. The written configuration.
std::expected<AppConfig, UserError> update_config_file(state::Guarded<AppConfig>& shared,
                                                      const ConfigFileAccess& file, const ConfigChange& change);

}  // namespace vantrel::config
