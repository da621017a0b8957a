/*
 * Drives ArchiveFileSink the way a download would: begin opens the file for an attempt with an
 * announced length, write appends body bytes, finish completes it, and the callback receives a
 * percentage and the running byte count.
 */
#include "install/archive_file_sink.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::install {
namespace {

using ::testing::ElementsAre;

struct Reported {
  unsigned percent;
  std::uint64_t received;
  bool operator==(const Reported&) const = default;
};

struct SinkRig {
  testing::TempDir dir;
  std::vector<Reported> reported;
  ArchiveFileSink sink{dir / "archive", [this](unsigned percent, std::uint64_t received, std::optional<std::uint64_t>) {
                         reported.push_back({percent, received});
                       }};

  void write(std::string_view bytes) { ASSERT_TRUE(sink.write({bytes.data(), bytes.size()}).has_value()); }
};

TEST(ArchiveFileSinkTest, ReportsEachNewPercentageAndNeverMoreThanAHundred) {
  SinkRig rig;
  ASSERT_TRUE(rig.sink.begin({200, 10}).has_value());
  rig.write("a");
  rig.write("b");
  rig.write("cd");
  rig.write("efghij");
  rig.write("klmno");  // more than announced: held at 100 %, not reported again
  ASSERT_TRUE(rig.sink.finish().has_value());
  // With 10 bytes announced, 1 byte is 10 %, 2 is 20 %, 4 is 40 % and 10 is 100 %; a step is
  // reported only when the percentage changes, and the extra bytes are still written.
  EXPECT_THAT(rig.reported, ElementsAre(Reported{10, 1}, Reported{20, 2}, Reported{40, 4}, Reported{100, 10}));
  EXPECT_EQ(testing::read_file_bytes(rig.dir / "archive"), "abcdefghijklmno");
}

TEST(ArchiveFileSinkTest, WithoutALengthNothingIsReported) {
  // A missing length and a length of 0 both give no reports at all.
  for (const std::optional<std::uint64_t> length : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0}}) {
    SinkRig rig;
    ASSERT_TRUE(rig.sink.begin({200, length}).has_value());
    rig.write("bytes");
    ASSERT_TRUE(rig.sink.finish().has_value());
    EXPECT_TRUE(rig.reported.empty());
  }
}

TEST(ArchiveFileSinkTest, ANewAttemptStartsTheFileAndTheCountAfresh) {
  SinkRig rig;
  ASSERT_TRUE(rig.sink.begin({200, 4}).has_value());
  rig.write("long partial body");
  // A second begin truncates the file and resets the count, so 2 of 4 bytes gives 50 % and the
  // partial body is gone.
  ASSERT_TRUE(rig.sink.begin({200, 4}).has_value());
  rig.write("ok");
  ASSERT_TRUE(rig.sink.finish().has_value());
  EXPECT_EQ(testing::read_file_bytes(rig.dir / "archive"), "ok");
  EXPECT_EQ(rig.reported.back(), (Reported{50, 2}));
}

TEST(ArchiveFileSinkTest, AFileThatCannotBeCreatedIsAFailureOfTheAttempt) {
  testing::TempDir dir;
  // The parent directory does not exist, so begin fails with the OS error text.
  ArchiveFileSink sink(dir / "missing" / "archive", {});
  EXPECT_EQ(sink.begin({200, 1}), std::unexpected(std::string("创建临时文件失败：No such file or directory")));
}

}  // namespace
}  // namespace vantrel::install
