#include "platform/app_paths.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::platform {
namespace {

TEST(AppDataDir, PrefersAnAbsoluteXdgDataHomeThenTheHomeDirectory) {
  struct Case {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::optional<std::string> expected;  // nothing: the lookup fails
  };
  const std::vector<Case> cases = {
      {"/data/share", "/home/ann", "/data/share/Vantrel2"},
      {"/data/share/", "/home/ann", "/data/share/Vantrel2"},
      {"/data/share", std::nullopt, "/data/share/Vantrel2"},
      {"", "/home/ann", "/home/ann/.local/share/Vantrel2"},
      {"relative/share", "/home/ann", "/home/ann/.local/share/Vantrel2"},
      {std::nullopt, "/home/ann", "/home/ann/.local/share/Vantrel2"},
      {std::nullopt, "/home/ann/", "/home/ann/.local/share/Vantrel2"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
      {"relative/share", "relative/home", std::nullopt},
      {std::nullopt, "~", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto dir = app_data_dir_from(c.xdg_data_home, c.home);
    const std::string label = "XDG_DATA_HOME=" + c.xdg_data_home.value_or("(unset)") +
                              " HOME=" + c.home.value_or("(unset)");
    if (c.expected) {
      ASSERT_TRUE(dir.has_value()) << label;
      EXPECT_EQ(dir->string(), *c.expected) << label;
    } else {
      ASSERT_FALSE(dir.has_value()) << label;
      EXPECT_EQ(dir.error(), "unknown path") << label;
    }
  }
}

TEST(AppDataDir, ReadsTheProcessEnvironment) {
  testing::TempDir temp;
  const auto dir = [&] {
    testing::ScopedEnv xdg("XDG_DATA_HOME", temp.path().c_str());
    return app_data_dir();
  }();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, temp / "Vantrel2");
  EXPECT_FALSE(std::filesystem::exists(*dir));
}

}  // namespace
}  // namespace vantrel::platform
