#include "config/exit_save.hpp"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"

namespace vantrel::config {

namespace {

// One write without every device whose delete the exit took over; each removed device is logged as its
// command would have logged it.
void save_without_devices(ConfigWriter& writer, const std::vector<std::string>& ids) {
  std::vector<Device> removed;
  const auto saved = writer.update_config_file([&](AppConfig& copy) -> ChangeOutcome {
    removed.clear();
    for (const auto& id : ids) {
      if (auto device = remove_device(copy, id)) removed.push_back(std::move(*device));
    }
    return {};
  });
  if (!saved) return;
  for (const auto& device : removed) log_device_change("删除", device);
}

}  // namespace

void save_config_at_exit(platform::Runtime& runtime, ConfigWriter& writer, PendingDeletes& deletes,
                         std::chrono::milliseconds time_limit) {
  if (!runtime.drain_serial(time_limit)) {
    log_warn("app", fmt::format("退出时等待排队的配置修改超过 {} 毫秒，未完成的修改不再保存", time_limit.count()));
  }
  // The user asked for these before quitting; the exit's save is their last chance to land.
  if (const auto ids = deletes.take_unclaimed(); !ids.empty()) {
    save_without_devices(writer, ids);
    return;
  }
  // The file the start could not read stays until the user changes a setting (a save queued above
  // keeps it aside itself): this save would replace it with the factory configuration and a window size.
  if (writer.holds_unreadable_file()) return;
  // A failed save is logged by the writer and does not hold up the exit.
  (void)writer.save_config_file();
}

}  // namespace vantrel::config
