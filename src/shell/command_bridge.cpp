#include "shell/command_bridge.hpp"

#include <atomic>
#include <exception>
#include <mutex>

#include <fmt/format.h>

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
  return invalid_args_text(key, command, fmt::format("command {} missing required key {}", command, key));
}

void CommandRegistry::add(std::string name, CommandHandler handler) {
  std::unique_lock lock(mutex_);
  handlers_.insert_or_assign(std::move(name), std::move(handler));
}

void CommandRegistry::set_dispatcher(CommandDispatcher dispatcher) {
  std::unique_lock lock(mutex_);
  dispatcher_ = std::move(dispatcher);
}

bool CommandRegistry::contains(std::string_view name) const {
  std::shared_lock lock(mutex_);
  return handlers_.find(name) != handlers_.end();
}

void CommandRegistry::dispatch(CommandCall call) const {
  CommandHandler handler;
  CommandDispatcher dispatcher;
  {
    std::shared_lock lock(mutex_);
    if (auto it = handlers_.find(call.name); it != handlers_.end()) handler = it->second;
    dispatcher = dispatcher_;
  }
  const Responder responder = call.responder;
  const std::string name = call.name;
  try {
    if (handler) {
      handler(std::move(call));
      return;
    }
    if (dispatcher && dispatcher(call)) return;
    responder.reject(command_not_found_text(name));
  } catch (const std::exception& error) {
    responder.reject(std::string(error.what()));
  } catch (...) {
    responder.reject(fmt::format("Command {} failed", name));
  }
}

}  // namespace vantrel::shell
