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
  (void)writer.save_config_file();
}

}  // namespace vantrel::app
