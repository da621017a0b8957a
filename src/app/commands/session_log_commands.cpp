/*
 * Answers the session commands by forwarding to the live device services. An unknown session turns
 * into the "session.noRecord" user error, and a successful clear answers null.
 */
#include "app/commands/session_log_commands.hpp"

#include <utility>

namespace vantrel::app::commands {

namespace {

constexpr std::string_view kNoRecord = "session.noRecord";

}  // namespace

CommandResult list_sessions(CommandServices& services) {
  Json infos = services.devices.list_sessions();
  return infos;
}

CommandResult get_session_log(CommandServices& services, std::string session_id) {
  auto text = services.devices.session_log(session_id);
  // No log text for the id means nothing is kept for that session.
  if (!text) return command_error(config::UserError{std::string(kNoRecord), std::nullopt, std::nullopt});
  return Json(std::move(*text));
}

CommandResult clear_session_log(CommandServices& services, std::string session_id) {
  // Clearing also reports a failure with the same key, but this error carries a fixed fallback
  // message as its third field.
  if (!services.devices.clear_session_log(session_id))
    return command_error(config::UserError{std::string(kNoRecord), std::nullopt, std::string("该会话没有记录")});
  return Json(nullptr);
}

}  // namespace vantrel::app::commands
