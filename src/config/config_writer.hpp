#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "config/config_file.hpp"
#include "config/user_error.hpp"
#include "state/guarded.hpp"

namespace vantrel::config {

// What a change of the configuration copy gives: nothing, or the refusal that leaves everything as it was.
using ChangeOutcome = std::expected<void, UserError>;
using ConfigChange = std::function<ChangeOutcome(AppConfig& copy)>;

// Where config.json is, or why that cannot be told ("unknown path").
using ConfigPathSource = std::function<std::expected<std::filesystem::path, std::string>()>;

// The start found a file at the configuration's path that it could not read and ran on the factory
// configuration instead: the file, the reader's text, whether a write has replaced it since, and the
// copy of it a write kept, whatever the file held by then; named as soon as it is made, even by a write
// that then failed.
struct ConfigReadFailure {
  std::filesystem::path path;
  std::string error;
  bool replaced = false;
  std::optional<std::filesystem::path> kept_as;

  bool operator==(const ConfigReadFailure&) const = default;
};

// The one way config.json is written after the shared configuration changed: the commands, the tracker's
// repairs, the Wi-Fi join and link recovery, the session start and the local control service all go
// through it. Writers take turns on a lock of their own; the shared record's lock is taken only to copy
// it and to put the written copy in place, so readers of the configuration never wait on the disk.
class ConfigWriter {
 public:
  // `known`: the file as the start loaded it.
  ConfigWriter(state::Guarded<AppConfig>& shared, ConfigPathSource path, KnownConfigFile known = {});
  ConfigWriter(const ConfigWriter&) = delete;
  ConfigWriter& operator=(const ConfigWriter&) = delete;

  state::Guarded<AppConfig>& shared() { return shared_; }

  // Locates the file (nothing else happens when that fails), copies the shared configuration, changes
  // the copy, raises the device-list revision when the devices or the list preferences changed, writes
  // the file and only then puts the copy in place, keeping the window geometry the window-state recorder
  // stored meanwhile (it changes the shared record in memory only). The file is written even when
  // nothing changed. A refusal of the change is its own error and nothing is written. A file that cannot
  // be located or written is logged (ERROR "写入配置失败：{}" under "config") and answered
  // "config.saveFailed" with its text as detail. The written configuration on success.
  std::expected<AppConfig, UserError> update_config_file(const ConfigChange& change);

  // The shared configuration written as it is (the exit's save, the save before an update's restart).
  std::expected<AppConfig, UserError> save_config_file();

  // Notes the file the start could not read, before anything is written.
  void hold_unreadable_file(ConfigReadFailure failure);

  // The start's failed read, with the copy a write has kept of that file since; none when it read fine,
  // or when the first successful write found no file left to keep and no copy kept before.
  std::optional<ConfigReadFailure> read_failure();

  // The file the start could not read is unreplaced (in its place, or in the named copy when a failed
  // write could not move it back): only a change of the user's may replace it, never a save the program
  // makes on its own (the exit's).
  bool holds_unreadable_file();

 private:
  state::Guarded<AppConfig>& shared_;
  ConfigPathSource path_;
  std::mutex writing_;
  // What this run last loaded or wrote, and the copy the last write kept; used under writing_.
  KnownConfigFile known_;
  std::optional<KeptConfigCopy> kept_;
  // Written under writing_, read without waiting for a write.
  state::Guarded<std::optional<ConfigReadFailure>> read_failure_;
};

}  // namespace vantrel::config
