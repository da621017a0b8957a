/*
 * Exercises the file helpers: exclusive private creation, whole writes with syncs, renames with
 * and without replacement, and whole reads that refuse non-regular files and files over a size
 * limit. Failures come back as std::errc values, and the write, sync and rename calls give an
 * empty error on success, which the EXPECT_FALSE checks rely on.
 */
#include "platform/file_io.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::TempDir;

TEST(CreateNewPrivateFile, RefusesAnyExistingNameLinksIncluded) {
  TempDir temp;
  vantrel::testing::write_file_bytes(temp / "present", "keep");
  // The link points at a name that does not exist, so following it would create the target; the
  // later exists check shows it was not created.
  fs::create_symlink(temp / "target-of-link", temp / "planted");

  EXPECT_EQ(create_new_private_file(temp / "present").error(), std::errc::file_exists);
  EXPECT_EQ(create_new_private_file(temp / "planted").error(), std::errc::file_exists);
  EXPECT_FALSE(fs::exists(temp / "target-of-link"));
  EXPECT_EQ(read_whole_file(temp / "present").value(), "keep");
}

TEST(FileIo, WrittenBytesAreReadBackWhole) {
  TempDir temp;
  // 200,000 bytes ending in a distinct byte, so a short write or read shows as a wrong length or a
  // missing z.
  std::string big(200000, 'a');
  big[199999] = 'z';
  {
    auto file = create_new_private_file(temp / "data");
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(write_all(*file, big));
    EXPECT_FALSE(sync_file(*file));
    EXPECT_FALSE(file->close());
    EXPECT_FALSE(file->valid());
  }
  EXPECT_FALSE(rename_file(temp / "data", temp / "moved"));
  EXPECT_FALSE(sync_directory(temp.path()));
  EXPECT_FALSE(sync_file_at(temp / "moved"));
  EXPECT_EQ(read_whole_file(temp / "moved").value(), big);
  EXPECT_EQ(read_whole_file(temp / "data").error(), std::errc::no_such_file_or_directory);
}

TEST(FileIo, AMoveThatMustNotReplaceLeavesWhatHasTheNameAlone) {
  TempDir temp;
  vantrel::testing::write_file_bytes(temp / "kept", "user's");
  vantrel::testing::write_file_bytes(temp / "config.json", "new");
  // With the name taken, the move fails with file_exists and both files keep their contents. Once
  // the name is free, the same move succeeds and the source name is gone.
  EXPECT_EQ(rename_file_no_replace(temp / "kept", temp / "config.json"), std::errc::file_exists);
  EXPECT_EQ(read_whole_file(temp / "config.json").value(), "new");
  EXPECT_EQ(read_whole_file(temp / "kept").value(), "user's");

  fs::remove(temp / "config.json");
  EXPECT_FALSE(rename_file_no_replace(temp / "kept", temp / "config.json"));
  EXPECT_EQ(read_whole_file(temp / "config.json").value(), "user's");
  EXPECT_FALSE(fs::exists(temp / "kept"));
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir temp;
  fs::create_directory(temp / "dir");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", temp / "endless");
  vantrel::testing::write_file_bytes(temp / "target", "via link");
  fs::create_symlink(temp / "target", temp / "link");

  // A fifo and a link to an endless device both give invalid_argument without waiting, so neither
  // call blocks or reads without end. A link to a regular file is followed.
  const std::pair<const char*, std::errc> refused[] = {
      {"dir", std::errc::is_a_directory},
      {"fifo", std::errc::invalid_argument},
      {"endless", std::errc::invalid_argument},
  };
  for (const auto& [name, error] : refused) EXPECT_EQ(read_whole_file(temp / name).error(), error) << name;
  EXPECT_EQ(read_whole_file(temp / "link").value(), "via link");
}

TEST(ReadWholeFile, RefusesAFileAboveTheLimitUnread) {
  TempDir temp;
  vantrel::testing::write_file_bytes(temp / "file", "12345");
  // The limit is inclusive: a 5-byte file reads with a limit of 5 and is refused at 4, and with no
  // limit given it reads whole.
  EXPECT_EQ(read_whole_file(temp / "file", 5).value(), "12345");
  EXPECT_EQ(read_whole_file(temp / "file", 4).error(), std::errc::file_too_large);
  EXPECT_EQ(read_whole_file(temp / "file").value(), "12345");
}

}  // namespace
}  // namespace vantrel::platform
