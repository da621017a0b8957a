/*
 * Runs run_app_listing against a fake scrcpy placed in a temporary runtime directory. The fake
 * appends each run's argv, working directory, stdin and pid to runs.jsonl. The listing should
 * capture both outputs through files in a per-user directory under temp_root. That directory is
 * named after the effective uid, created with mode 0700 and left empty afterwards. On a time-out
 * or a stop the run must end the whole process group. A symlinked or shared directory, or a
 * missing program, must be refused before scrcpy starts.
 */
#include "session/app_list_run.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/adb_tool.hpp"
#include "support/child_remains.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::session {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Clock = std::chrono::steady_clock;

class AppListRunTest : public ::testing::Test {
 protected:
  // Both directories exist before each test. settings_.temp_root points at the fixture's own tmp,
  // so no test writes to the system temp directory.
  AppListRunTest() {
    std::filesystem::create_directories(runtime_dir());
    std::filesystem::create_directories(temp_root());
    settings_.temp_root = temp_root();
  }

  std::filesystem::path runtime_dir() const { return dir_ / "runtime"; }
  std::filesystem::path temp_root() const { return dir_ / "tmp"; }
  std::filesystem::path record() const { return dir_ / "runs.jsonl"; }
  // The directory name the run is expected to create: "vantrel-" followed by the effective uid.
  std::filesystem::path private_dir() const { return temp_root() / fmt::format("vantrel-{}", ::geteuid()); }

  void install_scrcpy(const nlohmann::json& behaviour) {
    // Passes the fake its behaviour and the file it records its runs to, as JSON.
    testing::install_fake_program(runtime_dir(), "scrcpy", {{"record", record().string()}, {"default", behaviour}});
  }

  // Whatever the outcome, no output file of a listing stays behind.
  void expect_no_output_files() const {
    // A directory that was never created counts as nothing left behind.
    if (!std::filesystem::exists(private_dir())) return;
    for (const auto& entry : std::filesystem::directory_iterator(private_dir())) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  testing::TempDir dir_;
  AppListRunSettings settings_;
};

TEST_F(AppListRunTest, RunsTheListingInTheRuntimeAndCollectsBothOutputs) {
  install_scrcpy({{"stdout", {"List of apps:", " * Settings                       com.android.settings"}},
                  {"stderr", {"INFO: scrcpy 3.1"}}});
  // The address is passed after -s, ahead of --list-apps. stdin is null. The combined text is
  // stdout, a blank line, then stderr.
  const auto output = run_app_listing(runtime_dir(), "192.168.1.5:5555", settings_);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->combined,
            "List of apps:\n * Settings                       com.android.settings\n\nINFO: scrcpy 3.1\n");
  EXPECT_TRUE(output->clean_exit);

  const auto runs = testing::read_fake_runs(record());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"], (nlohmann::json{"-s", "192.168.1.5:5555", "--list-apps"}));
  EXPECT_EQ(runs[0]["cwd"], runtime_dir().string());
  EXPECT_EQ(runs[0]["stdin"], "null");

  struct stat info {};
  // lstat rather than stat, so a symlink standing in for the directory is reported as a link and
  // fails the S_ISDIR check.
  ASSERT_EQ(::lstat(private_dir().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  expect_no_output_files();
}

// A non-zero exit still returns output, with clean_exit false, so app_list_result makes the
// decision. The combined text starts with "\n" because stdout was empty.
TEST_F(AppListRunTest, AFailedExitIsStillACompletedRun) {
  install_scrcpy({{"stderr", {"ERROR: Could not find any ADB device"}}, {"exitCode", 1}});
  const auto output = run_app_listing(runtime_dir(), "R58M", settings_);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->combined, "\nERROR: Could not find any ADB device\n");
  EXPECT_FALSE(output->clean_exit);
  expect_no_output_files();
}

TEST_F(AppListRunTest, ATimedOutListingLosesItsWholeProcessGroupAndItsFiles) {
  // The fake ignores SIGTERM and starts a helper that keeps its outputs open for 60 s. Ending on
  // time therefore needs the whole group killed, not a wait for end of file.
  install_scrcpy({{"stdout", {"List of apps:"}}, {"stayMs", -1}, {"onTerm", "trap"}, {"grandchildStayMs", 60000}});
  // The limit is also all the time the fake gets to start its helper and record both before it is
  // killed: the time the suite gives a program to start on a loaded machine, not less.
  settings_.limit = 10s;
  const auto began = Clock::now();
  const auto output = run_app_listing(runtime_dir(), "R58M", settings_);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error(), "读取应用列表超时（超过 10 秒）");
  // Only catches a run that waited for the helper's open outputs (60 s); far above any scheduling delay.
  EXPECT_LT(Clock::now() - began, 30s);

  const auto runs = testing::read_fake_runs(record());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(testing::child_remains(runs[0]["pid"].get<pid_t>()));
  EXPECT_TRUE(testing::recorded_grandchild_ends(runs[0])) << "the helper outlived the time-out";
  expect_no_output_files();
}

TEST_F(AppListRunTest, AStopRequestEndsTheListingAtOnce) {
  // The fake would run forever and trap SIGTERM, so only the stop token can end this run.
  install_scrcpy({{"stayMs", -1}, {"onTerm", "trap"}});
  std::stop_source stop;
  settings_.stop = stop.get_token();
  // Stopped once the listing's scrcpy runs.
  std::jthread stopper([&] {
    (void)testing::wait_for_fake_runs(record(), 1);
    stop.request_stop();
  });
  const auto began = Clock::now();
  const auto output = run_app_listing(runtime_dir(), "R58M", settings_);
  ASSERT_FALSE(output);
  // A stopped listing reports runtime::kAdbWaitStopped.
  EXPECT_EQ(output.error(), runtime::kAdbWaitStopped);
  // Only catches a listing that ran on to its limit (60 s) despite the stop.
  EXPECT_LT(Clock::now() - began, 30s);
  expect_no_output_files();
}

// With no fake installed, the error names scrcpy as missing, and the per-user directory is not
// even created.
TEST_F(AppListRunTest, AMissingProgramStartsNothingAndCreatesNoFile) {
  const auto output = run_app_listing(runtime_dir(), "R58M", settings_);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error(), "运行环境内未找到 scrcpy");
  EXPECT_FALSE(std::filesystem::exists(private_dir()));
}

TEST_F(AppListRunTest, RefusesAFileDirectoryThatIsNotThisUsersAlone) {
  install_scrcpy({{"stdout", {"List of apps:"}}});
  // Someone planted the directory's name as a link to a place of their choosing.
  std::filesystem::create_directories(dir_ / "elsewhere");
  // The per-user name now links to another directory. The run must fail with the file-creation
  // error, write nothing there and never start scrcpy.
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", private_dir());
  auto output = run_app_listing(runtime_dir(), "R58M", settings_);
  ASSERT_FALSE(output);
  EXPECT_THAT(output.error(), StartsWith("创建应用列表临时文件失败："));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "elsewhere"));
  EXPECT_TRUE(testing::read_fake_runs(record()).empty());

  // A directory others may write into is refused as well.
  std::filesystem::remove(private_dir());
  std::filesystem::create_directory(private_dir());
  // A real directory with group or other write bits added is refused as well.
  std::filesystem::permissions(private_dir(), std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  output = run_app_listing(runtime_dir(), "R58M", settings_);
  ASSERT_FALSE(output);
  EXPECT_THAT(output.error(), HasSubstr("不是当前用户独占的目录"));
  EXPECT_TRUE(testing::read_fake_runs(record()).empty());
}

TEST(AppListFileStem, IsTheProcessIdAndTheNanosecondsSince1970) {
  // The stem is "vantrel-apps-", the pid, "-" and the nanoseconds, with no padding, so 0 is
  // written as "0".
  EXPECT_EQ(app_list_file_stem(4242, 1700000000123456789ull), "vantrel-apps-4242-1700000000123456789");
  EXPECT_EQ(app_list_file_stem(1, 0), "vantrel-apps-1-0");
}

}  // namespace
}  // namespace vantrel::session
