/*
 * Handles the environment and configuration commands. Reads take the shared configuration and the
 * program's location and hand their outcome to to_command_result, sometimes with a projection.
 * Writes edit a copy inside the config writer's update_config_file. set_scrcpy_dir answers the
 * written configuration through respond_app_config, and save_config answers null.
 */
#include "app/commands/config_commands.hpp"

#include <filesystem>
#include <system_error>

#include "app/commands/interface_config_merge.hpp"
#include "config/config_writer.hpp"
#include "config/config_json.hpp"
#include "config/logger.hpp"
#include "install/runtime_install_commands.hpp"
#include "options/option_table.hpp"
#include "platform/file_io.hpp"
#include "platform/unicode_space.hpp"
#include "runtime/runtime_dir.hpp"
#include "session/runtime_readiness.hpp"
#include "shell/shell_open.hpp"

namespace vantrel::app::commands {

namespace {

// All directory refusals share the code environment.invalidDir and differ only in their detail
// text.
config::UserError invalid_dir(std::string_view detail) {
  return config::user_error_with_detail(config::make_user_error("environment.invalidDir"), detail);
}

// The new `scrcpyDir`: absent for null or blanks, else the trimmed absolute path of a directory or of
// nothing yet.
std::expected<std::optional<std::string>, config::UserError> scrcpy_dir_setting(
    const std::optional<std::string>& path) {
  // Null and whitespace-only text both give nullopt, clearing scrcpyDir; for example "  " trims to
  // empty.
  if (!path) return std::nullopt;
  const std::string trimmed(platform::trim_unicode_whitespace(*path));
  if (trimmed.empty()) return std::nullopt;
  const std::filesystem::path dir(trimmed);
  if (!dir.is_absolute()) return std::unexpected(invalid_dir("scrcpy 目录必须是绝对路径"));
  std::error_code error;
  // The status is read with an error code, so a missing or unreadable path passes: "/opt/new" that
  // does not exist yet is kept, while an existing regular file is refused.
  const auto status = std::filesystem::status(dir, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    return std::unexpected(invalid_dir("该路径指向一个文件，请选择目录"));
  }
  return trimmed;
}

}  // namespace

CommandResult get_compat_status(CommandServices& services) {
  return to_command_result(session::get_compat_status(services.location, services.config));
}

// path_to_lossy_text turns the directory path into the answer's text.
CommandResult get_scrcpy_dir(CommandServices& services) {
  return to_command_result(runtime::current_scrcpy_dir(services.location, services.config),
                           shell::path_to_lossy_text);
}

CommandResult get_env_status(CommandServices& services) {
  return to_command_result(session::get_env_status(services.location, services.config));
}

CommandResult open_scrcpy_dir(CommandServices& services) {
  auto dir = runtime::current_scrcpy_dir(services.location, services.config);
  if (!dir) return command_error(std::move(dir.error()));
  std::error_code error;
  // symlink_status counts a dangling link as present, so no directories are made through it. A
  // missing path gets its missing parents created before the file manager opens it, and a creation
  // failure answers the error's text.
  if (!std::filesystem::exists(std::filesystem::symlink_status(*dir, error))) {
    std::filesystem::create_directories(*dir, error);
    if (error) return command_error(platform::error_text(error));
  }
  return to_command_result(services.desktop.explore_path(*dir));
}

CommandResult set_scrcpy_dir(CommandServices& services, std::optional<std::string> path) {
  // The install check comes before the path is examined, so while it refuses, even an invalid path
  // answers the refusal.
  if (auto refusal =
          install::scrcpy_dir_change_refusal(services.install.install_job, services.install.pending_install)) {
    return command_error(std::move(*refusal));
  }
  auto setting = scrcpy_dir_setting(path);
  if (!setting) return command_error(std::move(setting.error()));
  return to_command_result(
      services.config_writer.update_config_file([&](config::AppConfig& copy) -> config::ChangeOutcome {
        copy.scrcpyDir = *setting;
        return {};
      }),
      config::respond_app_config);
}

CommandResult get_config(CommandServices& services) {
  Json answer = config::respond_app_config(services.config.copy());
  // Not part of the configuration: the page needs it for its built-in option defaults, and never saves it.
  answer["builtinRecordPath"] = options::builtin_record_path(services.location.videos_dir);
  return answer;
}

CommandResult get_device_status(CommandServices& services) {
  Json payload = services.devices.current_device_status();
  return payload;
}

CommandResult save_config(CommandServices& services, config::AppConfig sent) {
  // The device list is kept from the shared configuration, so its revision stays.
  auto saved = services.config_writer.update_config_file([&](config::AppConfig& copy) -> config::ChangeOutcome {
    copy = merge_interface_config(copy, sent);
    return {};
  });
  // A failed write answers plain text: the error's detail, or else its code. Log retention and
  // local control are applied from the sent configuration only after a successful write, and
  // reapply is skipped when it is empty.
  if (!saved) return command_error(saved.error().detail.value_or(saved.error().code));
  config::apply_log_retention_setting(sent.logging.retention);
  if (services.local_control.reapply) services.local_control.reapply(sent.externalControl.tovuEnabled);
  return Json(nullptr);
}

CommandResult get_config_read_failure(CommandServices& services) {
  const auto failure = services.config_writer.read_failure();
  // No recorded read failure answers null; keptAs is null when no kept path is recorded.
  if (!failure) return Json(nullptr);
  return Json{{"path", shell::path_to_lossy_text(failure->path)},
              {"error", failure->error},
              {"keptAs", failure->kept_as ? Json(shell::path_to_lossy_text(*failure->kept_as)) : Json(nullptr)},
              {"replaced", failure->replaced}};
}

CommandResult list_system_fonts(CommandServices& services, bool refresh) {
  return to_command_result(shell::list_system_fonts(services.fonts, refresh, services.desktop.scan_fonts));
}

// Gives the list_system_fonts row its own join failure in place of blocking_work_failed.
CommandError font_scan_failed(std::string_view cause) { return shell::font_scan_join_failure(cause); }

}  // namespace vantrel::app::commands
