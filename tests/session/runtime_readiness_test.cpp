/*
 * Tests how the scrcpy runtime directory is chosen from the configured scrcpyDir and the data
 * directory, and the status, readiness and version checks built on that choice. An unset, blank,
 * relative or non-directory setting falls back to a default directory under XDG_DATA_HOME. An
 * absolute path is trimmed and used even if it does not exist yet. Without a data directory every
 * command fails with "unknown path".
 */
#include "session/runtime_readiness.hpp"

#include <fstream>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {


// Creates the parent directories and writes one byte, so the file exists for the presence checks.
void touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Wraps a default configuration with only scrcpyDir changed, in the guarded form the commands
// take.
state::Guarded<config::AppConfig> config_with(std::optional<std::string> scrcpy_dir) {
  config::AppConfig config = config::default_config();
  config.scrcpyDir = std::move(scrcpy_dir);
  return state::Guarded<config::AppConfig>(std::move(config));
}

// The application's configuration and data directory, as the commands see them.
class RuntimeReadinessTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  // The location comes from an environment holding only XDG_DATA_HOME, so the default runtime
  // directory lands in the temporary directory.
  platform::AppLocation location_ =
      platform::app_location_from(platform::Environment({{"XDG_DATA_HOME", dir_.path().string()}}));
  // An empty environment gives a location without a data directory.
  platform::AppLocation nowhere_ = platform::app_location_from(platform::Environment());
  // This is the dirHint pattern with the OS and the version filled in.
  std::filesystem::path default_dir_ = dir_ / "Vantrel2" / "scrcpy-linux-x86_64-v5.0.1";
};

TEST_F(RuntimeReadinessTest, EnvStatusDescribesTheEffectiveDirectory) {
  touch(default_dir_ / "adb");
  std::filesystem::create_directories(dir_ / "custom");
  touch(dir_ / "custom" / "scrcpy");
  touch(dir_ / "custom" / "adb");
  touch(dir_ / "a-file");
  struct Case {
    std::optional<std::string> configured;
    std::filesystem::path dir;
    std::vector<std::string> missing;
    bool is_custom;
  };
  // The default directory holds only adb, so it misses scrcpy. The not-yet directory does not
  // exist, so it misses both, scrcpy listed first. The custom directory has both. isCustom is true
  // only when the configured path is the one used.
  const Case cases[] = {
      {std::nullopt, default_dir_, {"scrcpy"}, false},
      {"  ", default_dir_, {"scrcpy"}, false},
      {"relative/dir", default_dir_, {"scrcpy"}, false},
      {(dir_ / "a-file").string(), default_dir_, {"scrcpy"}, false},
      {fmt::format(" {} ", (dir_ / "not-yet").string()), dir_ / "not-yet", {"scrcpy", "adb"}, true},
      {(dir_ / "custom").string(), dir_ / "custom", {}, true},
  };
  for (const auto& c : cases) {
    auto config = config_with(c.configured);
    auto status = get_env_status(location_, config);
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(status->dir, c.dir.string());
    EXPECT_EQ(status->dirHint, "$XDG_DATA_HOME/Vantrel2/scrcpy-{OS}-v{Version}");
    EXPECT_EQ(status->missing, c.missing);
    EXPECT_EQ(status->ready, c.missing.empty());
    EXPECT_EQ(status->isCustom, c.is_custom);
  }
}

TEST_F(RuntimeReadinessTest, WithoutADataDirectoryCommandsFailWithItsText) {
  auto config = config_with(std::nullopt);
  EXPECT_EQ(runtime::current_scrcpy_dir(nowhere_, config).error(), "unknown path");
  EXPECT_EQ(get_env_status(nowhere_, config).error(), "unknown path");
  auto ready = check_runtime_ready(nowhere_, config);
  ASSERT_FALSE(ready.has_value());
  EXPECT_EQ(ready.error().code, "session.environmentNotReady");
  EXPECT_EQ(ready.error().detail, "unknown path");
  EXPECT_EQ(get_compat_status(nowhere_, config).error(), "unknown path");
  // A usable custom directory still needs the data directory, as resolving does.
  auto custom = config_with("/opt/scrcpy");
  // A usable custom directory still needs the data directory, as resolving does.
  EXPECT_EQ(runtime::current_scrcpy_dir(nowhere_, custom).error(), "unknown path");
}

TEST_F(RuntimeReadinessTest, RuntimeIsReadyOnlyWithBothFiles) {
  auto config = config_with(std::nullopt);
  auto not_ready = check_runtime_ready(location_, config);
  ASSERT_FALSE(not_ready.has_value());
  EXPECT_EQ(not_ready.error().code, "session.environmentNotReady");
  // Missing files are joined with "、" into the detail, and the error carries no params.
  EXPECT_EQ(not_ready.error().detail, "scrcpy、adb");
  EXPECT_FALSE(not_ready.error().params.has_value());

  touch(default_dir_ / "scrcpy");
  EXPECT_EQ(check_runtime_ready(location_, config).error().detail, "adb");
  touch(default_dir_ / "adb");
  // Once both files exist, the ready check returns the directory itself.
  EXPECT_EQ(check_runtime_ready(location_, config).value(), default_dir_);
}

TEST_F(RuntimeReadinessTest, CompatStatusProbesTheConfiguredRuntime) {
  auto custom = dir_ / "custom";
  // The fake scrcpy answers --version on stderr, so the probe must read that stream.
  testing::install_fake_program(custom, "scrcpy",
                                {{"record", (dir_ / "runs.jsonl").string()},
                                 {"modes", {{"--version", {{"stderr", {"scrcpy 5.1"}}}}}}});
  std::filesystem::create_directories(default_dir_);
  touch(default_dir_ / "adb");

  struct Case {
    std::optional<std::string> configured;
    runtime::CompatStatus status;
  };
  // The default directory reports 5.0.1 as found and equal even though it holds no scrcpy here.
  // The custom one is probed and is newer than expected, and a directory that does not exist gives
  // unknown.
  const Case cases[] = {
      {std::nullopt, {"5.0.1", "5.0.1", "ok", "equal"}},
      {custom.string(), {"5.0.1", "5.1", "mismatch", "newer"}},
      {(dir_ / "elsewhere").string(), {"5.0.1", "unknown", "mismatch", "unknown"}},
  };
  for (const auto& c : cases) {
    auto config = config_with(c.configured);
    auto status = get_compat_status(location_, config);
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(*status, c.status) << c.configured.value_or("<none>");
  }
}

}  // namespace
}  // namespace vantrel::session
