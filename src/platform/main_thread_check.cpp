#include "platform/main_thread_check.hpp"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace vantrel::platform {

// Linux gives the first thread of a process the process's own id, so no thread needs recording first.
bool is_main_thread() { return ::gettid() == ::getpid(); }

namespace detail {

void abort_off_main_thread(const std::source_location& where) {
  std::fprintf(stderr, "fatal: %s (%s:%u) runs on the main thread only\n", where.function_name(), where.file_name(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace detail

}  // namespace vantrel::platform
