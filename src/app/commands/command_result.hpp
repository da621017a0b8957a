#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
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

// Sends the result through the call's one answer.
void answer(const shell::Responder& responder, CommandResult result);

// "error.internal" with "后台任务执行失败：{cause}": the answer of work that could not be finished.
CommandError blocking_work_failed(std::string_view cause);

}  // namespace vantrel::app::commands
