/*
 * Checks the helpers that build scrcpy command lines and child environments, then runs a fake
 * scrcpy through platform::run_captured to confirm that the spawn options carry them.
 * scrcpy_session_args puts the serial after -s, then the extra options, then any window-position
 * flags. scrcpy_child_path and scrcpy_child_env derive PATH and ADB from the runtime directory.
 * scrcpy_spawn_options runs the program from that directory, which is also the working directory.
 */
#include "runtime/scrcpy_tool.hpp"

#include <gtest/gtest.h>

#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::runtime {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

TEST(ScrcpyToolTest, BuildsCommandLinesInTheirOrder) {
  EXPECT_EQ(scrcpy_session_args("R58M", {"--no-audio", "--max-size=1024"}, std::nullopt),
            Args({"-s", "R58M", "--no-audio", "--max-size=1024"}));
  // Negative coordinates pass through unchanged, as in --window-x=-1920.
  EXPECT_EQ(scrcpy_session_args("10.0.0.2:5555", {}, WindowPosition{-1920, 40}),
            Args({"-s", "10.0.0.2:5555", "--window-x=-1920", "--window-y=40"}));
  EXPECT_EQ(scrcpy_list_apps_args("R58M"), Args({"-s", "R58M", "--list-apps"}));
  EXPECT_EQ(scrcpy_version_args(), Args({"--version"}));
}

TEST(ScrcpyToolTest, PutsTheRuntimeDirectoryFirstOnPath) {
  struct Case {
    std::string dir;
    std::optional<std::string> inherited;
    std::optional<std::string> path;
  };
  // An unset inherited PATH gives just the directory, but an empty one still gets the separator,
  // giving "/rt:". A directory containing ':' would be split by the PATH separator, so no PATH is
  // produced for it.
  const Case cases[] = {
      {"/rt", "/usr/bin:/bin", "/rt:/usr/bin:/bin"},
      {"/rt", std::nullopt, "/rt"},
      {"/rt", "", "/rt:"},
      {"/odd:dir", "/usr/bin", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scrcpy_child_path(c.dir, c.inherited), c.path) << c.dir;

  // With no usable PATH, the environment holds only ADB, pointing at adb inside the runtime
  // directory.
  auto env = scrcpy_child_env("/odd:dir", "/usr/bin");
  ASSERT_EQ(env.size(), 1u);
  EXPECT_EQ(env[0].name, "ADB");
  EXPECT_EQ(env[0].value, "/odd:dir/adb");
}

TEST(ScrcpyToolTest, StartsTheRuntimeScrcpyInItsDirectoryWithAdbAndPath) {
  testing::TempDir dir;
  // The space in the name checks that the directory reaches the child whole, as both argv0's
  // parent and cwd.
  auto runtime = dir / "runtime dir";
  testing::install_fake_program(runtime, "scrcpy",
                                {{"record", (dir / "runs.jsonl").string()}, {"default", {{"stdout", {"mirroring"}}}}});
  auto run = platform::run_captured(scrcpy_spawn_options(runtime, scrcpy_list_apps_args("R58M"), "/usr/bin:/bin"),
                                    std::chrono::seconds(20));
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "mirroring\n");
  auto runs = testing::read_fake_runs(dir / "runs.jsonl");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv0"], (runtime / "scrcpy").string());
  EXPECT_EQ(runs[0]["argv"], json({"-s", "R58M", "--list-apps"}));
  EXPECT_EQ(runs[0]["cwd"], runtime.string());
  EXPECT_EQ(runs[0]["env"]["ADB"], (runtime / "adb").string());
  EXPECT_EQ(runs[0]["env"]["PATH"], runtime.string() + ":/usr/bin:/bin");
}

}  // namespace
}  // namespace vantrel::runtime
