#pragma once

#include <expected>
#include <functional>

#include "config/app_config.hpp"
#include "config/config_file.hpp"
#include "config/user_error.hpp"
#include "platform/app_paths.hpp"
#include "state/guarded.hpp"

namespace vantrel::app::commands {

// A command's change of the configuration copy; a refusal leaves everything as it was.
using EditOutcome = std::expected<void, config::UserError>;
using ConfigChange = std::function<EditOutcome(config::AppConfig& copy)>;

// The edit sequence every configuration-editing command follows: locate "config.json" (else
// "config.saveFailed" before anything is locked), lock the shared configuration, change a copy, raise the
// device-list revision when the devices or the list preferences changed, write the file ("config.saveFailed"
// with the write error) and only then replace the shared configuration. The lock is held from the copy to
// the replacement, the write included, so configuration writers never interleave. The written
// configuration on success.
std::expected<config::AppConfig, config::UserError> edit_config(const platform::AppLocation& location,
                                                                state::Guarded<config::AppConfig>& shared,
                                                                config::KnownConfigFile& known_file,
                                                                const ConfigChange& change);

}  // namespace vantrel::app::commands
