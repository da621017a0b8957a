/*
 * Carries each command call from the page to its handler and back. dispatch looks up the row under
 * a shared lock, then runs the handler on the main thread or hands it to the task runner. Either
 * way the handler gets a CommandCall whose Responder copies all share one State. That State lets
 * exactly one answer through to the sink, and answers with an error itself when the last copy dies
 * unanswered, so a dropped call still settles the page's promise.
 */
#include "shell/command_bridge.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/main_thread_check.hpp"

namespace vantrel::shell {

struct Responder::State {
  std::string command;
  std::mutex mutex;
  AnswerSink sink;
  std::atomic<bool> answered{false};

  bool answer(bool ok, Json value) {
    AnswerSink taken;
    {
      std::lock_guard lock(mutex);
      // The flag is flipped under the lock and the sink moved out, so the sink runs outside the
      // lock and a later answer from any thread finds the flag set and returns false.
      if (answered.exchange(true)) return false;
      taken = std::move(sink);
    }
    if (taken) {
      try {
        taken(ok, std::move(value));
      } catch (...) {
        // The caller has gone; there is nobody left to tell.
      }
    }
    return true;
  }

  ~State() {
    // Runs when the last Responder copy is destroyed, so a handler that kept no copy and never
    // answered ends up here.
    if (!answered.load()) answer(false, fmt::format("Command {} ended without an answer", command));
  }
};

Responder::Responder(std::string command, AnswerSink sink) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->sink = std::move(sink);
}

bool Responder::resolve(Json value) const { return state_->answer(true, std::move(value)); }
bool Responder::reject(Json error) const { return state_->answer(false, std::move(error)); }
bool Responder::answered() const { return state_->answered.load(); }
const std::string& Responder::command() const { return state_->command; }

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_text(std::string_view key, std::string_view command) {
  // For key "path" and command "open" this gives: invalid args `path` for command `open`: command
  // open missing required key path.
  return invalid_args_text(key, command, fmt::format("command {} missing required key {}", command, key));
}

void CommandRegistry::add(CommandRow row) {
  std::unique_lock lock(mutex_);
  std::string name = row.name;
  rows_.insert_or_assign(std::move(name), std::move(row));
}

void CommandRegistry::add(std::vector<CommandRow> rows) {
  for (auto& row : rows) add(std::move(row));
}

void CommandRegistry::set_task_runner(TaskRunner runner) {
  std::unique_lock lock(mutex_);
  task_runner_ = std::move(runner);
}

bool CommandRegistry::contains(std::string_view name) const {
  std::shared_lock lock(mutex_);
  return rows_.find(name) != rows_.end();
}

namespace {

// Runs a handler, answering what it throws when it has not answered yet.
void run_handler(const CommandHandler& handler, CommandCall call) {
  // Copied before the call is moved into the handler, so the catch blocks can still reject; if the
  // handler answered before throwing, that reject is ignored.
  const Responder responder = call.responder;
  try {
    handler(std::move(call));
  } catch (const std::exception& error) {
    responder.reject(std::string(error.what()));
  } catch (...) {
    responder.reject(fmt::format("Command {} failed", responder.command()));
  }
}

}  // namespace

void CommandRegistry::dispatch(CommandCall call) const {
  platform::assert_main_thread();
  std::optional<CommandRow> row;
  TaskRunner runner;
  {
    std::shared_lock lock(mutex_);
    // The row and runner are copied so the handler runs without the lock held, and a later add
    // cannot change the row mid-call.
    if (auto it = rows_.find(call.name); it != rows_.end()) row = it->second;
    runner = task_runner_;
  }
  if (!row) {
    call.responder.reject(command_not_found_text(call.name));
    return;
  }
  if (row->runs == CommandRuns::Inline) {
    run_handler(row->handler, std::move(call));
    return;
  }
  if (!runner) {
    call.responder.reject(fmt::format("Command {} cannot run: no task runner", call.name));
    return;
  }
  // Kept outside the task so a runner that throws can still be answered here; if the task had
  // already answered, this reject is ignored.
  const Responder responder = call.responder;
  try {
    runner([handler = std::move(row->handler), call = std::move(call)]() mutable {
      run_handler(handler, std::move(call));
    });
  } catch (...) {
    responder.reject(fmt::format("Command {} failed", responder.command()));
  }
}

}  // namespace vantrel::shell
