#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "config/user_error.hpp"
#include "self_update/app_update_records.hpp"
#include "shell/command_bridge.hpp"

namespace vantrel::app::commands {

using Json = nlohmann::ordered_json;

// A command's failure in the shape its interface expects: a UserError, an AppUpdateError, or a plain
// text (also the framework's own argument errors).
using CommandError = std::variant<config::UserError, self_update::AppUpdateError, std::string>;

// What a command answers: its value, or its error.
using CommandResult = std::expected<Json, CommandError>;

Json error_json(const CommandError& error);

// A failure as a command answers it, for an early return.
inline std::unexpected<CommandError> command_error(CommandError error) { return std::unexpected(std::move(error)); }

// A value as its own JSON.
struct ToJson {
  template <typename T>
  Json operator()(T&& value) const {
    return Json(std::forward<T>(value));
  }
};

// A step's outcome as the command's answer: its error as it is, its value through the projection (its
// JSON by default); a step that gives nothing answers null.
template <typename T, typename E, typename Projection = ToJson>
  requires std::constructible_from<CommandError, E> && (!std::is_void_v<T> || std::is_same_v<Projection, ToJson>)
CommandResult to_command_result(std::expected<T, E> outcome, Projection project = {}) {
  if (!outcome) return command_error(std::move(outcome.error()));
  if constexpr (std::is_void_v<T>) {
    return Json(nullptr);
  } else {
    return std::invoke(project, std::move(*outcome));
  }
}

// Sends the result through the call's one answer.
void answer(const shell::Responder& responder, CommandResult result);

// "error.internal" with "后台任务执行失败：{cause}": the answer of work that could not be finished.
CommandError blocking_work_failed(std::string_view cause);

}  // namespace vantrel::app::commands
