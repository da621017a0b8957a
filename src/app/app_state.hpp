#pragma once

#include <mutex>
#include <utility>

#include "config/app_config.hpp"
#include "config/config_file.hpp"
#include "config/config_writer.hpp"
#include "config/pending_deletes.hpp"
#include "device/status_cache.hpp"
#include "device/tracker_state.hpp"
#include "download/channel_memory.hpp"
#include "install/runtime_install_context.hpp"
#include "self_update/app_update_state.hpp"
#include "session/session_registry.hpp"
#include "session/session_start_locks.hpp"
#include "state/guarded.hpp"

namespace vantrel::app {

// The one shared state record, created once by the set-up after the configuration is loaded and alive
// until the program ends. Each member has a mutex of its own. It is part of the Application; the
// subsystems below it never get the whole record, only the members they use.
//
// Members, in this order, each joining as its record type is built:
//   config             the shared configuration; its writer (config_writer) copies it, writes the file and
//                      only then replaces it
//   pending_deletes    the device deletes asked for whose edit is not made yet (empty)
//   pending_install    the downloaded archive waiting for the user's confirmation (empty)
//   install_job        the running runtime download (empty)
//   sessions           session id -> session record, running or ended (empty; never persisted)
//   tracker            the adb server's last device lists and probe error
//   device_status      the last device-status payload and its sequence (empty)
//   failed_channels    download channels left out for the rest of the run (both lists empty)
//   update_check       the last application-update candidate (empty)
//   downloaded_update  the verified update package kept until applied (empty)
//   update_download    the running application-update download (empty)
//
// Lock order: a holder of the device_status lock may take the config, tracker or sessions lock, one at a
// time; a holder of the sessions lock may take one session's exit lock; the configuration writer's own
// lock comes before the config lock; no other member is locked while another is held.
struct AppState {
  AppState(config::AppConfig loaded, config::KnownConfigFile loaded_file, config::ConfigPathSource config_path)
      : config(std::move(loaded)), config_writer(config, std::move(config_path), std::move(loaded_file)) {}

  state::Guarded<config::AppConfig> config;
  // Every write of config.json after a change goes through it.
  config::ConfigWriter config_writer;
  // The device deletes whose edit of the configuration has not been made yet.
  config::PendingDeletes pending_deletes;
  install::PendingInstallSlot pending_install;
  install::InstallJobSlot install_job;
  session::SessionRegistry sessions;
  device::TrackerSlot tracker;
  state::Guarded<device::StatusCache> device_status;
  state::Guarded<download::ChannelMemory> failed_channels;
  self_update::UpdateCandidateSlot update_check;
  self_update::KeptPackageSlot downloaded_update;
  self_update::UpdateDownloadSlot update_download;
  // Held by a runtime install while it replaces the runtime directory.
  std::mutex replacing_runtime;
  // Keeps the session starts apart (one device at a time, one window slot each) and closes their spawns at exit.
  session::SessionStartLocks start_locks;
};

}  // namespace vantrel::app
