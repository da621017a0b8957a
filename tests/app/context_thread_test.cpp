/*
 * Tests `build_context_on_thread`, which runs a context builder on a new thread with a requested
 * stack size. It returns the built context, or a failure whose kind tells a throwing builder apart
 * from a thread that could not start. A builder's exception text comes back on one line, and
 * anything that is not a standard exception is reported as "unknown error".
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::app {
namespace {

// 8 << 20 = 8,388,608 bytes, an 8 MiB stack.
constexpr std::size_t kStack = std::size_t{8} << 20;

// Builds a context that differs only in its package name, so a test can tell which context came
// back.
shell::AppContext named(const char* name) {
  shell::AppContext context;
  context.identity.package_name = name;
  return context;
}

TEST(ContextThread, BuildsOnAThreadOfItsOwnWithTheGivenStack) {
  const auto caller = std::this_thread::get_id();
  std::thread::id builder;
  std::size_t stack = 0;
  const auto context = build_context_on_thread(kStack, [&] {
    builder = std::this_thread::get_id();
    pthread_attr_t attributes;
    // `pthread_getattr_np` reads the attributes of the running thread. If it fails, `stack` stays
    // 0 and the size check below fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack);
      pthread_attr_destroy(&attributes);
    }
    return named("vantrel");
  });
  ASSERT_TRUE(context.has_value()) << context.error().reason;
  EXPECT_EQ(context->identity.package_name, "vantrel");
  EXPECT_NE(builder, caller);
  // Checked as at least the request, since the reported size can be rounded up.
  EXPECT_GE(stack, kStack);
}

TEST(ContextThread, AFailedBuildSaysWhyOnOneLine) {
  struct Case {
    const char* what;
    std::function<shell::AppContext()> build;
    std::string reason;
  };
  // The middle case shows the newline escaped as a backslash and n, keeping the reason on one
  // line.
  const std::vector<Case> cases = {
      {"a standard exception", []() -> shell::AppContext { throw std::runtime_error("icon rows damaged"); },
       "icon rows damaged"},
      {"a text of several lines", []() -> shell::AppContext { throw std::runtime_error("first\nsecond"); },
       "first\\nsecond"},
      {"anything else thrown", []() -> shell::AppContext { throw 42; }, "unknown error"},
  };
  for (const auto& c : cases) {
    const auto context = build_context_on_thread(kStack, c.build);
    ASSERT_FALSE(context.has_value()) << c.what;
    EXPECT_EQ(context.error().kind, ContextFailure::Kind::BuildFailed) << c.what;
    EXPECT_EQ(context.error().reason, c.reason) << c.what;
  }
}

// A stack larger than the address space cannot be mapped, so the thread never starts.
TEST(ContextThread, AThreadThatCannotStartSaysWhy) {
  bool built = false;
  // 1 << 62 bytes is 2^62; `built` staying false proves the builder never ran.
  const auto context = build_context_on_thread(std::size_t{1} << 62, [&] {
    built = true;
    return named("vantrel");
  });
  ASSERT_FALSE(context.has_value());
  EXPECT_EQ(context.error().kind, ContextFailure::Kind::ThreadNotStarted);
  EXPECT_FALSE(context.error().reason.empty());
  EXPECT_FALSE(built);
}

}  // namespace
}  // namespace vantrel::app
