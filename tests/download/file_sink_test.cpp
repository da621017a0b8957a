#include "download/file_sink.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::download {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Reported {
  unsigned percent;
  std::uint64_t received;
  std::uint64_t length;
  bool operator==(const Reported&) const = default;
};

struct SinkRig {
  testing::TempDir dir;
  std::vector<Reported> reported;
  FileSink sink{dir / "file", [this](const BodyProgress& progress) {
                  reported.push_back({progress.percent, progress.received, progress.length});
                }};

  std::expected<void, std::string> write(std::string_view bytes) { return sink.write({bytes.data(), bytes.size()}); }
};

constexpr const char* kBodyUnreadable = "响应内容读取失败";

TEST(FileSinkTest, WritesTheBodyAndReportsEachNewPercentage) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> length;
    std::vector<std::string> pieces;
    std::vector<Reported> reported;
    std::string file;
  } cases[] = {
      {"each change of the whole number", 10, {"a", "b", "cd", "efghij"}, {{10, 1, 10}, {20, 2, 10}, {40, 4, 10}, {100, 10, 10}}, "abcdefghij"},
      {"pieces within one percent report once", 300, {"a", "b", "c"}, {{0, 1, 300}, {1, 3, 300}}, "abc"},
      {"no announced length", std::nullopt, {"by", "tes"}, {}, "bytes"},
      {"an announced empty body", 0, {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SinkRig rig;
    ASSERT_TRUE(rig.sink.begin({200, c.length}).has_value());
    for (const auto& piece : c.pieces) ASSERT_TRUE(rig.write(piece).has_value());
    ASSERT_TRUE(rig.sink.finish().has_value());
    EXPECT_THAT(rig.reported, ElementsAreArray(c.reported));
    EXPECT_EQ(testing::read_file_bytes(rig.dir / "file"), c.file);
  }
}

// A server that sends more than it announced is not sending what it described: the piece that passes the
// length fails the transfer, nothing of it is written, and the percentage stops at a hundred.
TEST(FileSinkTest, ABodyLongerThanAnnouncedIsRefused) {
  const struct {
    const char* name;
    std::uint64_t length;
    std::vector<std::string> accepted;
    std::string refused;
    std::vector<Reported> reported;
  } cases[] = {
      {"a piece after the whole length", 10, {"12345", "67890"}, "x", {{50, 5, 10}, {100, 10, 10}}},
      {"a piece that crosses the length", 4, {"ab"}, "cdef", {{50, 2, 4}}},
      {"any byte after an announced empty body", 0, {}, "x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SinkRig rig;
    ASSERT_TRUE(rig.sink.begin({200, c.length}).has_value());
    std::string written;
    for (const auto& piece : c.accepted) {
      ASSERT_TRUE(rig.write(piece).has_value());
      written += piece;
    }
    EXPECT_EQ(rig.write(c.refused), std::unexpected(std::string(kBodyUnreadable)));
    EXPECT_THAT(rig.reported, ElementsAreArray(c.reported));
    EXPECT_EQ(testing::read_file_bytes(rig.dir / "file"), written);
  }
}

TEST(FileSinkTest, ANewResponseStartsTheFileAndTheCountAfresh) {
  SinkRig rig;
  ASSERT_TRUE(rig.sink.begin({200, 20}).has_value());
  ASSERT_TRUE(rig.write("long partial body").has_value());
  ASSERT_TRUE(rig.sink.begin({200, 4}).has_value());
  ASSERT_TRUE(rig.write("ok").has_value());
  ASSERT_TRUE(rig.write("!!").has_value());  // within the new length, though the old count would pass it
  ASSERT_TRUE(rig.sink.finish().has_value());
  EXPECT_EQ(testing::read_file_bytes(rig.dir / "file"), "ok!!");
  EXPECT_THAT(rig.reported, ElementsAre(Reported{85, 17, 20}, Reported{50, 2, 4}, Reported{100, 4, 4}));
}

// Whatever is in the way under the file's name is replaced by a new file of the owner's alone; a link is
// never written through.
TEST(FileSinkTest, WhatLiesUnderTheNameIsReplacedNeverWrittenThrough) {
  const struct {
    const char* name;
    bool link_to_victim;
    bool dangling_link;
  } cases[] = {
      {"a left-over file open to all", false, false},
      {"a link to another file", true, false},
      {"a link to nothing", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::write_file_bytes(dir / "victim", "keep me");
    if (c.link_to_victim) {
      fs::create_symlink(dir / "victim", dir / "file");
    } else if (c.dangling_link) {
      fs::create_symlink(dir / "absent", dir / "file");
    } else {
      testing::write_file_bytes(dir / "file", "left over from an earlier run");
      fs::permissions(dir / "file", fs::perms::all);
    }
    FileSink sink(dir / "file", {});
    ASSERT_TRUE(sink.begin({200, std::nullopt}).has_value());
    ASSERT_TRUE(sink.write(std::string_view("new")).has_value());
    ASSERT_TRUE(sink.finish().has_value());
    EXPECT_EQ(testing::read_file_bytes(dir / "victim"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "absent"));
    EXPECT_FALSE(fs::is_symlink(dir / "file"));
    EXPECT_EQ(testing::read_file_bytes(dir / "file"), "new");
    EXPECT_EQ(fs::status(dir / "file").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(FileSinkTest, AFileThatCannotBeCreatedIsAFailureOfTheAttempt) {
  testing::TempDir dir;
  fs::create_directories(dir / "in the way" / "occupied");
  const struct {
    fs::path path;
    const char* error;
  } cases[] = {
      {dir / "missing" / "file", "创建临时文件失败：No such file or directory"},
      {dir / "in the way", "创建临时文件失败：File exists"},
  };
  for (const auto& c : cases) {
    FileSink sink(c.path, {});
    EXPECT_EQ(sink.begin({200, 1}), std::unexpected(std::string(c.error))) << c.path;
  }
  EXPECT_TRUE(fs::is_directory(dir / "in the way" / "occupied"));
}

TEST(FileSinkTest, FinishingWithoutAResponseIsAFailureNotADeliveredFile) {
  testing::TempDir dir;
  FileSink sink(dir / "file", {});
  EXPECT_EQ(sink.finish(), std::unexpected(std::string("写入临时文件失败：Bad file descriptor")));
  EXPECT_FALSE(fs::exists(dir / "file"));
}

TEST(FileSinkTest, DownloadPercentIsAWholeNumberUpToAHundred) {
  const struct {
    std::uint64_t received;
    std::optional<std::uint64_t> length;
    std::optional<unsigned> percent;
  } cases[] = {
      {0, 3, 0u},
      {2, 3, 66u},
      {3, 3, 100u},
      {5, std::nullopt, std::nullopt},
      {5, 0, std::nullopt},
      {UINT64_MAX, UINT64_MAX, 100u},               // received * 100 does not fit in 64 bits
      {UINT64_MAX / 2, UINT64_MAX, 49u},
      {7, 3, 100u},                                  // never past a hundred
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_percent(c.received, c.length), c.percent) << c.received << " of " << c.length.value_or(0);
  }
}

}  // namespace
}  // namespace vantrel::download
