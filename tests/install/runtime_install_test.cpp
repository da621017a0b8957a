/*
 * Tests install_scrcpy_zip and finish_install through RuntimeInstallRig, which stages archives,
 * builds the context, records progress events and owns the data directory. The helper snapshot
 * captures a whole tree, so a failure case can prove it changed nothing. The helper
 * make_old_runtime lays out a previous runtime to be replaced, and extract_percents pulls out the
 * extraction progress. Each test starts from a fresh rig. The cases cover the event sequence,
 * stopping adb with the program's environment, finding the root, zip archives, rejecting bad
 * archives, held files, refusing while sessions run, protecting custom directories, the
 * single-install lock, and channel memory after finishing.
 */
#include "install/runtime_install.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <fstream>
#include <functional>
#include <set>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/version_compat.hpp"
#include "support/fake_scrcpy.hpp"
#include "support/holding_process.hpp"
#include "support/log_capture.hpp"
#include "support/runtime_install_rig.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using nlohmann::ordered_json;
using testing::ArchiveItem;
using testing::LogCapture;
using testing::read_file_bytes;
using testing::RuntimeInstallRig;
using testing::sorted_names_in;

// The hint appended to the "scrcpy not found" and "missing adb" refusals. Tests compare these
// messages exactly by formatting it in.
constexpr const char* kHint = "可在「更多」页点「打开目录」，手动把 scrcpy 与 adb 放入约定目录后重新检测。";

// Every path below the directory with the bytes of its files, links not followed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Keys are paths relative to dir in generic form. A missing directory or a walk error ends
  // iteration and yields whatever was gathered, possibly an empty map.
  std::map<std::string, std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const auto relative = fs::relative(it->path(), dir).generic_string();
    // Regular files map to their bytes. Directories and symlinks, including a link to a file, map
    // to "<dir>", so a link's target is never read.
    found[relative] = it->is_regular_file() && !it->is_symlink() ? read_file_bytes(it->path()) : std::string("<dir>");
  }
  return found;
}

void make_old_runtime(const fs::path& dir) {
  fs::create_directories(dir);
  // Each file holds "old " plus its name, for example "old scrcpy", which the single-install test
  // checks.
  for (const char* name : {"scrcpy", "adb", "scrcpy-server"}) std::ofstream(dir / name) << "old " << name;
}

bool is_executable(const fs::path& file) {
  struct stat info {};
  // All three execute bits must be set, so a file executable only by its owner counts as not
  // executable.
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & 0111) == 0111;
}

std::vector<int> extract_percents(const RuntimeInstallRig& rig) {
  std::vector<int> percents;
  // Keeps only extract-phase events, in the order they were emitted.
  for (const auto& event : rig.events_of("extract")) percents.push_back(event["percent"].get<int>());
  return percents;
}

TEST(RuntimeInstallTest, AFirstInstallMovesTheArchivesFolderIntoPlaceAndItsProgramsRun) {
  RuntimeInstallRig rig;
  LogCapture log;
  auto archive = rig.staged_archive(testing::runnable_runtime_items("scrcpy-linux-x86_64-v5.0.1"));
  // Comparing against an empty expected prints the error text when the test fails.
  ASSERT_EQ(install_scrcpy_zip(rig.context, archive), (std::expected<void, std::string>{}));

  const fs::path dir = rig.default_dir();
  // The data directory holds only the runtime directory, so no staging or backup directory is left
  // behind.
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(dir.filename().string()));
  EXPECT_THAT(sorted_names_in(dir), ElementsAre("adb", "scrcpy", "scrcpy-server", "scrcpy.json"));
  EXPECT_TRUE(is_executable(dir / "scrcpy"));
  EXPECT_TRUE(is_executable(dir / "adb"));
  EXPECT_EQ(runtime::probe_scrcpy_version(dir, std::chrono::seconds(10)), "5.0.1");

  const auto events = rig.events();
  // Eight events: extract at 0, five extract events with done 1 to 5, then replace and done.
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[0].dump(), fmt::format(R"({{"phase":"extract","percent":0,"attempt":0,"attemptTotal":0,"asset":"{}",)"
                                          R"("done":null,"total":null,"version":null,"channelView":{{"kind":"official"}},)"
                                          R"("attemptChannelView":null,"replaceStoppingAdb":null}})",
                                          archive.target.asset));
  for (std::size_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(events[k]["done"], k);
    // A tar.gz does not list its entries up front.
    EXPECT_EQ(events[k]["total"], nullptr);
  }
  // With no total known, percents must still never decrease and never exceed 100.
  const auto percents = extract_percents(rig);
  EXPECT_TRUE(std::ranges::is_sorted(percents));
  EXPECT_LE(percents.back(), 100);
  EXPECT_EQ(events[6]["phase"], "replace");
  EXPECT_EQ(events[6]["percent"], 100);
  // False here because the directory had no adb to stop before this first install.
  EXPECT_EQ(events[6]["replaceStoppingAdb"], false);
  EXPECT_EQ(events[7].dump(), fmt::format(R"({{"phase":"done","percent":100,"attempt":0,"attemptTotal":0,"asset":"{}",)"
                                          R"("done":null,"total":null,"version":"5.0.1","channelView":{{"kind":"official"}},)"
                                          R"("attemptChannelView":null,"replaceStoppingAdb":null}})",
                                          archive.target.asset));
  // The warning that no adb was found to stop is logged, and the install carries on and relies on
  // the held-file check.
  EXPECT_THAT(log.text(), HasSubstr("[WARN] [env] 结束 adb 服务端失败：运行环境内未找到 adb，无法结束 adb 服务端（继续按占用检查判定）\n"));
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("[INFO] [env] 解压 {} 并替换运行环境目录 {}（v5.0.1，通道 GitHub 直连）\n",
                                                archive.target.asset, dir.string())));
}

TEST(RuntimeInstallTest, TheOldRuntimeIsReplacedAfterItsAdbWasAskedToStopOnTheProgramsEndpoint) {
  RuntimeInstallRig rig;
  const fs::path dir = rig.default_dir();
  make_old_runtime(dir);
  std::ofstream(dir / "left-by-old-version") << "old";
  const fs::path record = rig.base / "adb-runs.jsonl";
  fs::remove(dir / "adb");
  // Swaps the old adb for a fake that appends each run's argv and environment to record.
  testing::install_fake_program(dir, "adb", {{"record", record.string()}});
  // The port variable that the kill-server run below must receive.
  rig.context.adb.environment =
      platform::Environment(platform::Environment::Variables{{"ANDROID_ADB_SERVER_PORT", "15999"}});
  LogCapture log;

  ASSERT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("scrcpy-linux-x86_64-v5.0.1", "new")))
                  .has_value());

  const auto runs = testing::read_fake_runs(record);
  // Exactly one adb run happens, kill-server, and the recorded environment carries the program's
  // port.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"], (nlohmann::json{"kill-server"}));
  EXPECT_EQ(runs[0]["env"], (nlohmann::json{{"ANDROID_ADB_SERVER_PORT", "15999"}}));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [env] 已在替换前结束运行环境内的 adb 服务端\n"));
  // left-by-old-version is gone, so the old directory is swapped out whole rather than merged.
  EXPECT_EQ(snapshot(dir), (std::map<std::string, std::string>{{"adb", "new"}, {"scrcpy", "new"}, {"scrcpy-server", "server bytes"}}));
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(dir.filename().string()));
}

// The root search reaches files at the top, one folder down, or two folders down. A third level
// fails, as the ScrcpyTooDeep case below shows.
TEST(RuntimeInstallTest, TheRootIsTheExtractionDirectoryOrAFolderWithinTwoLevels) {
  const struct {
    const char* name;
    std::vector<ArchiveItem> items;
  } cases[] = {
      {"TopLevelFiles", {ArchiveItem::file("scrcpy", "s", 0755), ArchiveItem::file("adb", "a", 0755)}},
      {"OneFolder", {ArchiveItem::file("folder/scrcpy", "s", 0755), ArchiveItem::file("folder/adb", "a", 0755)}},
      {"TwoFolders", {ArchiveItem::file("a/b/scrcpy", "s", 0755), ArchiveItem::file("a/b/adb", "a", 0755)}},
  };
  for (const auto& c : cases) {
    RuntimeInstallRig rig;
    ASSERT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive(c.items)).has_value()) << c.name;
    // Only the root's contents land in the runtime directory, and the wrapping folders are
    // dropped.
    EXPECT_EQ(snapshot(rig.default_dir()), (std::map<std::string, std::string>{{"adb", "a"}, {"scrcpy", "s"}})) << c.name;
  }
}

TEST(RuntimeInstallTest, AZipReleaseInstallsToo) {
  RuntimeInstallRig rig;
  // Switches the rig's platform to one whose release asset is a zip.
  rig.use_zip_platform();
  ASSERT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("scrcpy-win64-v5.0.1", "z"))).has_value());
  EXPECT_EQ(read_file_bytes(rig.default_dir() / "scrcpy"), "z");
  // adb still ends up executable after a zip extraction.
  EXPECT_TRUE(is_executable(rig.default_dir() / "adb"));
}

TEST(RuntimeInstallTest, ZipExtractPercentagesCountTheListedEntries) {
  {
    RuntimeInstallRig rig;
    rig.use_zip_platform();
    ASSERT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive({ArchiveItem::file("scrcpy", "s"), ArchiveItem::file("adb", "a"),
                                                                    ArchiveItem::file("x", "x")}))
                    .has_value());
    // Percent is done times 100 over the listed total, divided as integers: 1 of 3 gives 33 and 2
    // of 3 gives 66.
    EXPECT_EQ(extract_percents(rig), (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(rig.events_of("extract").back()["total"], 3);
  }
  {
    RuntimeInstallRig rig;
    rig.use_zip_platform();
    ASSERT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root"))).has_value());
    // runtime_items("root") lists four entries here, giving steps of 25.
    EXPECT_EQ(extract_percents(rig), (std::vector<int>{0, 25, 50, 75, 100}));
  }
}

// The archives that must never change the runtime directory: each leaves it as it was, writes nothing
// outside the staging directory and leaves no staging directory behind.
TEST(RuntimeInstallTest, BadArchivesLeaveTheRuntimeDirectoryUntouched) {
  // Appends a case's extra entries to a valid runtime, so each case fails only because of what it
  // adds.
  const auto layout = [](std::vector<ArchiveItem> extra) {
    auto items = testing::runtime_items("root");
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
  };
  struct Case {
    const char* name;
    std::vector<ArchiveItem> items;
    std::string text;
    // When set, damages the staged archive file after it is written and before the install reads
    // it.
    std::function<void(const fs::path&)> damage{};
  };
  // The caps cases rely on the limits set in the loop below: 5000 bytes exceeds 4096, and four
  // extra entries push the count past 6. SymlinkThenFileThroughIt is refused at the link, before
  // anything is written through it.
  const std::vector<Case> cases = {
      {"Traversal", layout({ArchiveItem::file("../../escaped", "x")}), "压缩包内含非法路径：../../escaped"},
      {"TraversalIntoTheRuntime", layout({ArchiveItem::file("../../scrcpy-linux-x86_64-v5.0.1/scrcpy", "x")}),
       "压缩包内含非法路径：../../scrcpy-linux-x86_64-v5.0.1/scrcpy"},
      {"Absolute", layout({ArchiveItem::file("/tmp/escaped", "x")}), "压缩包内含非法路径：/tmp/escaped"},
      {"Symlink", layout({ArchiveItem::symlink("root/adb-link", "/usr/bin/adb")}),
       "压缩包内含不允许的条目类型（符号链接）：root/adb-link"},
      {"SymlinkThenFileThroughIt",
       {ArchiveItem::symlink("up", ".."), ArchiveItem::file("up/escaped", "x"), ArchiveItem::file("scrcpy", "s")},
       "压缩包内含不允许的条目类型（符号链接）：up"},
      {"Hardlink", layout({ArchiveItem::hardlink("root/passwd", "/etc/passwd")}), "压缩包内含不允许的条目类型（硬链接）：root/passwd"},
      {"Device", layout({ArchiveItem::special("root/null", ArchiveItem::Kind::CharDevice)}),
       "压缩包内含不允许的条目类型（设备文件）：root/null"},
      {"Fifo", layout({ArchiveItem::special("root/pipe", ArchiveItem::Kind::Fifo)}), "压缩包内含不允许的条目类型（命名管道）：root/pipe"},
      {"EntryAboveTheSizeCap", layout({ArchiveItem::file("root/huge", std::string(5000, 'h'))}),
       "压缩包解压后的大小超过上限（4096 字节），已放弃本次安装"},
      {"AboveTheEntryCap", layout({ArchiveItem::file("root/1", "1"), ArchiveItem::file("root/2", "2"), ArchiveItem::file("root/3", "3"),
                                   ArchiveItem::file("root/4", "4")}),
       "压缩包条目数超过上限（6 个），已放弃本次安装"},
      {"Truncated", testing::runtime_items("root", std::string(3000, 'p')), "压缩包无法解析（可能下载不完整）：",
       [](const fs::path& archive) { fs::resize_file(archive, fs::file_size(archive) - 100); }},
      {"Corrupt", testing::runtime_items("root", std::string(3000, 'p')), "压缩包无法解析（可能下载不完整）：",
       [](const fs::path& archive) {
         std::string bytes = read_file_bytes(archive);
         // XORs every byte from one third to one half of the archive with 0x33.
         for (std::size_t i = bytes.size() / 3; i < bytes.size() / 2; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x33);
         testing::write_file_bytes(archive, bytes);
       }},
      {"NoScrcpy", {ArchiveItem::file("root/adb", "a")}, fmt::format("解压结果中未找到 scrcpy，已放弃本次安装（原运行环境未改动）。{}", kHint)},
      {"ScrcpyTooDeep", {ArchiveItem::file("a/b/c/scrcpy", "s"), ArchiveItem::file("a/b/c/adb", "a")},
       fmt::format("解压结果中未找到 scrcpy，已放弃本次安装（原运行环境未改动）。{}", kHint)},
      {"NoAdb", {ArchiveItem::file("root/scrcpy", "s")},
       fmt::format("解压结果缺少必需文件（adb），已放弃本次安装（原运行环境未改动）。{}", kHint)},
  };
  for (const auto& c : cases) {
    RuntimeInstallRig rig;
    // Small limits, so the caps cases can exceed them with tiny archives.
    rig.context.extraction = ExtractionLimits{.max_total_bytes = 4096, .max_entries = 6};
    make_old_runtime(rig.default_dir());
    // A file outside the runtime directory. Snapshotting all of base proves nothing outside
    // changed and that staging was removed.
    std::ofstream(rig.base / "neighbour") << "kept";
    const auto before = snapshot(rig.base.path());
    auto archive = rig.staged_archive(c.items);
    if (c.damage) c.damage(archive.archive);

    const auto result = install_scrcpy_zip(rig.context, archive);
    ASSERT_FALSE(result.has_value()) << c.name;
    // StartsWith because parse failures append detail after the fixed text.
    EXPECT_THAT(result.error(), StartsWith(c.text)) << c.name;
    EXPECT_EQ(snapshot(rig.base.path()), before) << c.name;
    // No replace event shows that each failure happened before the directory was touched.
    EXPECT_TRUE(rig.events_of("replace").empty()) << c.name;
  }
}

TEST(RuntimeInstallTest, AnotherProcessHoldingARuntimeFileStopsTheInstallAfterTheAdbStop) {
  RuntimeInstallRig rig;
  const fs::path dir = rig.default_dir();
  make_old_runtime(dir);
  std::ofstream(dir / "session.log") << "log";
  // Another process keeps session.log open. No adb exists here, so the stop fails (logged) and the
  // held-file check then refuses.
  const auto holder = testing::HoldingProcess::holding_open(dir / "session.log");
  LogCapture log;
  const auto before = snapshot(rig.data);

  const auto result = install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root")));
  EXPECT_EQ(result, std::unexpected(std::string(
                        "运行环境目录内仍有进程在使用：session.log 被占用，无法替换。请关闭占用它的程序后重试。")));
  EXPECT_THAT(log.text(), HasSubstr("结束 adb 服务端失败"));
  // Old runtime intact, and no staging or backup left in data.
  EXPECT_EQ(snapshot(rig.data), before);
}

TEST(RuntimeInstallTest, ARunningProgramOfTheRuntimeStopsTheInstall) {
  RuntimeInstallRig rig;
  const fs::path dir = rig.default_dir();
  make_old_runtime(dir);
  // A process running the runtime's scrcpy counts as holding that file.
  const auto running = testing::HoldingProcess::running_from(dir / "scrcpy");
  const auto result = install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root")));
  EXPECT_EQ(result, std::unexpected(std::string(
                        "运行环境目录内仍有进程在使用：scrcpy 被占用，无法替换。请关闭占用它的程序后重试。")));
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(dir.filename().string()));
}

TEST(RuntimeInstallTest, AReadOnlyFileNobodyHoldsDoesNotStopTheInstall) {
  RuntimeInstallRig rig;
  const fs::path dir = rig.default_dir();
  make_old_runtime(dir);
  // A read-only permission on its own is not treated as the file being in use.
  fs::permissions(dir / "scrcpy-server", fs::perms::owner_read);
  EXPECT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root"))).has_value());
}

// Running sessions, or a session start under way (about to spawn scrcpy from the directory), are
// refused before anything is stopped.
TEST(RuntimeInstallTest, RunningSessionsAreRefusedBeforeAnythingIsStopped) {
  struct Case {
    const char* name;
    std::function<void(RuntimeInstallRig&)> arrange;
    const char* refusal;
  };
  // In AStartUnderWay, a hold that comes back empty is refused as one running session.
  const Case cases[] = {
      {"TwoDevicesMirrored", [](RuntimeInstallRig& rig) { rig.running_devices = 2; },
       "仍有 2 台设备的会话在运行，请先断开连接再重新下载。"},
      {"AStartUnderWay",
       [](RuntimeInstallRig& rig) { rig.context.hold_session_starts = [] { return std::shared_ptr<void>(); }; },
       "仍有 1 台设备的会话在运行，请先断开连接再重新下载。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeInstallRig rig;
    const fs::path dir = rig.default_dir();
    make_old_runtime(dir);
    const fs::path record = rig.base / "adb-runs.jsonl";
    fs::remove(dir / "adb");
    testing::install_fake_program(dir, "adb", {{"record", record.string()}});
    c.arrange(rig);
    const auto result = install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root")));
    EXPECT_EQ(result, std::unexpected(std::string(c.refusal)));
    // The fake adb never ran, so the refusal comes before any stop attempt. The empty event list
    // below shows it also came before any progress.
    EXPECT_TRUE(testing::read_fake_runs(record).empty());
    EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(dir.filename().string()));
    EXPECT_TRUE(rig.events().empty());
  }
}

// No session start begins until the directory has been replaced.
TEST(RuntimeInstallTest, SessionStartsAreKeptOutWhileTheDirectoryIsReplaced) {
  RuntimeInstallRig rig;
  make_old_runtime(rig.default_dir());
  // Counts holds taken. The custom deleter decrements the count when the install releases its
  // hold, and the pointer aliases the counter while the capture keeps it alive.
  auto holds = std::make_shared<std::atomic<int>>(0);
  rig.context.hold_session_starts = [holds] {
    ++*holds;
    return std::shared_ptr<void>(static_cast<void*>(holds.get()), [holds](void*) { --*holds; });
  };
  std::vector<int> held_at_stage;
  rig.on_event = [&](const nlohmann::ordered_json& progress) {
    if (progress["phase"] == "replace" || progress["phase"] == "done") held_at_stage.push_back(holds->load());
  };
  ASSERT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root"))).has_value());
  // One hold is in effect at both the replace and done events, so starts stay blocked through the
  // replacement.
  EXPECT_EQ(held_at_stage, (std::vector<int>{1, 1}));
  // The hold is released by the time install_scrcpy_zip returns.
  EXPECT_EQ(holds->load(), 0);
}

TEST(RuntimeInstallTest, AnUnsupportedPlatformOrArchiveFormatIsRefusedBeforeTheAdbServerIsStopped) {
  struct Case {
    const char* name;
    std::expected<runtime::PlatformAssetKind, std::string> platform;
    const char* refusal;
  };
  const Case cases[] = {
      {"UnknownPlatform", std::unexpected(std::string("当前平台暂不受支持：plan9/mips")), "当前平台暂不受支持：plan9/mips"},
      {"UnknownArchiveFormat", runtime::PlatformAssetKind{"linux-x86_64", "rar"}, "不支持的压缩格式：rar"},
  };
  for (const auto& c : cases) {
    RuntimeInstallRig rig;
    const fs::path dir = rig.default_dir();
    make_old_runtime(dir);
    const fs::path record = rig.base / "adb-runs.jsonl";
    fs::remove(dir / "adb");
    testing::install_fake_program(dir, "adb", {{"record", record.string()}});
    rig.context.platform = c.platform;
    const auto archive = rig.staged_archive(testing::runtime_items("root"));
    const auto before = snapshot(dir);

    const auto result = install_scrcpy_zip(rig.context, archive);
    EXPECT_EQ(result, std::unexpected(std::string(c.refusal))) << c.name;
    EXPECT_TRUE(testing::read_fake_runs(record).empty()) << c.name;
    EXPECT_EQ(snapshot(dir), before) << c.name;
    EXPECT_TRUE(rig.events().empty()) << c.name;
    // The staging directory is removed even when the install is refused this early.
    EXPECT_FALSE(fs::exists(archive.staging_dir)) << c.name;
  }
}

TEST(RuntimeInstallTest, ACustomDirectoryIsReplacedOnlyWhenNothingOfTheUsersWouldBeLost) {
  struct Case {
    const char* name;
    std::vector<const char*> present;  // files already in the directory; nullptr entries make none
    const char* refusal;               // with the directory for "{}"; empty when the install goes through
  };
  const std::vector<Case> cases = {
      {"Missing", {}, ""},
      {"Empty", {nullptr}, ""},
      {"TheSameRuntime", {"scrcpy", "adb", "scrcpy-server"}, ""},
      {"OnlyOtherFiles", {"photo.jpg"}, "目录 {} 内已有其它文件，为避免误删，本次未开始安装。请改选一个空目录，或先备份该目录。"},
      {"ScrcpyBesideTheUsersFiles", {"scrcpy", "adb", "notes.txt"},
       "目录 {} 内的 notes.txt 不属于新的运行环境，为避免误删，本次未替换该目录。请移走该项，或先备份该目录后改选一个空目录。"},
  };
  for (const auto& c : cases) {
    RuntimeInstallRig rig;
    const fs::path dir = rig.base / "my runtime";
    rig.set_custom_dir(dir);
    // The directory is created only when present lists something. "Missing" therefore leaves none,
    // and a nullptr entry leaves an empty one.
    for (const char* name : c.present) {
      fs::create_directories(dir);
      if (name != nullptr) std::ofstream(dir / name) << "mine";
    }
    const auto before = snapshot(rig.base.path());
    const auto result = install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root", "new")));
    // An empty refusal marks a case that must succeed.
    if (*c.refusal == '\0') {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_EQ(read_file_bytes(dir / "scrcpy"), "new") << c.name;
      // Nothing besides data and the custom directory remains in base, so no backup or staging is
      // left beside it.
      EXPECT_THAT(sorted_names_in(rig.base.path()), ElementsAre("data", "my runtime")) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      // fmt::runtime because the format string is only known at run time.
      EXPECT_EQ(result.error(), fmt::format(fmt::runtime(c.refusal), dir.string())) << c.name;
      EXPECT_EQ(snapshot(rig.base.path()), before) << c.name;
    }
  }
}

// Unlike a custom directory, the default one is replaced even though it holds an unrelated file.
TEST(RuntimeInstallTest, TheDefaultDirectoryIsReplacedWhateverItHolds) {
  RuntimeInstallRig rig;
  const fs::path dir = rig.default_dir();
  fs::create_directories(dir);
  std::ofstream(dir / "unrelated.txt") << "x";
  ASSERT_TRUE(install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root"))).has_value());
  EXPECT_THAT(sorted_names_in(dir), ElementsAre("adb", "scrcpy", "scrcpy-server"));
}

TEST(RuntimeInstallTest, OnlyOneInstallWorksOnTheRuntimeDirectoryAtATime) {
  RuntimeInstallRig rig;
  make_old_runtime(rig.default_dir());
  // Holds the rig's replacing lock on this thread. The install must give up rather than wait, or
  // this test would hang.
  std::lock_guard other_install(rig.replacing);
  const auto result = install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root")));
  EXPECT_EQ(result, std::unexpected(std::string("另一次运行环境安装正在进行，本次未安装，请稍后重试。")));
  EXPECT_EQ(read_file_bytes(rig.default_dir() / "scrcpy"), "old scrcpy");
  EXPECT_THAT(sorted_names_in(rig.data), ElementsAre(rig.default_dir().filename().string()));
}

TEST(FinishInstallTest, ASuccessfulInstallAnswersDoneAndForgetsFailedChannels) {
  RuntimeInstallRig rig;
  rig.memory.put(
      download::ChannelMemory{{download::ChannelView::official()}, {download::ChannelView::proxy("https://m")}});
  // The second argument is the reason the archive is unverified, which shows up in
  // unverifiedReasonMessage.
  auto archive = rig.staged_archive(testing::runtime_items("root"), "无法获取官方校验值（x）");
  archive.target.fallback_note = "note";
  archive.channel = download::ChannelView::proxy("https://m");
  archive.channel_url = "https://m/" + archive.target.url;
  const auto outcome = finish_install(rig.context, archive);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(ordered_json(*outcome).dump(),
            fmt::format(R"({{"status":"done","version":"5.0.1","asset":"{}","channelUrl":"https://m/{}","verified":false,)"
                        R"("channelView":{{"kind":"proxy","url":"https://m"}},)"
                        R"("unverifiedReasonMessage":{{"code":"install.unverified","detail":"无法获取官方校验值（x）"}},)"
                        R"("noteMessage":{{"code":"install.fallbackToBestFit","params":{{"version":"5.0.1"}}}}}})",
                        archive.target.asset, archive.target.url));
  // A successful finish resets the channel memory to empty.
  EXPECT_EQ(rig.memory.copy(), download::ChannelMemory{});
}

TEST(FinishInstallTest, AFailedInstallKeepsTheChannelMemory) {
  RuntimeInstallRig rig;
  const download::ChannelMemory memory{{download::ChannelView::official()}, {}};
  rig.memory.put(memory);
  // An archive without scrcpy fails the install, and the memory must come back unchanged.
  const auto outcome = finish_install(rig.context, rig.staged_archive({ArchiveItem::file("nothing", "")}));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(rig.memory.copy(), memory);
}

}  // namespace
}  // namespace vantrel::install
