#include "app/exit_save.hpp"

#include <fmt/format.h>

#include "config/logger.hpp"

namespace vantrel::app {

void save_config_at_exit(platform::Runtime& runtime, config::ConfigWriter& writer,
                         std::chrono::milliseconds time_limit) {
  if (!runtime.drain_serial(time_limit)) {
    config::log_warn("app", fmt::format("退出时等待排队的配置修改超过 {} 毫秒，未完成的修改不再保存",
                                        time_limit.count()));
  }
  // The file the start could not read stays until the user changes a setting (a save queued above
  // keeps it aside itself): this save would replace it with the factory configuration and a window size.
  if (writer.holds_unreadable_file()) return;
  // A failed save is logged by the writer and does not hold up the exit.
  (void)writer.save_config_file();
}

}  // namespace vantrel::app
