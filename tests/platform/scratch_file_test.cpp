/*
 * Tests two filesystem helpers. ScratchFile::create makes a new owner-only file that it refuses to
 * open over an existing name or a symlink, reads it back from the start, and removes the file when
 * its object ends, even after a move. private_temp_dir creates or reuses a per-user directory
 * named after the effective uid, and refuses it when another user owns it, when others have
 * access, or when it is not a directory.
 */
#include "platform/scratch_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/private_temp_dir.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::platform {
namespace {

TEST(ScratchFile, IsCreatedOnlyWhereNoNameExistsAndGoesWithItsObject) {
  testing::TempDir dir;
  const auto path = dir / "scratch.out";
  {
    auto file = ScratchFile::create(path);
    ASSERT_TRUE(file);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    // Only the permission bits are compared, so the type bits in st_mode do not matter; 0600 means
    // read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::write(file->fd().get(), "hello world", 11), 11);
    // Read from the start whatever the offset, and no more than asked.
    EXPECT_EQ(file->read_prefix(5), "hello");
    EXPECT_EQ(file->read_prefix(100), "hello world");

    EXPECT_FALSE(ScratchFile::create(path)) << "an existing name was opened again";
    // After the move, only the object that was moved into removes the file, at the end of the
    // scope; the moved-from object must leave it in place.
    ScratchFile moved = std::move(*file);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // A planted link is never followed, dangling or not.
  std::filesystem::create_symlink(dir / "target", path);
  // Creation is refused without following the link, so no file appears at the link's target.
  EXPECT_FALSE(ScratchFile::create(path));
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));
}

TEST(PrivateTempDir, IsThisUsersAloneOrRefused) {
  testing::TempDir root;
  const auto expected = root / fmt::format("vantrel-{}", ::geteuid());
  auto dir = private_temp_dir(root.path(), ::geteuid());
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, expected);
  EXPECT_EQ(std::filesystem::status(expected).permissions(), std::filesystem::perms::owner_all);
  EXPECT_TRUE(private_temp_dir(root.path(), ::geteuid())) << "an existing private directory is reused";

  // Another user's directory under that name.
  EXPECT_FALSE(private_temp_dir(root.path(), ::geteuid() + 1));

  // Adding a single read bit for others is enough to make the existing directory unacceptable.
  std::filesystem::permissions(expected, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  EXPECT_FALSE(private_temp_dir(root.path(), ::geteuid()));

  std::filesystem::remove(expected);
  // A regular file under the expected name is refused rather than replaced.
  std::ofstream(expected) << "x";
  EXPECT_FALSE(private_temp_dir(root.path(), ::geteuid()));
}

}  // namespace
}  // namespace vantrel::platform
