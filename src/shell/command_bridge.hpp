#pragma once

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::shell {

// Arguments as the page sent them; answers keep the order their members are written in.
using Args = nlohmann::json;
using Json = nlohmann::ordered_json;

// Takes the one answer of a command call: ok with its value, or an error value.
using AnswerSink = std::move_only_function<void(bool ok, Json value)>;

// The answering end of one command call. Copies share the call: the first resolve or reject is the
// answer, later ones are ignored. When the last copy goes away unanswered the caller gets an error,
// so every call is answered exactly once. Any thread.
class Responder {
 public:
  Responder(std::string command, AnswerSink sink);

  bool resolve(Json value) const;
  bool reject(Json error) const;
  bool answered() const;
  const std::string& command() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct CommandCall {
  std::string name;
  Args args;
  Responder responder;
};

// Answers now (before returning) or later from any thread through call.responder.
using CommandHandler = std::function<void(CommandCall call)>;

// Where a command runs: on the main thread during the dispatch (answered before it returns), or as a
// task handed to the runtime's task pool, which answers later.
enum class CommandRuns { Inline, Task };

// One row of the command table.
struct CommandRow {
  std::string name;
  CommandRuns runs = CommandRuns::Inline;
  CommandHandler handler;
  // The argument keys the handler reads, in the order it reads them; what the page must send.
  std::vector<std::string> arguments{};
};

// Hands a task to the runtime's task pool; work that never runs is destroyed, which answers its call.
using TaskRunner = std::function<void(std::move_only_function<void()> work)>;

// The command table: name -> row. Filled on the main thread; dispatch runs on the main thread.
class CommandRegistry {
 public:
  // A second row for a name replaces the first.
  void add(CommandRow row);
  void add(std::vector<CommandRow> rows);
  // Where task rows run; until it is set they are answered with an error.
  void set_task_runner(TaskRunner runner);
  bool contains(std::string_view name) const;

  // Answers exactly once: the handler's answer, "Command {} not found", or the text of what the
  // handler threw when it had not answered yet. An inline row is answered before this returns unless
  // its handler answers later itself (a dialog); a task row returns at once.
  void dispatch(CommandCall call) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, CommandRow, std::less<>> rows_;
  TaskRunner task_runner_;
};

// The bridge's own errors, which the page shows as plain text.
std::string command_not_found_text(std::string_view name);
// An argument that is missing or cannot be read.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
// A required argument that is missing.
std::string missing_key_text(std::string_view key, std::string_view command);

}  // namespace vantrel::shell
