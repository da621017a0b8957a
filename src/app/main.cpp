#include "config/logger.hpp"
#include "platform/app_paths.hpp"

int main() {
  using namespace vantrel;
  if (auto dir = platform::app_data_dir()) {
    config::init_logger(config::log_dir_path(*dir), 7);
    config::run_log_retention();
    config::log_info("app", "应用启动 v" VANTREL_VERSION);
  }
  return 0;
}
