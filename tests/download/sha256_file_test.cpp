/*
 * Checks sha256_file_hex against the standard SHA-256 digests of an empty input, "abc" and a
 * million "a" bytes, and checks the failure text for a missing file and for a directory.
 */
#include "download/sha256_file.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vantrel::download {
namespace {

using ::testing::StartsWith;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // hashing.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Sha256FileTest, HashesFilesOfAnySizeAsLowerCaseHex) {
  testing::TempDir dir;
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Many 64 KiB blocks and a partial last one.
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The same file is overwritten on each pass.
    write_file(dir / "file", c.bytes);
    EXPECT_EQ(sha256_file_hex(dir / "file"), c.digest) << c.bytes.size();
  }
}

TEST(Sha256FileTest, UnreadableFilesGiveTheReadFailureText) {
  testing::TempDir dir;
  const auto missing = sha256_file_hex(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  // The system's error text follows the prefix; for a directory only the prefix is checked, as the
  // error text differs between systems.
  EXPECT_EQ(missing.error(), "读取下载文件失败：No such file or directory");

  const auto directory = sha256_file_hex(dir.path());
  ASSERT_FALSE(directory.has_value());
  EXPECT_THAT(directory.error(), StartsWith("读取下载文件失败："));
}

}  // namespace
}  // namespace vantrel::download
