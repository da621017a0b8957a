#include "config/config_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "config/device_list.hpp"
#include <fmt/format.h>

#include "platform/file_io.hpp"

#include "support/file_contents.hpp"
#include "support/file_size_limit.hpp"
#include "support/log_capture.hpp"
#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::config {
namespace {

using namespace std::chrono_literals;
using vantrel::testing::TempDir;

Device wifi(std::string id, std::string ip, std::uint16_t port) {
  return Device{std::move(id), "tablet", "wifi", "", std::move(ip), port, std::nullopt};
}

ConfigPathSource path_at(std::filesystem::path path) {
  return [path] { return std::expected<std::filesystem::path, std::string>(path); };
}

class ConfigWriterTest : public ::testing::Test {
 protected:
  ConfigWriterTest() {
    testing::process_log_dir();
    AppConfig initial = default_config();
    initial.devices = {wifi("dev-1", "192.168.1.9", 5555)};
    initial.deviceList.revision = 7;
    shared_.put(initial);
  }

  TempDir dir_;
  state::Guarded<AppConfig> shared_;
};

TEST_F(ConfigWriterTest, WritesTheChangedCopyAndRaisesTheRevisionOnlyForDeviceListChanges) {
  const auto path = dir_ / "config.json";
  ConfigWriter writer(shared_, path_at(path));
  auto ported = writer.update_config_file([](AppConfig& copy) -> ChangeOutcome {
    copy.devices[0].port = 41000;
    return {};
  });
  ASSERT_TRUE(ported.has_value());
  EXPECT_EQ(ported->deviceList.revision, 8u);
  EXPECT_EQ(shared_.copy(), *ported);
  auto written = read_config_file(path);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->devices, ported->devices);
  EXPECT_EQ(written->deviceList.revision, 8u);

  // The same content again: the file is written anew, the revision stays.
  std::filesystem::remove(path);
  auto same = writer.save_config_file();
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->deviceList.revision, 8u);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ConfigWriterTest, ARefusalOrAFailedWriteLeavesTheSharedConfigurationAlone) {
  const AppConfig before = shared_.copy();
  ConfigWriter writer(shared_, path_at(dir_ / "config.json"));
  auto refused = writer.update_config_file([](AppConfig& copy) -> ChangeOutcome {
    copy.devices.clear();
    return std::unexpected(make_user_error("device.notFound"));
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), make_user_error("device.notFound"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.json"));

  // A directory that cannot exist: its parent is a file.
  testing::write_file_bytes(dir_ / "blocker", "x");
  ConfigWriter blocked(shared_, path_at(dir_ / "blocker" / "config.json"));
  auto unwritable = blocked.update_config_file([](AppConfig& copy) -> ChangeOutcome {
    copy.devices[0].port = 1;
    return {};
  });
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error().code, "config.saveFailed");
  EXPECT_TRUE(unwritable.error().detail.has_value());

  ConfigWriter nowhere(shared_, [] { return std::expected<std::filesystem::path, std::string>(std::unexpected("unknown path")); });
  bool changed = false;
  auto unresolved = nowhere.update_config_file([&](AppConfig&) -> ChangeOutcome {
    changed = true;
    return {};
  });
  ASSERT_FALSE(unresolved.has_value());
  EXPECT_EQ(unresolved.error(), config_save_failed("unknown path"));
  EXPECT_FALSE(changed);
  EXPECT_EQ(shared_.copy(), before);
}

TEST_F(ConfigWriterTest, EveryFailureToSaveIsLoggedButARefusalIsNot) {
  testing::write_file_bytes(dir_ / "blocker", "x");
  ConfigWriter blocked(shared_, path_at(dir_ / "blocker" / "config.json"));
  ConfigWriter nowhere(shared_, [] { return std::expected<std::filesystem::path, std::string>(std::unexpected("unknown path")); });
  const testing::LogCapture log;
  const auto unwritable = blocked.save_config_file();
  ASSERT_FALSE(unwritable.has_value());
  ASSERT_FALSE(nowhere.save_config_file().has_value());
  ASSERT_FALSE(ConfigWriter(shared_, path_at(dir_ / "config.json"))
                   .update_config_file([](AppConfig&) -> ChangeOutcome {
                     return std::unexpected(make_user_error("device.notFound"));
                   })
                   .has_value());
  EXPECT_THAT(log.lines(), ::testing::ElementsAre("[ERROR] [config] 写入配置失败：" + *unwritable.error().detail,
                                                  "[ERROR] [config] 写入配置失败：unknown path"));
}

// The window-state recorder keeps the geometry in memory only; a write that was under way meanwhile
// must not put the older geometry back.
TEST_F(ConfigWriterTest, KeepsTheWindowGeometryRecordedWhileTheFileWasWritten) {
  ConfigWriter writer(shared_, path_at(dir_ / "config.json"));
  const WindowGeometry moved{10, 20, 1200, 800};
  auto saved = writer.update_config_file([&](AppConfig& copy) -> ChangeOutcome {
    shared_.with([&](AppConfig& current) { current.window = moved; });
    copy.ui.language = "en";
    return {};
  });
  ASSERT_TRUE(saved.has_value());
  const AppConfig now = shared_.copy();
  EXPECT_EQ(now.window, moved);
  EXPECT_EQ(now.ui.language, "en");
}

TEST_F(ConfigWriterTest, ReadersAreNotHeldUpByAWriteAndWritersTakeTurns) {
  ConfigWriter writer(shared_, path_at(dir_ / "config.json"));
  // A reader on another thread gets the configuration while a change is under way.
  auto read_during_change = writer.update_config_file([&](AppConfig&) -> ChangeOutcome {
    auto reader = std::async(std::launch::async, [&] { return shared_.copy().devices.size(); });
    if (reader.wait_for(20s) != std::future_status::ready) return std::unexpected(make_user_error("reader.blocked"));
    return {};
  });
  ASSERT_TRUE(read_during_change.has_value()) << read_during_change.error().code;

  // Each writer sees what the one before it wrote: no proxy is lost.
  constexpr int kEach = 20;
  auto add_proxies = [&](char tag) {
    for (int i = 0; i < kEach; ++i) {
      ASSERT_TRUE(writer
                      .update_config_file([&](AppConfig& copy) -> ChangeOutcome {
                        copy.channels.proxies.push_back(fmt::format("https://{}{}.example/", tag, i));
                        return {};
                      })
                      .has_value());
    }
  };
  const auto proxies_before = shared_.copy().channels.proxies.size();
  {
    std::jthread a(add_proxies, 'a');
    std::jthread b(add_proxies, 'b');
  }
  EXPECT_EQ(shared_.copy().channels.proxies.size(), proxies_before + 2 * kEach);
  EXPECT_EQ(read_config_file(dir_ / "config.json")->channels.proxies.size(), proxies_before + 2 * kEach);
}

// A start that could not read the file: the writer holds it until a write replaces it; a refused change
// replaces nothing. The first write keeps whatever file is in place by then beside the new one and
// reports that copy: still unreadable, or repaired by hand while the program ran (it holds the user's
// devices, not this run's). A file removed meanwhile leaves nothing to keep or report.
TEST_F(ConfigWriterTest, TheFileTheStartCouldNotReadIsKeptBesideByTheFirstWriteWhateverItHoldsByThen) {
  struct Case {
    const char* name;
    std::optional<std::string> at_first_write;
  };
  const std::string users_file = "{\"devices\": [],}";
  const std::string repaired = "{\"devices\": [{\"id\": \"dev-9\", \"alias\": \"kept\", \"kind\": \"usb\", "
                               "\"serial\": \"R9\"}]}";
  const Case cases[] = {
      {"still unreadable", users_file},
      {"repaired and readable", repaired},
      {"removed", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const auto path = dir / "config.json";
    testing::write_file_bytes(path, users_file);
    const auto loaded = load_config(path);
    ASSERT_FALSE(loaded.has_value());
    ConfigWriter writer(shared_, path_at(path));
    const ConfigReadFailure held{.path = path, .error = loaded.error(), .replaced = false, .kept_as = std::nullopt};
    writer.hold_unreadable_file(held);
    EXPECT_TRUE(writer.holds_unreadable_file());
    EXPECT_EQ(writer.read_failure(), held);

    ASSERT_FALSE(writer
                     .update_config_file([](AppConfig&) -> ChangeOutcome {
                       return std::unexpected(make_user_error("device.notFound"));
                     })
                     .has_value());
    EXPECT_TRUE(writer.holds_unreadable_file());
    EXPECT_EQ(testing::read_file_bytes(path), users_file);

    if (c.at_first_write) {
      testing::write_file_bytes(path, *c.at_first_write);
    } else {
      std::filesystem::remove(path);
    }
    ASSERT_TRUE(writer
                    .update_config_file([](AppConfig& copy) -> ChangeOutcome {
                      copy.ui.theme = "dark";
                      return {};
                    })
                    .has_value());
    EXPECT_FALSE(writer.holds_unreadable_file());
    EXPECT_EQ(read_config_file(path)->ui.theme, "dark");
    const auto failure = writer.read_failure();
    if (!c.at_first_write) {
      EXPECT_EQ(failure, std::nullopt);
      continue;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, loaded.error());
    EXPECT_TRUE(failure->replaced);
    ASSERT_TRUE(failure->kept_as.has_value());
    EXPECT_EQ(failure->kept_as->parent_path(), dir.path());
    EXPECT_TRUE(failure->kept_as->filename().string().starts_with("config.json.broken-")) << *failure->kept_as;
    EXPECT_EQ(testing::read_file_bytes(*failure->kept_as), *c.at_first_write);

    // Later writes keep nothing more and leave the copy named.
    ASSERT_TRUE(writer.save_config_file().has_value());
    EXPECT_EQ(writer.read_failure(), failure);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);
  }
}

// A first write that fails (a full disk) after the file was kept: the user's file is where the page can
// point to, in its place (a file moved aside goes back) or in the copy the failure now names, and the
// failure stays held. The next write makes no second copy and names the one there is. The writer runs as
// a user without root's rights, as a file of another's (after a run under sudo) changes how it is kept:
// the user's own file is linked, another's that can be read is copied, one that cannot is moved aside.
TEST_F(ConfigWriterTest, AFailedFirstWriteLeavesTheUsersFileWhereThePageSaysAndTheNextKeepsNoSecondCopy) {
  std::string why;
  const auto user = testing::other_user(&why);
  if (!user) GTEST_SKIP() << why;
  if (testing::read_file_bytes("/proc/sys/fs/protected_hardlinks") != "1\n") {
    GTEST_SKIP() << "hard links to another user's files are not protected here";
  }
  struct Case {
    const char* name;
    bool users_own;
    mode_t mode;
    // The copy is the user's file itself under another name (linked or moved), not new bytes.
    bool same_file;
  };
  const Case cases[] = {
      {"linked", true, 0600, true},
      {"copied", false, 0644, false},
      {"moved aside", false, 0600, true},
  };
  const std::string users_file = "{\"devices\": [],}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const auto dir = temp / "Vantrel2";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), user->uid, user->gid), 0);
    const auto path = dir / "config.json";
    testing::write_file_bytes(path, users_file);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.users_own) {
      ASSERT_EQ(::chown(path.c_str(), user->uid, user->gid), 0);
    }
    const auto inode = platform::regular_file_stamp(path).value().inode;

    ConfigWriter writer(shared_, path_at(path));
    writer.hold_unreadable_file({.path = path, .error = "trailing comma", .replaced = false, .kept_as = std::nullopt});
    const auto save_as_user = [&] {
      const testing::ActingAsUser acting(*user);
      EXPECT_TRUE(acting.acting());
      return writer.save_config_file();
    };
    // The user's bytes are in the copy the failure names, else in place, and no other copy is left.
    const auto expect_users_file_findable = [&](const char* after) {
      SCOPED_TRACE(after);
      const auto failure = writer.read_failure();
      ASSERT_TRUE(failure.has_value());
      std::vector<std::string> copies;
      for (const auto& name : testing::sorted_names_in(dir)) {
        if (name.starts_with("config.json.broken-")) copies.push_back(name);
      }
      if (failure->kept_as) {
        EXPECT_EQ(copies, std::vector<std::string>{failure->kept_as->filename().string()});
        EXPECT_EQ(testing::read_file_bytes(*failure->kept_as), users_file);
      } else {
        EXPECT_EQ(copies, std::vector<std::string>{});
        EXPECT_EQ(testing::read_file_bytes(path), users_file);
      }
    };

    std::expected<AppConfig, UserError> failed;
    {
      // Room for the user's small file, not for the new one.
      const testing::FileSizeLimit full(64);
      failed = save_as_user();
    }
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, "config.saveFailed");
    EXPECT_TRUE(writer.holds_unreadable_file());
    EXPECT_EQ(testing::read_file_bytes(path), users_file);
    expect_users_file_findable("the failed write");

    ASSERT_TRUE(save_as_user().has_value());
    EXPECT_FALSE(writer.holds_unreadable_file());
    EXPECT_TRUE(read_config_file(path).has_value());
    const auto failure = writer.read_failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->replaced);
    ASSERT_TRUE(failure->kept_as.has_value());
    EXPECT_EQ(platform::regular_file_stamp(*failure->kept_as).value().inode == inode, c.same_file);
    expect_users_file_findable("the next write");
  }
}

// A start that read the file has nothing to report and holds nothing back.
TEST_F(ConfigWriterTest, AStartThatReadTheFileReportsNoFailure) {
  ConfigWriter writer(shared_, path_at(dir_ / "config.json"));
  EXPECT_FALSE(writer.holds_unreadable_file());
  EXPECT_EQ(writer.read_failure(), std::nullopt);
  ASSERT_TRUE(writer.save_config_file().has_value());
  EXPECT_EQ(writer.read_failure(), std::nullopt);
}

}  // namespace
}  // namespace vantrel::config
