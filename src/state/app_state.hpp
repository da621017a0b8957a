#pragma once

#include "config/app_config.hpp"
#include "state/guarded.hpp"

namespace vantrel::state {

// The one shared state record. Each member has a mutex of its own; only a holder of the status-cache
// lock may take one other member's lock (configuration, tracker or sessions), one at a time.
// Members of the later subsystems join here as they are built.
struct AppState {
  explicit AppState(config::AppConfig loaded) : config(std::move(loaded)) {}

  Guarded<config::AppConfig> config;
};

}  // namespace vantrel::state
