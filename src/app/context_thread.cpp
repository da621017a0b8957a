/*
 * Builds the application context on a dedicated pthread whose stack size the caller chooses, and
 * blocks until it ends. The thread writes its result or a caught exception into a Work record on
 * the caller's stack. The join is what makes that record safe to read afterwards.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <exception>
#include <optional>
#include <utility>

#include "platform/file_io.hpp"
#include "platform/printable_text.hpp"

namespace vantrel::app {

namespace {

// Shared by the caller and the thread. outcome stays empty until run_work assigns it.
struct Work {
  std::function<shell::AppContext()> build;
  std::optional<std::expected<shell::AppContext, ContextFailure>> outcome;
};

ContextFailure build_failed(std::string_view reason) {
  return ContextFailure{ContextFailure::Kind::BuildFailed, platform::printable_text(reason)};
}

// Catches everything, because an exception leaving a thread's start routine would end the process.
void* run_work(void* data) {
  auto& work = *static_cast<Work*>(data);
  try {
    work.outcome = work.build();
  } catch (const std::exception& error) {
    work.outcome = std::unexpected(build_failed(error.what()));
  } catch (...) {
    work.outcome = std::unexpected(build_failed("unknown error"));
  }
  return nullptr;
}

ContextFailure thread_not_started(int error_number) {
  return ContextFailure{ContextFailure::Kind::ThreadNotStarted, platform::error_text(error_number)};
}

}  // namespace

std::expected<shell::AppContext, ContextFailure> build_context_on_thread(std::size_t stack_size,
                                                                         std::function<shell::AppContext()> build) {
  Work work{std::move(build), std::nullopt};
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) {
    return std::unexpected(thread_not_started(failed));
  }
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, run_work, &work);
  // The attributes are released whether or not the thread started; they are not needed after
  // pthread_create.
  pthread_attr_destroy(&attributes);
  if (failed != 0) return std::unexpected(thread_not_started(failed));
  pthread_join(thread, nullptr);
  // Every path through run_work assigns outcome, so it is set once the join returns.
  return std::move(*work.outcome);
}

}  // namespace vantrel::app
