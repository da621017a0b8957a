#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "shell/app_context.hpp"

namespace vantrel::app {

// Why the application context could not be had; `reason` is one line.
struct ContextFailure {
  enum class Kind { ThreadNotStarted, BuildFailed };
  Kind kind = Kind::BuildFailed;
  std::string reason;
};

// Runs `build` on a thread of its own with a stack of `stack_size` bytes and waits for it. Whatever it
// throws becomes a BuildFailed with the exception's text; a thread that cannot be started, a
// ThreadNotStarted with the system's text.
std::expected<shell::AppContext, ContextFailure> build_context_on_thread(std::size_t stack_size,
                                                                         std::function<shell::AppContext()> build);

}  // namespace vantrel::app
