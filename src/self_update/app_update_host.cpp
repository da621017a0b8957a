/*
 * Fills an AppUpdateHost from the running process: the build's version and architecture, the
 * process and effective user ids, the APPIMAGE variable as set, and callables for the program
 * file, the data directory and the clock. The program file and clock are looked up on each call,
 * while the data directory is the value captured here.
 */
#include "self_update/app_update_host.hpp"

#include <unistd.h>

#include "platform/clock.hpp"
#include "platform/program_file.hpp"
#include "self_update/app_update_assets.hpp"

namespace vantrel::self_update {

AppUpdateHost app_update_host_of_this_process(
    const platform::AppLocation& location,
    std::function<void(std::string_view name, const nlohmann::ordered_json& payload)> emit_event) {
  return AppUpdateHost{
      .running_version = VANTREL_VERSION,
      .architecture = build_architecture(),
      .process_id = static_cast<std::uint32_t>(::getpid()),
      .user_id = ::geteuid(),
      .appimage = location.env.get("APPIMAGE"),
      .program_file = [] { return platform::running_program_file(); },
      .app_data_dir = [dir = location.app_data_dir] { return dir; },
      .now_ms = [] { return platform::now_unix_ms(); },
      .emit_event = std::move(emit_event),
  };
}

}  // namespace vantrel::self_update
