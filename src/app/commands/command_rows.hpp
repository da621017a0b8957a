#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/commands/command_args.hpp"
#include "app/commands/command_result.hpp"
#include "app/commands/command_services.hpp"
#include "shell/command_bridge.hpp"

namespace vantrel::app::commands {

// Where a command's handler runs: on the main thread during the dispatch, in a task of the task pool,
// in a task that reads the arguments and hands the handler to the blocking pool, or (Ordered) read on
// the main thread and handed to the blocking pool's serial queue, one at a time in the order the calls
// arrived, so that an older edit of the configuration never lands after a newer one.
enum class Runs { Inline, Task, Blocking, Ordered };

// A command handler: a plain function of the services and its decoded arguments.
template <typename... P>
using Handler = CommandResult (*)(CommandServices&, P...);

// The answer of blocking work that could not be finished, made from the cause.
using JoinFailure = CommandError (*)(std::string_view cause);

namespace detail {

template <typename... P, std::size_t... I>
std::expected<std::tuple<P...>, std::string> read_arguments([[maybe_unused]] const Args& args,
                                                            [[maybe_unused]] std::string_view command,
                                                            [[maybe_unused]] const std::tuple<ArgReader<P>...>& readers,
                                                            std::index_sequence<I...>) {
  std::tuple<std::optional<P>...> values;
  std::optional<std::string> failure;
  (
      [&] {
        if (failure) return;
        auto value = std::get<I>(readers).read(args, command);
        if (value) {
          std::get<I>(values).emplace(std::move(*value));
        } else {
          failure = std::move(value.error());
        }
      }(),
      ...);
  if (failure) return std::unexpected(std::move(*failure));
  return std::tuple<P...>(std::move(*std::get<I>(values))...);
}

// Runs work that answers the call itself; an exception it throws answers the join failure instead.
template <typename Work>
void answer_or_join_failure(const shell::Responder& responder, JoinFailure failure, Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const std::exception& error) {
    responder.reject(error_json(failure(error.what())));
  } catch (...) {
    responder.reject(error_json(failure("未知错误")));
  }
}

// Answers the call with the join failure when the work is destroyed without having answered: the
// blocking pool stopped before running it.
class UnfinishedAnswer {
 public:
  UnfinishedAnswer(shell::Responder responder, JoinFailure failure)
      : responder_(std::move(responder)), failure_(failure) {}
  UnfinishedAnswer(UnfinishedAnswer&& other) noexcept
      : responder_(std::exchange(other.responder_, std::nullopt)), failure_(other.failure_) {}
  UnfinishedAnswer& operator=(UnfinishedAnswer&&) = delete;
  ~UnfinishedAnswer() {
    if (responder_ && !responder_->answered()) responder_->reject(error_json(failure_("后台任务已取消")));
  }

 private:
  std::optional<shell::Responder> responder_;
  JoinFailure failure_;
};

}  // namespace detail

// The row of a command whose handler takes the arguments the readers give, in their order. The first
// argument that cannot be read answers the framework's error and nothing of the command runs. A
// blocking or ordered row answers the join failure when its work throws or never runs.
template <typename... P>
shell::CommandRow command_row(CommandServices& services, std::string_view name, Runs runs, Handler<P...> handler,
                              JoinFailure join_failure, std::type_identity_t<ArgReader<P>>... readers) {
  auto run = [&services, name = std::string(name), runs, handler, join_failure,
              readers = std::tuple<ArgReader<P>...>(readers...)](shell::CommandCall call) {
    auto values = detail::read_arguments(call.args, name, readers, std::index_sequence_for<P...>{});
    if (!values) {
      call.responder.reject(std::move(values.error()));
      return;
    }
    auto invoke = [&services, handler](std::tuple<P...>& arguments) {
      return std::apply([&](P&... value) { return handler(services, std::move(value)...); }, arguments);
    };
    if (runs != Runs::Blocking && runs != Runs::Ordered) {
      answer(call.responder, invoke(*values));
      return;
    }
    const auto& post = runs == Runs::Ordered ? services.post_ordered : services.post_blocking;
    post([invoke, join_failure, responder = call.responder, arguments = std::move(*values),
                            unfinished = detail::UnfinishedAnswer(call.responder, join_failure)]() mutable {
      detail::answer_or_join_failure(responder, join_failure, [&] { answer(responder, invoke(arguments)); });
    });
  };
  // An ordered row reads its arguments and queues its work during the dispatch: a detour through the
  // task pool, whose threads run side by side, could swap two calls before they reach the queue.
  const bool during_dispatch = runs == Runs::Inline || runs == Runs::Ordered;
  return shell::CommandRow{std::string(name), during_dispatch ? shell::CommandRuns::Inline : shell::CommandRuns::Task,
                           std::move(run), {std::string(readers.key())...}};
}

template <typename... P>
shell::CommandRow command_row(CommandServices& services, std::string_view name, Runs runs, Handler<P...> handler,
                              std::type_identity_t<ArgReader<P>>... readers) {
  return command_row<P...>(services, name, runs, handler, blocking_work_failed, readers...);
}

// The rest of a command's work, for the ordered queue, holding what it needs.
using OrderedRest = std::move_only_function<CommandResult()>;
// What the first part of a staged command gives: its answer, or the rest to run on the ordered queue.
using Staged = std::variant<CommandResult, OrderedRest>;

// The step of a staged command taken during the dispatch, before any of its work is queued: what it
// gives is handed to the command's work.
template <typename Begun, typename... P>
using StagedBegin = Begun (*)(CommandServices&, const P&...);
template <typename Begun, typename... P>
using StagedHandler = Staged (*)(CommandServices&, Begun, P...);

// The row of a command that waits on the blocking pool and then edits the configuration in its turn on
// the ordered queue, so the edits sent while it waits are not held up by the wait. The rest is queued
// when the wait is over: an edit sent meanwhile may land before it. Its arguments are read and its
// begin step taken during the dispatch, so the program's exit, which comes on the same thread, sees
// every call that came before it. Answered like a blocking row when either part throws or never runs.
template <typename Begun, typename... P>
shell::CommandRow staged_row(CommandServices& services, std::string_view name, StagedBegin<Begun, P...> begin,
                             StagedHandler<Begun, P...> handler, std::type_identity_t<ArgReader<P>>... readers) {
  auto run = [&services, name = std::string(name), begin, handler,
              readers = std::tuple<ArgReader<P>...>(readers...)](shell::CommandCall call) {
    auto values = detail::read_arguments(call.args, name, readers, std::index_sequence_for<P...>{});
    if (!values) {
      call.responder.reject(std::move(values.error()));
      return;
    }
    Begun begun = std::apply([&](const P&... value) { return begin(services, value...); }, *values);
    services.post_blocking([&services, handler, responder = call.responder, begun = std::move(begun),
                            arguments = std::move(*values),
                            unfinished = detail::UnfinishedAnswer(call.responder, blocking_work_failed)]() mutable {
      detail::answer_or_join_failure(responder, blocking_work_failed, [&] {
        Staged first = std::apply(
            [&](P&... value) { return handler(services, std::move(begun), std::move(value)...); }, arguments);
        if (auto* result = std::get_if<CommandResult>(&first)) {
          answer(responder, std::move(*result));
          return;
        }
        // The rest answers now, or its unfinished answer does.
        services.post_ordered([responder, rest = std::get<OrderedRest>(std::move(first)),
                               unfinished = std::move(unfinished)]() mutable {
          detail::answer_or_join_failure(responder, blocking_work_failed, [&] { answer(responder, rest()); });
        });
      });
    });
  };
  return shell::CommandRow{std::string(name), shell::CommandRuns::Inline, std::move(run),
                           {std::string(readers.key())...}};
}

}  // namespace vantrel::app::commands
