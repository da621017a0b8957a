#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/detached_process.hpp"
#include "self_update/app_update_host.hpp"
#include "self_update/app_update_records.hpp"
#include "self_update/app_update_state.hpp"

namespace vantrel::self_update {

// What applying an update asks of the rest of the program.
struct ApplyHooks {
  // Writes the shared configuration to its file.
  std::function<std::expected<void, std::string>()> save_config{};
  // Asks every running session to end, each with its graceful wait.
  std::function<void()> stop_sessions{};
  // Asks the application to end with this exit code; the exit steps run afterwards.
  std::function<void(int exit_code)> request_exit{};
  // Opens a file with the desktop's handler: the system's package installer for a Debian package.
  std::function<std::expected<void, std::string>(const std::filesystem::path& file)> open_with_desktop{};
  // Starts a program that outlives this process; its process id or the system's error text.
  std::function<std::expected<int, std::string>(const std::filesystem::path& program,
                                                std::vector<std::string> args)>
      start_program = [](const std::filesystem::path& program, std::vector<std::string> args) {
        return platform::start_detached(program, args);
      };
};

// Puts the kept package to use. A Debian package is handed to the system's installer and the program
// runs on. An AppImage replaces the user's AppImage file by rename (keeping its permission bits, the old
// file moved aside as a backup that is moved back on any failure), then the configuration is saved, the
// sessions stopped, the new AppImage started with "--relaunch-after" and this process's id, and the exit
// requested. A package that is not newer than the running program is deleted, never applied. Nothing but
// the verified package is ever started or opened.
std::expected<void, AppUpdateError> apply_app_update(KeptPackageSlot& kept, const AppUpdateHost& host,
                                                     const ApplyHooks& hooks);

}  // namespace vantrel::self_update
