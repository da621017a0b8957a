#pragma once

#include <chrono>

#include "config/config_writer.hpp"
#include "platform/async_runtime.hpp"

namespace vantrel::app {

// The exit's save of the configuration. The edits the page sent before the exit wait on the ordered
// queue (behind a slow delete, say), and stopping the pools would drop them: they run first, for at most
// time_limit (logged when it is hit), then the shared configuration is written to its file. A failed
// write is logged by the writer.
void save_config_at_exit(platform::Runtime& runtime, config::ConfigWriter& writer,
                         std::chrono::milliseconds time_limit);

}  // namespace vantrel::app
