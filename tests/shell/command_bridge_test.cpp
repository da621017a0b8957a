#include "shell/command_bridge.hpp"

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
  std::mutex mutex;
  std::vector<std::pair<bool, Json>> got;

  AnswerSink sink() {
    return [this](bool ok, Json value) {
      std::lock_guard lock(mutex);
      got.emplace_back(ok, std::move(value));
    };
  }
};

CommandCall call(std::string name, Answers& answers, Json args = Json::object()) {
  return CommandCall{name, std::move(args), Responder(name, answers.sink())};
}

TEST(CommandRegistry, AnswersWithTheHandlersResult) {
  CommandRegistry registry;
  registry.add("echo", [](CommandCall c) { c.responder.resolve(c.args["value"]); });
  Answers answers;
  registry.dispatch(call("echo", answers, {{"value", 7}}));
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_TRUE(answers.got[0].first);
  EXPECT_EQ(answers.got[0].second, 7);
}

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
    CommandRegistry registry;
    registry.add(c.name, c.handler);
    Answers answers;
    registry.dispatch(call(c.name, answers));
    ASSERT_EQ(answers.got.size(), 1u) << c.name;
    EXPECT_FALSE(answers.got[0].first) << c.name;
    EXPECT_EQ(answers.got[0].second, c.expected) << c.name;
  }
}

TEST(CommandRegistry, AnswersUnknownNamesAsNotFound) {
  CommandRegistry registry;
  registry.add("get_config", [](CommandCall c) { c.responder.resolve(nullptr); });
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
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

TEST(CommandRegistry, HandsNamesWithoutAHandlerToTheDispatcher) {
  CommandRegistry registry;
  registry.set_dispatcher([](CommandCall& c) {
    if (c.name != "known") return false;
    c.responder.resolve("from dispatcher");
    return true;
  });
  Answers known;
  registry.dispatch(call("known", known));
  Answers unknown;
  registry.dispatch(call("unknown", unknown));
  ASSERT_EQ(known.got.size(), 1u);
  EXPECT_EQ(known.got[0].second, "from dispatcher");
  ASSERT_EQ(unknown.got.size(), 1u);
  EXPECT_EQ(unknown.got[0].second, "Command unknown not found");
}

TEST(CommandRegistry, LetsAHandlerAnswerLaterFromAnotherThread) {
  CommandRegistry registry;
  std::vector<std::jthread> workers;
  registry.add("later", [&workers](CommandCall c) {
    workers.emplace_back([responder = c.responder] { responder.resolve("done"); });
  });
  Answers answers;
  registry.dispatch(call("later", answers));
  workers.clear();
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0], std::make_pair(true, Json("done")));
}

TEST(CommandRegistry, GivesOneAnswerWhenThreadsRace) {
  Answers answers;
  {
    const Responder responder("race", answers.sink());
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([responder, i] { i % 2 == 0 ? responder.resolve(i) : responder.reject(i); });
    }
  }
  EXPECT_EQ(answers.got.size(), 1u);
}

}  // namespace
}  // namespace vantrel::shell
