/*
 * Tests write_file_atomically, which writes a file through a temporary name beside the target and
 * gives back the new file's stamp or an error message. It also tests temp_file_name, which forms
 * that temporary name, and remove_json_temp_leftovers, which deletes stray temporaries of named
 * files. Every write shares the one TempNameCounter. Failures come from a FileSizeLimit held for a
 * scope, a directory where the target should be, a file where a directory is needed, and an empty
 * file name. After each failure, the directory listing must show no temporary file.
 */
#include "config/atomic_json_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/file_contents.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::read_file_bytes;
using vantrel::testing::sorted_names_in;
using vantrel::testing::TempDir;
using vantrel::testing::write_file_bytes;

// Each test counts its temporary names itself, as each kind of file does.
TempNameCounter counter_{0};

// The name is the target, then '.', the pid, '-', the nanoseconds, '-', the counter and ".tmp".
TEST(TempFileName, JoinsTargetPidNanosecondsAndCounter) {
  EXPECT_EQ(temp_file_name("config.json", 4242, 1700000000123456789ull, 0), "config.json.4242-1700000000123456789-0.tmp");
  // Two writes in the same nanosecond differ by their counter.
  EXPECT_NE(temp_file_name("config.json", 1, 5, 0), temp_file_name("config.json", 1, 5, 1));
}

// The second write replaces an existing file. The result must be the only entry in its directory
// and be readable and writable by its owner only (mode 0600).
TEST(WriteFileAtomically, CreatesMissingDirectoriesAndLeavesOnlyThePrivateTarget) {
  TempDir temp;
  const fs::path target = temp / "a" / "b" / "tovu-local.json";
  ASSERT_TRUE(write_file_atomically(target, "{\"port\":1}", counter_).has_value());
  const auto stamp = write_file_atomically(target, "{\"port\":2}", counter_);
  ASSERT_TRUE(stamp.has_value()) << stamp.error();
  EXPECT_EQ(read_file_bytes(target), "{\"port\":2}");
  // The stamp given back is that of the file now in place.
  EXPECT_EQ(platform::regular_file_stamp(target), *stamp);
  EXPECT_EQ(sorted_names_in(target.parent_path()), std::vector<std::string>{"tovu-local.json"});
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WriteFileAtomically, WritesContentsMadePieceByPiece) {
  TempDir temp;
  const fs::path target = temp / "config.json";
  // The callback puts three pieces, one of them empty, which must add nothing; together they make
  // the 11-byte document checked below.
  const auto pieces = [](const std::function<void(std::string_view)>& put) {
    put("{\"a\":");
    put("");
    put("[1,2]}");
  };
  ASSERT_TRUE(write_file_atomically(target, pieces, counter_).has_value());
  EXPECT_EQ(read_file_bytes(target), "{\"a\":[1,2]}");

  // Running out of room part-way keeps the old file and leaves no temporary file.
  std::expected<platform::FileStamp, std::string> result;
  {
    // An 8-byte limit is below the 11 bytes the pieces make, so the write fails part-way. The
    // limit ends with the block, so the reads after it are unaffected.
    vantrel::testing::FileSizeLimit limit(8);
    result = write_file_atomically(target, pieces, counter_);
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(read_file_bytes(target), "{\"a\":[1,2]}");
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"config.json"});
}

// The link itself is replaced by a regular file, and the file it pointed to keeps its "x".
TEST(WriteFileAtomically, ReplacesALinkWithoutTouchingWhereItPoints) {
  TempDir temp;
  write_file_bytes(temp / "elsewhere", "x");
  fs::create_symlink(temp / "elsewhere", temp / "config.json");
  ASSERT_TRUE(write_file_atomically(temp / "config.json", "new", counter_).has_value());
  EXPECT_FALSE(fs::is_symlink(temp / "config.json"));
  EXPECT_EQ(read_file_bytes(temp / "config.json"), "new");
  EXPECT_EQ(read_file_bytes(temp / "elsewhere"), "x");
}

TEST(WriteFileAtomically, FailedMoveReportsLastErrorAndRemovesTemporaryFile) {
  TempDir temp;
  // A non-empty directory can never be replaced by a file, so all three moves fail.
  const fs::path target = temp / "external-control.json";
  fs::create_directories(target / "inside");
  const auto result = write_file_atomically(target, "{}", counter_);
  ASSERT_FALSE(result.has_value());
  // The failure must carry a message, and the directory that blocked the move must still be there
  // with its contents.
  EXPECT_FALSE(result.error().empty());
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"external-control.json"});
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST(WriteFileAtomically, DiskFullWhileWritingKeepsOldTargetAndRemovesTemporaryFile) {
  TempDir temp;
  const fs::path target = temp / "config.json";
  write_file_bytes(target, "{\"old\":true}");
  std::expected<platform::FileStamp, std::string> result;
  {
    vantrel::testing::FileSizeLimit limit(4);
    // A 4-byte limit makes the write fail with the file-too-large message while the old contents
    // stay in place.
    result = write_file_atomically(target, "{\"new\":\"longer than the limit\"}", counter_);
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::make_error_code(std::errc::file_too_large).message());
  EXPECT_EQ(read_file_bytes(target), "{\"old\":true}");
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"config.json"});
}

TEST(WriteFileAtomically, UncreatableDirectoryFailsWithNothingWritten) {
  TempDir temp;
  write_file_bytes(temp / "file", "x");
  // "file" is a regular file, so the parent directory cannot be created and the error is the
  // not-a-directory message.
  const auto result = write_file_atomically(temp / "file" / "config.json", "{}", counter_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"file"});
}

TEST(WriteFileAtomically, RefusesATargetWithoutFileName) {
  TempDir temp;
  // Appending an empty part gives a path with a trailing separator and no file name, which is
  // refused as an invalid argument before anything is created.
  const auto result = write_file_atomically(temp.path() / "", "{}", counter_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), std::make_error_code(std::errc::invalid_argument).message());
  EXPECT_TRUE(sorted_names_in(temp.path()).empty());
}

// Removed names are a listed name followed by '.' and ending in ".tmp", whatever lies between,
// including "config.json.tmp". Kept: the named file itself, other suffixes, "config.jsonx.tmp" (no
// dot after the name), other base names, and ".tmp" not at the end. A directory matching the
// pattern is also kept.
TEST(TempLeftovers, OnlyTemporaryFilesOfTheNamedFilesAreRemoved) {
  TempDir temp;
  const std::vector<std::string> removed = {"config.json.1-2-3.tmp", "external-control.json.9-9-0.tmp",
                                            "tovu-local.json.x.tmp", "config.json.tmp"};
  const std::vector<std::string> kept = {"config.json",         "config.json.broken-1700000000000",
                                         "config.jsonx.tmp",    "other.json.1-2-3.tmp",
                                         "config.json.1.tmp.bak", "2025-01-01.log"};
  for (const auto& name : removed) write_file_bytes(temp / name, "x");
  for (const auto& name : kept) write_file_bytes(temp / name, "x");
  fs::create_directory(temp / "config.json.dir.tmp");

  constexpr std::string_view kNames[] = {"config.json", "external-control.json", "tovu-local.json"};
  remove_json_temp_leftovers(temp.path(), kNames);
  std::vector<std::string> expected = kept;
  expected.push_back("config.json.dir.tmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_names_in(temp.path()), expected);

  remove_json_temp_leftovers(temp / "missing", kNames);  // no directory: nothing happens
}

}  // namespace
}  // namespace vantrel::config
