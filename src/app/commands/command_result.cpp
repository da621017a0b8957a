/*
 * Answers a command's call: its value resolves it, its error rejects it as JSON.
 */
#include "app/commands/command_result.hpp"

#include <fmt/format.h>

namespace vantrel::app::commands {

Json error_json(const CommandError& error) {
  // Each alternative goes through its own JSON conversion, so a plain text error becomes a JSON
  // string.
  return std::visit([](const auto& value) { return Json(value); }, error);
}

void answer(const shell::Responder& responder, CommandResult result) {
  if (result) {
    responder.resolve(std::move(*result));
  } else {
    responder.reject(error_json(result.error()));
  }
}

CommandError blocking_work_failed(std::string_view cause) {
  return config::internal_user_error(fmt::format("后台任务执行失败：{}", cause));
}

}  // namespace vantrel::app::commands
