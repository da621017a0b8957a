#include "config/config_update.hpp"

#include <gtest/gtest.h>

#include "config/device_list.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::config {
namespace {

using vantrel::testing::TempDir;

Device wifi(std::string id, std::string ip, std::uint16_t port) {
  return Device{std::move(id), "tablet", "wifi", "", std::move(ip), port, std::nullopt};
}

class ConfigUpdateTest : public ::testing::Test {
 protected:
  ConfigUpdateTest() {
    AppConfig initial = default_config();
    initial.devices = {wifi("dev-1", "192.168.1.9", 5555)};
    initial.deviceList.revision = 7;
    shared_.put(initial);
  }

  ConfigFileAccess file_at(std::filesystem::path path) {
    return {[path] { return std::expected<std::filesystem::path, std::string>(path); }, &known_};
  }

  TempDir dir_;
  KnownConfigFile known_;
  state::Guarded<AppConfig> shared_;
};

TEST_F(ConfigUpdateTest, WritesTheChangedCopyAndRaisesTheRevisionOnlyForDeviceListChanges) {
  const auto path = dir_ / "config.json";
  auto ported = update_config_file(shared_, file_at(path), [](AppConfig& copy) -> std::expected<void, UserError> {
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
  auto same = update_config_file(shared_, file_at(path), [](AppConfig&) -> std::expected<void, UserError> {
    return {};
  });
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->deviceList.revision, 8u);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ConfigUpdateTest, ARefusalOrAFailedWriteLeavesTheSharedConfigurationAlone) {
  const AppConfig before = shared_.copy();
  auto refused = update_config_file(shared_, file_at(dir_ / "config.json"),
                                    [](AppConfig& copy) -> std::expected<void, UserError> {
                                      copy.devices.clear();
                                      return std::unexpected(make_user_error("device.notFound"));
                                    });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), make_user_error("device.notFound"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "config.json"));

  // A directory that cannot exist: its parent is a file.
  testing::write_file_bytes(dir_ / "blocker", "x");
  auto unwritable = update_config_file(shared_, file_at(dir_ / "blocker" / "config.json"),
                                       [](AppConfig& copy) -> std::expected<void, UserError> {
                                         copy.devices[0].port = 1;
                                         return {};
                                       });
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error().code, "config.saveFailed");
  EXPECT_TRUE(unwritable.error().detail.has_value());

  ConfigFileAccess nowhere{[] { return std::expected<std::filesystem::path, std::string>(std::unexpected("unknown path")); },
                           nullptr};
  bool changed = false;
  auto unresolved = update_config_file(shared_, nowhere, [&](AppConfig&) -> std::expected<void, UserError> {
    changed = true;
    return {};
  });
  ASSERT_FALSE(unresolved.has_value());
  EXPECT_EQ(unresolved.error(), config_save_failed("unknown path"));
  EXPECT_FALSE(changed);
  EXPECT_EQ(shared_.copy(), before);
}

}  // namespace
}  // namespace vantrel::config
