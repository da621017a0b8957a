// The whole self-update of an AppImage user, with real processes: check and download against the
// loopback release server, then the apply replaces the AppImage file and starts the new one, which
// waits for the old program to end before it goes on.

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "self_update/app_update_apply.hpp"
#include "self_update/app_update_leftovers.hpp"
#include "support/app_update_rig.hpp"
#include "support/eventually.hpp"
#include "support/file_contents.hpp"

namespace vantrel::self_update {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace fs = std::filesystem;

constexpr const char* kAppImage = "Vantrel_2.8.0_linux_amd64.AppImage";

// Reaps a process this test started, waiting up to the limit.
bool reap(int pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Whether the process holds a pidfd on `target`, as the relaunched program does while it waits for its
// predecessor.
bool holds_pidfd_on(int holder, int target) {
  const std::string wanted = "Pid:\t" + std::to_string(target);
  std::error_code error;
  for (fs::directory_iterator it(fs::path("/proc") / std::to_string(holder) / "fdinfo", error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    std::ifstream info(it->path());
    for (std::string line; std::getline(info, line);) {
      if (line == wanted) return true;
    }
  }
  return false;
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(AppUpdateRelaunchTest, TheNewAppImageReplacesTheOldAndStartsOnceTheOldProgramHasEnded) {
  testing::AppUpdateRig rig;
  const fs::path apps = rig.dir / "apps";
  const fs::path appimage = apps / "Vantrel.AppImage";
  const fs::path report = rig.dir / "relaunched.json";
  fs::create_directories(apps);
  testing::write_file_bytes(appimage, "#!/bin/sh\nexit 3\n");
  fs::permissions(appimage, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const std::string new_appimage =
      fmt::format("#!/bin/sh\nexec '{}' '{}' \"$@\"\n", VANTREL_RELAUNCH_PROBE, report.string());

  // The old program: a real process that runs until the test ends it.
  platform::SpawnOptions sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"60"};
  sleeper.stdout_to = platform::OutputTarget::null_device();
  sleeper.stderr_to = platform::OutputTarget::null_device();
  auto old_program = platform::Child::spawn(sleeper);
  ASSERT_TRUE(old_program.has_value()) << old_program.error();
  rig.host.process_id = static_cast<std::uint32_t>(old_program->pid());
  rig.host.appimage = appimage.string();

  rig.publish("2.8.0", kAppImage, new_appimage);
  ASSERT_EQ(rig.check()->state, "updateAvailable");
  ASSERT_EQ(rig.start()->status, "ready");

  std::vector<std::string> calls;
  int relaunched = -1;
  ApplyHooks hooks;
  hooks.save_config = [&]() -> std::expected<void, std::string> {
    calls.push_back("save");
    return {};
  };
  hooks.stop_sessions = [&] { calls.push_back("stop"); };
  hooks.request_exit = [&](int code) { calls.push_back(fmt::format("exit {}", code)); };
  const auto start_for_real = hooks.start_program;
  hooks.start_program = [&](const fs::path& program, std::vector<std::string> args) {
    auto started = start_for_real(program, std::move(args));
    if (started) relaunched = *started;
    return started;
  };
  ASSERT_TRUE(apply_app_update(rig.downloaded_update, rig.host, hooks).has_value());
  ASSERT_GT(relaunched, 0);
  EXPECT_THAT(calls, ElementsAre("save", "stop", "exit 0"));
  EXPECT_EQ(testing::read_file_bytes(appimage), new_appimage);
  EXPECT_EQ(fs::status(appimage).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);

  // The new program takes hold of the old one by its id once it has started; ended before that, the old
  // one's id could by then name another process. While the old program runs, the new one only waits.
  ASSERT_TRUE(testing::eventually([&] { return holds_pidfd_on(relaunched, old_program->pid()); }))
      << "the new program never waited for the old one";
  EXPECT_FALSE(wait_for_file(report, 500ms));
  ASSERT_TRUE(old_program->request_stop().has_value());
  ASSERT_TRUE(old_program->wait_for(5s).has_value());

  ASSERT_TRUE(wait_for_file(report, 10s));
  ASSERT_TRUE(reap(relaunched, 10s));
  const auto seen = nlohmann::json::parse(testing::read_file_bytes(report));
  EXPECT_EQ(seen["args"], nlohmann::json::array({"--relaunch-after", std::to_string(rig.host.process_id)}));
  EXPECT_EQ(seen["predecessorRunning"], false);
  EXPECT_EQ(seen["exitCode"], 0);

  // The new instance's start-up then clears the backup of the old file.
  const std::vector<fs::path> dirs{apps};
  remove_app_update_leftovers(dirs);
  EXPECT_THAT(testing::sorted_names_in(apps), ElementsAre("Vantrel.AppImage"));
}

}  // namespace
}  // namespace vantrel::self_update
