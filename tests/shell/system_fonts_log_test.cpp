// The font list's log lines. The logger is one per process, so this file holds a single test.
#include <expected>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/logger.hpp"
#include "shell/system_fonts.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

TEST(FontLog, ScansAreLoggedAndCachedAnswersAreNot) {
  testing::TempDir dir;
  config::init_logger(dir / "logs", 7);

  SystemFontCache cache;
  std::expected<std::vector<SystemFont>, std::string> next =
      std::vector<SystemFont>{{"Consolas", {"Consolas"}, true}, {"Segoe UI", {"Segoe UI"}, false}};
  const FontScan scan = [&] { return next; };

  ASSERT_TRUE(list_system_fonts(cache, false, scan));
  ASSERT_TRUE(list_system_fonts(cache, false, scan));  // from the cache
  next = std::unexpected(std::string("无法加载 fontconfig 配置"));
  ASSERT_FALSE(list_system_fonts(cache, true, scan));
  ASSERT_TRUE(list_system_fonts(cache, false, scan));  // the older list, no new line
  EXPECT_EQ(font_scan_join_failure("任务已取消"), "字体扫描任务失败：任务已取消");

  EXPECT_THAT(testing::logged_lines(dir / "logs"),
              ::testing::ElementsAre("[INFO] [fonts] 已读取 2 个界面可用字体族",
                                     "[ERROR] [fonts] 读取本机字体失败：无法加载 fontconfig 配置",
                                     "[ERROR] [fonts] 字体扫描任务失败：任务已取消"));
}

}  // namespace
}  // namespace vantrel::shell
