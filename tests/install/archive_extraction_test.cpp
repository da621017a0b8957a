/*
 * Runs extract_archive on tar.gz, zip and stored zip archives built on the fly, and checks what
 * lands on disk, the progress steps and the exact refusal text. ExtractRig owns a temporary base
 * holding the archive at staging/archive, the destination staging/raw and a neighbour directory
 * with a known file. Each case writes its archive, extracts it with the rig's limits while
 * collecting every ExtractionStep, then compares the whole tree under the base with the starting
 * layout. Cases that need hand-made tar blocks write them with hostile_tar_gz and call
 * extract_file directly.
 */
#include "install/archive_extraction.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/archive_builder.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ArchiveItem;
using testing::ArchiveKind;
using Kind = ArchiveItem::Kind;

// Zip and StoredZip both map to ArchiveFormat::Zip, so the extractor gets no hint of how the
// entries were encoded.
ArchiveFormat format_of(ArchiveKind kind) { return kind == ArchiveKind::TarGz ? ArchiveFormat::TarGz : ArchiveFormat::Zip; }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  // lstat reports a link itself rather than its target, and the mask keeps the permission bits
  // plus setuid, setgid and sticky while dropping the file type, so a kept setuid bit would show
  // up as a different value.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Every path below the directory, relative, without following links.
std::set<std::string> tree(const fs::path& dir) {
  std::set<std::string> paths;
  std::error_code error;
  // An error, such as a missing directory, ends the walk quietly with what was gathered so far;
  // the default options do not descend through directory links.
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    paths.insert(fs::relative(it->path(), dir).generic_string());
  }
  return paths;
}

// An archive in `base`, unpacked into base/staging/raw, with a neighbour the archive must never reach.
struct ExtractRig {
  testing::TempDir base;
  fs::path archive = base / "staging" / "archive";
  fs::path dest = base / "staging" / "raw";
  ExtractionLimits limits{};
  // Filled by the callback that extract_file passes, one element per reported step, in report
  // order.
  std::vector<ExtractionStep> progress;

  ExtractRig() {
    fs::create_directories(base / "staging");
    fs::create_directories(base / "neighbour");
    std::ofstream(base / "neighbour" / "kept") << "kept";
  }

  std::expected<void, std::string> extract(ArchiveKind kind, const std::vector<ArchiveItem>& items) {
    testing::write_archive(archive, kind, items);
    return extract_file(format_of(kind));
  }

  std::expected<void, std::string> extract_file(ArchiveFormat format) {
    // Clearing first keeps steps from an earlier extraction in the same rig out of the count
    // checks.
    progress.clear();
    return extract_archive(archive, format, dest, limits, [this](const ExtractionStep& step) { progress.push_back(step); });
  }

  // Nothing written beside the extraction directory, and the neighbour as it was. A zip is refused before
  // anything is written at all.
  void expect_nothing_outside(ArchiveFormat format) const {
    std::set<std::string> outside;
    for (const auto& path : tree(base.path())) {
      // Only what lies outside staging/raw must match the starting layout exactly, so any stray
      // file, directory or link beside the destination fails the comparison.
      if (!path.starts_with("staging/raw")) outside.insert(path);
    }
    EXPECT_EQ(outside, (std::set<std::string>{"neighbour", "neighbour/kept", "staging", "staging/archive"}));
    EXPECT_EQ(read_bytes(base / "neighbour" / "kept"), "kept");
    // A tar.gz may leave entries written before the refusal inside the destination, so only the
    // zip case checks that it is absent.
    if (format == ArchiveFormat::Zip) {
      EXPECT_FALSE(fs::exists(dest));
    }
  }
};

class ArchiveExtractionTest : public ::testing::TestWithParam<ArchiveKind> {};

// The name generator gives instantiations readable suffixes such as TarGz; the final "Unknown" is
// reached only for a value outside the three listed.
INSTANTIATE_TEST_SUITE_P(Formats, ArchiveExtractionTest,
                         ::testing::Values(ArchiveKind::TarGz, ArchiveKind::Zip, ArchiveKind::StoredZip),
                         [](const auto& info) {
                           switch (info.param) {
                             case ArchiveKind::TarGz:
                               return "TarGz";
                             case ArchiveKind::Zip:
                               return "Zip";
                             case ArchiveKind::StoredZip:
                               return "StoredZip";
                           }
                           return "Unknown";
                         });

TEST_P(ArchiveExtractionTest, UnpacksTheRuntimeLayoutKeepingOnlyExecutableBits) {
  ExtractRig rig;
  auto items = testing::runtime_items("scrcpy-linux-x86_64-v5.0.1", "#!program\n");
  // These two check mode normalisation: 04755 comes out as 0755 with setuid dropped, and 0700
  // comes out as 0755, widened for group and others.
  items.push_back(ArchiveItem::file("scrcpy-linux-x86_64-v5.0.1/setuid-tool", "x", 04755));
  items.push_back(ArchiveItem::file("scrcpy-linux-x86_64-v5.0.1/owner-only", "y", 0700));
  ASSERT_TRUE(rig.extract(GetParam(), items).has_value());

  const fs::path root = rig.dest / "scrcpy-linux-x86_64-v5.0.1";
  EXPECT_EQ(read_bytes(root / "scrcpy"), "#!program\n");
  EXPECT_EQ(read_bytes(root / "scrcpy-server"), "server bytes");
  EXPECT_EQ(mode_of(root / "scrcpy"), 0755u);
  EXPECT_EQ(mode_of(root / "adb"), 0755u);
  EXPECT_EQ(mode_of(root / "scrcpy-server"), 0644u);
  EXPECT_EQ(mode_of(root / "setuid-tool"), 0755u);
  EXPECT_EQ(mode_of(root / "owner-only"), 0755u);
  ASSERT_EQ(rig.progress.size(), 6u);
  unsigned last_percent = 0;
  for (std::uint64_t k = 1; k <= 6; ++k) {
    const auto& step = rig.progress[k - 1];
    EXPECT_EQ(step.handled, k);
    if (GetParam() == ArchiveKind::TarGz) {
      // A tar.gz does not list its entries; its percentage follows the compressed bytes read.
      EXPECT_EQ(step.total, std::nullopt);
      EXPECT_GE(step.percent, last_percent);
      EXPECT_LE(step.percent, 100u);
      last_percent = step.percent;
    } else {
      EXPECT_EQ(step.total, 6u);
      // Zip knows its entry count up front, so percent is handled * 100 / total in integer
      // arithmetic: 16, 33, 50, 66, 83, 100 for the six steps.
      EXPECT_EQ(step.percent, k * 100 / 6);
    }
  }
}

TEST_P(ArchiveExtractionTest, NamesThatGoDownAndBackUpStayInside) {
  ExtractRig rig;
  ASSERT_TRUE(rig.extract(GetParam(), {ArchiveItem::file("dir/sub/../../top", "1"), ArchiveItem::file("dir\\back\\slash", "2"),
                                       ArchiveItem::file("./dot/file", "3")})
                  .has_value());
  // "dir/sub/../../top" lands at the root as top with no dir/sub created, the backslash name
  // becomes real nested directories, and the leading "./" disappears.
  EXPECT_EQ(tree(rig.dest), (std::set<std::string>{"top", "dir", "dir/back", "dir/back/slash", "dot", "dot/file"}));
  EXPECT_EQ(read_bytes(rig.dest / "dir" / "back" / "slash"), "2");
}

TEST_P(ArchiveExtractionTest, ALaterEntryOfTheSameNameReplacesTheWholeFile) {
  ExtractRig rig;
  // The first content is longer than the second, so a write that did not truncate would leave
  // "short" followed by the tail of the first.
  ASSERT_TRUE(rig.extract(GetParam(), {ArchiveItem::file("f", "a much longer first content"), ArchiveItem::file("f", "short")})
                  .has_value());
  EXPECT_EQ(read_bytes(rig.dest / "f"), "short");
}

TEST_P(ArchiveExtractionTest, HostileEntriesAreRefusedAndNothingLandsOutsideTheExtractionDirectory) {
  // Each case gets a fresh rig. Traversal puts a valid entry first, so the refusal comes
  // mid-archive; in the last case the link would point at the neighbour directory, and the
  // neighbour check proves nothing was written through it.
  const struct {
    const char* name;
    std::vector<ArchiveItem> items;
    const char* text;
  } cases[] = {
      {"Traversal", {ArchiveItem::file("ok", "1"), ArchiveItem::file("../evil", "x")}, "压缩包内含非法路径：../evil"},
      {"DeepTraversal", {ArchiveItem::file("a/b/../../../evil", "x")}, "压缩包内含非法路径：a/b/../../../evil"},
      {"BackslashTraversal", {ArchiveItem::file("a\\..\\..\\evil", "x")}, "压缩包内含非法路径：a\\..\\..\\evil"},
      {"Absolute", {ArchiveItem::file("/tmp/evil", "x")}, "压缩包内含非法路径：/tmp/evil"},
      {"Drive", {ArchiveItem::file("C:evil", "x")}, "压缩包内含非法路径：C:evil"},
      {"Unc", {ArchiveItem::file("\\\\host\\share\\evil", "x")}, "压缩包内含非法路径：\\\\host\\share\\evil"},
      {"Symlink", {ArchiveItem::symlink("scrcpy", "/bin/sh")}, "压缩包内含不允许的条目类型（符号链接）：scrcpy"},
      {"SymlinkThenFileThroughIt",
       {ArchiveItem::symlink("link", "../../neighbour"), ArchiveItem::file("link/kept", "overwritten")},
       "压缩包内含不允许的条目类型（符号链接）：link"},
  };
  for (const auto& c : cases) {
    ExtractRig rig;
    const auto result = rig.extract(GetParam(), c.items);
    ASSERT_FALSE(result.has_value()) << c.name;
    // The zip reader hands over names written with backslash separators with "/" instead.
    std::string text = c.text;
    if (GetParam() != ArchiveKind::TarGz) std::ranges::replace(text, '\\', '/');
    EXPECT_EQ(result.error(), text) << c.name;
    rig.expect_nothing_outside(format_of(GetParam()));
  }
}

// Tar only: hard links, character and block devices and FIFOs are refused with the kind named,
// each after a valid file so the refusal comes mid-archive.
TEST(ArchiveExtractionTarTest, LinksAndSpecialFilesAreRefused) {
  const struct {
    ArchiveItem item;
    const char* text;
  } cases[] = {
      {ArchiveItem::hardlink("adb", "/etc/passwd"), "压缩包内含不允许的条目类型（硬链接）：adb"},
      {ArchiveItem::special("null", Kind::CharDevice), "压缩包内含不允许的条目类型（设备文件）：null"},
      {ArchiveItem::special("loop", Kind::BlockDevice), "压缩包内含不允许的条目类型（设备文件）：loop"},
      {ArchiveItem::special("pipe", Kind::Fifo), "压缩包内含不允许的条目类型（命名管道）：pipe"},
  };
  for (const auto& c : cases) {
    ExtractRig rig;
    const auto result = rig.extract(ArchiveKind::TarGz, {ArchiveItem::file("adb", "x"), c.item});
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error(), c.text);
    rig.expect_nothing_outside(ArchiveFormat::TarGz);
  }
}

TEST_P(ArchiveExtractionTest, TheLimitsOnEntriesAndBytesAreEnforced) {
  {
    ExtractRig rig;
    rig.limits.max_entries = 3;
    // Four entries against a limit of three: the directory entry counts too, and the fourth, d/c,
    // is refused before it is written.
    const auto result = rig.extract(GetParam(), {ArchiveItem::directory("d/"), ArchiveItem::file("d/a", "1"),
                                                 ArchiveItem::file("d/b", "2"), ArchiveItem::file("d/c", "3")});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "压缩包条目数超过上限（3 个），已放弃本次安装");
    rig.expect_nothing_outside(format_of(GetParam()));
    EXPECT_FALSE(fs::exists(rig.dest / "d" / "c"));
  }
  {
    ExtractRig rig;
    rig.limits.max_total_bytes = 100;
    // 60 + 41 = 101 bytes exceeds 100, so b is refused before it lands.
    const auto result = rig.extract(GetParam(), {ArchiveItem::file("a", std::string(60, 'a')), ArchiveItem::file("b", std::string(41, 'b'))});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "压缩包解压后的大小超过上限（100 字节），已放弃本次安装");
    rig.expect_nothing_outside(format_of(GetParam()));
    EXPECT_FALSE(fs::exists(rig.dest / "b"));
  }
  {
    ExtractRig rig;
    rig.limits.max_total_bytes = 100;
    rig.limits.max_entries = 2;
    // 60 + 40 = 100 bytes in two entries sits exactly on both limits and passes, so each limit is
    // inclusive.
    EXPECT_TRUE(rig.extract(GetParam(), {ArchiveItem::file("a", std::string(60, 'a')), ArchiveItem::file("b", std::string(40, 'b'))})
                    .has_value());
  }
}

TEST_P(ArchiveExtractionTest, ATruncatedArchiveCannotBeParsed) {
  ExtractRig rig;
  testing::write_archive(rig.archive, GetParam(), testing::runtime_items("root", std::string(20'000, 'p')));
  const auto size = fs::file_size(rig.archive);
  // Cutting the last 40 bytes damages the end-of-central-directory record of a zip and the end of
  // a gzip stream, so either must fail with the parse-failure prefix.
  fs::resize_file(rig.archive, size - 40);
  const auto result = rig.extract_file(format_of(GetParam()));
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("压缩包无法解析（可能下载不完整）："));
  rig.expect_nothing_outside(format_of(GetParam()));
}

using namespace std::string_literals;

// A tar.gz of hand-made blocks: the real scrcpy first, then what the case puts after it.
std::string hostile_tar_gz(const std::string& after) {
  // Typeflag '5' makes the first entry a directory; a regular file holding "genuine" follows, so
  // each case can show that a later entry did not replace it, and tar_end closes the archive after
  // the case's blocks.
  return testing::gzip_bytes(testing::tar_entry("scrcpy-linux/", "", '5') + testing::tar_entry("scrcpy-linux/scrcpy", "genuine") +
                             after + testing::tar_end());
}

TEST(ArchiveExtractionTarTest, NamesHoldingNulAreRefusedWhateverHeaderCarriesThem) {
  // The s suffix keeps the embedded NUL; a reader that stopped at it would see the name of the
  // genuine file and overwrite it.
  const std::string evil = "scrcpy-linux/scrcpy\0.evil"s;
  // The refusal shows the NUL as \x00, so the text never carries the raw byte.
  const std::string shown = "压缩包内含非法路径：scrcpy-linux/scrcpy\\x00.evil";
  // 'x' is a pax header for the next entry, 'g' a global pax header, GNU.sparse.name another pax
  // key that carries a name, and 'L' a GNU long-name block; each would rename the placeholder
  // entry that follows. The last case puts the NUL inside the ustar name field itself.
  const struct {
    const char* name;
    std::string after;
  } cases[] = {
      {"pax path", testing::tar_entry("PaxHeaders/evil", testing::pax_record("path", evil), 'x', 0644) +
                       testing::tar_entry("scrcpy-linux/placeholder", "replacement")},
      {"pax path in a global header", testing::tar_entry("PaxHeaders/global", testing::pax_record("path", evil), 'g', 0644) +
                                          testing::tar_entry("scrcpy-linux/placeholder", "replacement")},
      {"GNU sparse name", testing::tar_entry("PaxHeaders/evil", testing::pax_record("GNU.sparse.name", evil), 'x', 0644) +
                              testing::tar_entry("scrcpy-linux/placeholder", "replacement")},
      {"GNU long name", testing::tar_entry("././@LongLink", evil + "\0"s, 'L', 0644) +
                            testing::tar_entry("scrcpy-linux/placeholder", "replacement")},
      {"bytes after the ustar name's terminator", testing::tar_entry(evil, "replacement")},
  };
  for (const auto& c : cases) {
    ExtractRig rig;
    testing::write_file_bytes(rig.archive, hostile_tar_gz(c.after));
    const auto result = rig.extract_file(ArchiveFormat::TarGz);
    // A wrong success becomes the string "extracted", so the comparison fails with readable text
    // instead of calling error() on a value.
    EXPECT_EQ(result.has_value() ? std::string("extracted") : result.error(), shown) << c.name;
    // The genuine file still holding its content shows the refusal came before anything was
    // written under the forged name.
    EXPECT_EQ(read_bytes(rig.dest / "scrcpy-linux" / "scrcpy"), "genuine") << c.name;
    rig.expect_nothing_outside(ArchiveFormat::TarGz);
  }
}

TEST(ArchiveExtractionTarTest, LongNamesFromExtendedHeadersWithoutNulAreKept) {
  // A 120-character segment makes the name longer than the 100-byte ustar name field, so it can
  // only arrive through the pax record or the GNU block; the GNU one ends in a single NUL
  // terminator, which is accepted.
  const std::string long_name = "scrcpy-linux/" + std::string(120, 'n');
  ExtractRig rig;
  testing::write_file_bytes(
      rig.archive, hostile_tar_gz(testing::tar_entry("PaxHeaders/long", testing::pax_record("path", long_name), 'x', 0644) +
                                  testing::tar_entry("scrcpy-linux/placeholder", "pax") +
                                  testing::tar_entry("././@LongLink", long_name + "-gnu\0"s, 'L', 0644) +
                                  testing::tar_entry("scrcpy-linux/placeholder", "gnu")));
  ASSERT_TRUE(rig.extract_file(ArchiveFormat::TarGz).has_value());
  EXPECT_EQ(read_bytes(rig.dest / long_name), "pax");
  EXPECT_EQ(read_bytes(rig.dest / (long_name + "-gnu")), "gnu");
  // Each header name replaces the placeholder's own, so no file by that name is created.
  EXPECT_FALSE(fs::exists(rig.dest / "scrcpy-linux" / "placeholder"));
}

TEST_P(ArchiveExtractionTest, ANameThatForgesALineIsShownEscapedInTheRefusal) {
  ExtractRig rig;
  // The newline, carriage return and escape sequence would let a logged refusal fake or erase a
  // log line; the expected text shows them escaped as \n, \r and \x1b.
  const std::string forged = "root/x\n2025-03-07 09:05:02.041 [INFO] [env] 运行环境已就绪\r\x1b[2K";
  const auto result = rig.extract(GetParam(), {ArchiveItem::symlink(forged, "/bin/sh")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "压缩包内含不允许的条目类型（符号链接）：root/x\\n2025-03-07 09:05:02.041 [INFO] [env] 运行环境已就绪\\r\\x1b[2K");
}

TEST(ArchiveExtractionTarTest, ADamagedGzipChecksumIsCaught) {
  ExtractRig rig;
  testing::write_archive(rig.archive, ArchiveKind::TarGz, testing::runtime_items("root"));
  std::string bytes = read_bytes(rig.archive);
  // The trailer ends with four bytes of length after the checksum, hence size - 8; flipping bits
  // there leaves the compressed data whole, so only the final check can catch it.
  bytes[bytes.size() - 8] = static_cast<char>(bytes[bytes.size() - 8] ^ 0x5a);  // the trailer's CRC-32
  std::ofstream(rig.archive, std::ios::binary | std::ios::trunc) << bytes;
  const auto result = rig.extract_file(ArchiveFormat::TarGz);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "压缩包无法解析（可能下载不完整）：gzip 数据损坏：incorrect data check");
  rig.expect_nothing_outside(ArchiveFormat::TarGz);
}

TEST(ArchiveExtractionTarTest, BytesAfterTheGzipStreamAreRefused) {
  ExtractRig rig;
  testing::write_archive(rig.archive, ArchiveKind::TarGz, testing::runtime_items("root"));
  // Data after a complete gzip stream must still fail the run rather than be ignored.
  std::ofstream(rig.archive, std::ios::binary | std::ios::app) << "trailing junk";
  const auto result = rig.extract_file(ArchiveFormat::TarGz);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("压缩包无法解析（可能下载不完整）：gzip 数据损坏："));
}

TEST(ArchiveExtractionZipTest, AnEntryWhoseDataDoesNotMatchItsCrcFailsAsAWrite) {
  ExtractRig rig;
  testing::write_archive(rig.archive, ArchiveKind::StoredZip, {ArchiveItem::file("adb", "genuine adb bytes")});
  std::string bytes = read_bytes(rig.archive);
  // A stored zip keeps the content verbatim, so find lands on the entry data; one changed letter
  // makes the recorded CRC-32 stale, which surfaces only while the entry is written, hence the
  // write-failure text naming the destination file.
  bytes[bytes.find("genuine")] = 'G';
  std::ofstream(rig.archive, std::ios::binary | std::ios::trunc) << bytes;
  const auto result = rig.extract_file(ArchiveFormat::Zip);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("解压写入失败（" + (rig.dest / "adb").string() + "）：ZIP bad CRC"));
}

TEST(ArchiveExtractionZipTest, NotAnArchiveAtAllCannotBeParsed) {
  for (const auto format : {ArchiveFormat::Zip, ArchiveFormat::TarGz}) {
    ExtractRig rig;
    // A body that is not an archive at all must be reported as unparseable by both formats, not as
    // an open failure.
    std::ofstream(rig.archive) << "<html>rate limited</html>";
    const auto result = rig.extract_file(format);
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error(), StartsWith("压缩包无法解析（可能下载不完整）："));
  }
}

TEST(ArchiveExtractionZipTest, AMissingArchiveCannotBeOpened) {
  ExtractRig rig;
  const auto result = rig.extract_file(ArchiveFormat::Zip);
  ASSERT_FALSE(result.has_value());
  // No archive was written in this rig, so opening fails and the OS error text follows the prefix.
  EXPECT_EQ(result.error(), "打开压缩包失败：No such file or directory");
}

TEST(ArchiveFormatTest, OnlyZipAndTarGzAreKnown) {
  EXPECT_EQ(archive_format_for("zip"), ArchiveFormat::Zip);
  EXPECT_EQ(archive_format_for("tar.gz"), ArchiveFormat::TarGz);
  // Any other name is an error carrying it, not a fallback format.
  EXPECT_EQ(archive_format_for("dmg"), std::unexpected(std::string("不支持的压缩格式：dmg")));
}

}  // namespace
}  // namespace vantrel::install
