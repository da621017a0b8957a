/*
 * Tests clean-up of update leftovers. app_update_leftover_dirs derives the folders to search from
 * the data dir, the executable path and an optional AppImage path. remove_app_update_leftovers
 * then deletes the matching files in them and logs each deletion.
 */
#include "self_update/app_update_leftovers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/file_contents.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::self_update {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;
using PathOrError = std::expected<fs::path, std::string>;

TEST(AppUpdateLeftoversTest, EachDirectoryIsSearchedOnceInOrder) {
  const PathOrError data = fs::path("/home/u/.local/share/Vantrel2");
  // The order is data dir, AppImage folder, executable folder. When the executable sits in the
  // data dir, that folder is listed once. Failed lookups and a bare AppImage name add no folder.
  EXPECT_THAT(app_update_leftover_dirs(data, fs::path("/opt/vantrel/vantrel"), std::string("/home/u/Apps/V.AppImage")),
              ElementsAre("/home/u/.local/share/Vantrel2", "/home/u/Apps", "/opt/vantrel"));
  EXPECT_THAT(app_update_leftover_dirs(data, fs::path("/home/u/.local/share/Vantrel2/vantrel"), std::nullopt),
              ElementsAre("/home/u/.local/share/Vantrel2"));
  EXPECT_THAT(app_update_leftover_dirs(std::unexpected(std::string("unknown path")),
                                       std::unexpected(std::string("no such file")), std::string("V.AppImage")),
              ::testing::IsEmpty());
}

TEST(AppUpdateLeftoversTest, OnlyTheUpdatesOwnFilesAreDeletedAndEachIsLogged) {
  testing::TempDir dir;
  // Only names starting with the full ".vl2-app-update-" prefix are removed. A shortened prefix,
  // the prefix in mid-name, a .deb file and config.json all stay.
  for (const char* name : {".vl2-app-update-backup-2.6.0", ".vl2-app-update-2.8.0-7-9.download", ".vl2-app-update-probe-7",
                           "Vantrel_2.8.0_linux_amd64.deb", ".vl2-app-updat", "notes.vl2-app-update-x", "config.json"}) {
    testing::write_file_bytes(dir / name, "x");
  }
  fs::create_directory(dir / ".vl2-app-update-folder");
  // A directory with the prefix is kept, while a symlink with the prefix is removed without
  // touching its target config.json.
  fs::create_symlink(dir / "config.json", dir / ".vl2-app-update-link");
  testing::LogCapture log;
  // A folder that does not exist is passed along and must not stop the clean-up.
  const std::vector<fs::path> dirs{dir.path(), dir / "missing"};
  remove_app_update_leftovers(dirs);
  EXPECT_THAT(testing::sorted_names_in(dir.path()),
              ElementsAre(".vl2-app-updat", ".vl2-app-update-folder", "Vantrel_2.8.0_linux_amd64.deb", "config.json",
                          "notes.vl2-app-update-x"));
  EXPECT_THAT(log.text(), HasSubstr("[INFO] [app-update] 已清理残留文件 " + (dir / ".vl2-app-update-backup-2.6.0").string() + "\n"));
  // The kept folder produces no log line.
  EXPECT_THAT(log.text(), Not(HasSubstr("folder")));
  EXPECT_EQ(testing::read_file_bytes(dir / "config.json"), "x");
}

}  // namespace
}  // namespace vantrel::self_update
