#pragma once

#include <chrono>

#include "config/config_writer.hpp"
#include "config/pending_deletes.hpp"
#include "platform/async_runtime.hpp"

namespace vantrel::config {

// The exit's save of the configuration. The edits the page sent before the exit wait on the ordered
// queue, and stopping the pools would drop them: they run first, for at most time_limit (logged when it
// is hit). A device delete whose edit has not been made by then (its session stop still running, or its
// edit not yet reached) is made here. Then the shared configuration is written to its file. A failed
// write is logged by the writer.
void save_config_at_exit(platform::Runtime& runtime, ConfigWriter& writer, PendingDeletes& deletes,
                         std::chrono::milliseconds time_limit);

}  // namespace vantrel::config
