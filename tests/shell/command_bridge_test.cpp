/*
 * Tests the command registry, which routes a named call to the handler registered for that name,
 * and the Responder, which carries the call's single answer back to a sink. Each test builds a
 * CommandCall whose responder feeds an Answers recorder, dispatches it, and checks that exactly
 * one answer arrived, along with its ok flag and value. Inline rows run inside dispatch. Task rows
 * go to the task runner set on the registry, and a call whose work never runs still gets one
 * failing answer. The file also pins the wording of the registry's own error texts and, in debug
 * builds, the check that dispatch runs on the main thread.
 */
#include "shell/command_bridge.hpp"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

// Records every answer a call gets; a correct bridge gives exactly one.
struct Answers {
  // Guards got, because handlers may answer from other threads, as the later-answer and race tests
  // do.
  std::mutex mutex;
  std::vector<std::pair<bool, Json>> got;

  // The sink captures this, so an Answers must outlive every call and responder copy built from
  // it; each test declares it before dispatching and reads it afterwards.
  AnswerSink sink() {
    return [this](bool ok, Json value) {
      std::lock_guard lock(mutex);
      got.emplace_back(ok, std::move(value));
    };
  }
};

// The responder is given the command's name, which reappears in answers the registry gives on its
// own, such as "Command never_answers ended without an answer".
CommandCall call(std::string name, Answers& answers, Json args = Json::object()) {
  return CommandCall{name, std::move(args), Responder(name, answers.sink())};
}

// Inline rows run their handler during dispatch, so an answer given synchronously is already
// recorded when dispatch returns.
CommandRow inline_row(std::string name, CommandHandler handler) {
  return CommandRow{std::move(name), CommandRuns::Inline, std::move(handler)};
}

TEST(CommandRegistry, AnswersWithTheHandlersResult) {
  CommandRegistry registry;
  registry.add(inline_row("echo", [](CommandCall c) { c.responder.resolve(c.args["value"]); }));
  Answers answers;
  registry.dispatch(call("echo", answers, {{"value", 7}}));
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_TRUE(answers.got[0].first);
  EXPECT_EQ(answers.got[0].second, 7);
}

// The first answer wins. A throw after reject("first") still yields "first", reject followed by
// resolve keeps the rejection, a bare throw becomes a failing answer carrying the exception's
// message, and a handler that returns silently gets a failure naming the command.
TEST(CommandRegistry, AnswersEveryFailingCallExactlyOnce) {
  struct Case {
    const char* name;
    CommandHandler handler;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"throws", [](CommandCall) { throw std::runtime_error("broken"); }, "broken"},
      {"throws_after_answer",
       [](CommandCall c) {
         c.responder.reject("first");
         throw std::runtime_error("second");
       },
       "first"},
      {"never_answers", [](CommandCall) {}, "Command never_answers ended without an answer"},
      {"answers_twice",
       [](CommandCall c) {
         c.responder.reject(Json{{"code", "x"}});
         c.responder.resolve(1);
       },
       Json{{"code", "x"}}},
  };
  for (const auto& c : cases) {
    // A fresh registry for each case, so only the row under test can be dispatched.
    CommandRegistry registry;
    registry.add(inline_row(c.name, c.handler));
    Answers answers;
    registry.dispatch(call(c.name, answers));
    ASSERT_EQ(answers.got.size(), 1u) << c.name;
    EXPECT_FALSE(answers.got[0].first) << c.name;
    EXPECT_EQ(answers.got[0].second, c.expected) << c.name;
  }
}

TEST(CommandRegistry, AnswersUnknownNamesAsNotFound) {
  CommandRegistry registry;
  registry.add(inline_row("get_config", [](CommandCall c) { c.responder.resolve(nullptr); }));
  // Matching is exact: different case, a trailing space, a prefix and the empty name all miss, and
  // the name is echoed verbatim, so "" gives "Command  not found".
  for (const std::string name : {"Get_config", "get_config ", "get_conf", ""}) {
    Answers answers;
    registry.dispatch(call(name, answers));
    ASSERT_EQ(answers.got.size(), 1u) << name;
    EXPECT_EQ(answers.got[0], std::make_pair(false, Json(fmt::format("Command {} not found", name))));
  }
}

TEST(CommandRegistry, WordsItsArgumentErrorsAsThePageExpects) {
  const std::pair<std::string, std::string_view> cases[] = {
      {invalid_args_text("port", "set_wifi_port", "invalid type: integer `-1`, expected u32"),
       "invalid args `port` for command `set_wifi_port`: invalid type: integer `-1`, expected u32"},
      {missing_key_text("alias", "rename_device"),
       "invalid args `alias` for command `rename_device`: command rename_device missing required key alias"},
      {command_not_found_text("get_config "), "Command get_config  not found"},
  };
  // The third case shows the name is never trimmed: "get_config " produces two spaces before
  // "not".
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

// dispatch only queues Task rows and returns without answering; answers appear when the queued
// work runs, and a throw inside that work becomes a failing answer with its message.
TEST(CommandRegistry, HandsTaskRowsToTheTaskRunnerAndReturnsAtOnce) {
  CommandRegistry registry;
  std::vector<std::move_only_function<void()>> queued;
  registry.set_task_runner([&queued](std::move_only_function<void()> work) { queued.push_back(std::move(work)); });
  registry.add(CommandRow{"task", CommandRuns::Task, [](CommandCall c) { c.responder.resolve("from task"); }});
  registry.add(CommandRow{"throwing_task", CommandRuns::Task, [](CommandCall) { throw std::runtime_error("broken"); }});
  Answers answers;
  registry.dispatch(call("task", answers));
  Answers thrown;
  registry.dispatch(call("throwing_task", thrown));
  EXPECT_TRUE(answers.got.empty());
  ASSERT_EQ(queued.size(), 2u);
  for (auto& work : queued) work();
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0], std::make_pair(true, Json("from task")));
  ASSERT_EQ(thrown.got.size(), 1u);
  EXPECT_EQ(thrown.got[0], std::make_pair(false, Json("broken")));
}

TEST(CommandRegistry, AnswersATaskThatNeverRunsOnce) {
  CommandRegistry registry;
  registry.add(CommandRow{"task", CommandRuns::Task, [](CommandCall c) { c.responder.resolve(1); }});
  Answers without_runner;
  registry.dispatch(call("task", without_runner));
  ASSERT_EQ(without_runner.got.size(), 1u);
  EXPECT_FALSE(without_runner.got[0].first);

  // A runner that drops the work (the runtime has stopped): the call still gets its one answer.
  registry.set_task_runner([](std::move_only_function<void()>) {});
  // The runner's parameter is destroyed as soon as it returns, so the work is gone unrun by the
  // end of dispatch, and the call gets the same "ended without an answer" text as a silent inline
  // handler.
  Answers dropped;
  registry.dispatch(call("task", dropped));
  ASSERT_EQ(dropped.got.size(), 1u);
  EXPECT_EQ(dropped.got[0], std::make_pair(false, Json("Command task ended without an answer")));
}

TEST(CommandRegistry, LetsAHandlerAnswerLaterFromAnotherThread) {
  CommandRegistry registry;
  std::vector<std::jthread> workers;
  registry.add(inline_row("later", [&workers](CommandCall c) {
    // The handler returns without answering while a copy of its responder lives on in the worker,
    // so the registry must not give its own answer on return.
    workers.emplace_back([responder = c.responder] { responder.resolve("done"); });
  }));
  Answers answers;
  registry.dispatch(call("later", answers));
  // Clearing the vector joins the jthreads, so the worker's answer is recorded before the checks
  // below.
  workers.clear();
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0], std::make_pair(true, Json("done")));
}

TEST(CommandRegistry, GivesOneAnswerWhenThreadsRace) {
  Answers answers;
  {
    // Eight threads resolve or reject through copies of one responder; leaving the block joins
    // them and destroys the last copy, so any extra answer, including one given on destruction,
    // would show in the count.
    const Responder responder("race", answers.sink());
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([responder, i] { i % 2 == 0 ? responder.resolve(i) : responder.reject(i); });
    }
  }
  EXPECT_EQ(answers.got.size(), 1u);
}

#ifndef NDEBUG
// Inline rows touch the window and the tray, which live on the main thread: a dispatch from anywhere
// else stops a debug build, naming the call.
TEST(CommandRegistryDeathTest, AbortsADispatchFromAnotherThread) {
  // The threadsafe style re-executes the test binary for the death test, which fits a statement
  // that starts a thread of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CommandRegistry registry;
        registry.add(inline_row("touch", [](CommandCall c) { c.responder.resolve(nullptr); }));
        Answers answers;
        std::thread([&] { registry.dispatch(call("touch", answers)); }).join();
      },
      "CommandRegistry::dispatch.*runs on the main thread only");
}
#endif

}  // namespace
}  // namespace vantrel::shell
