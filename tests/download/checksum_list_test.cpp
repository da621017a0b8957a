#include "download/checksum_list.hpp"

#include <gtest/gtest.h>

namespace vantrel::download {
namespace {

constexpr const char* kAsset = "scrcpy-linux-x86_64-v5.0.1.tar.gz";
constexpr const char* kSum = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kOther = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

std::string line(std::string_view sum, std::string_view separator, std::string_view name) {
  return std::string(sum) + std::string(separator) + std::string(name);
}

TEST(ChecksumListTest, ReadsTheLineFormsOfChecksumTools) {
  const struct {
    const char* name;
    std::string list;
  } cases[] = {
      {"TwoSpaces", line(kSum, "  ", kAsset) + "\n"},
      {"BinaryMarker", line(kSum, " *", kAsset) + "\n"},
      {"SeveralMarkers", line(kSum, " **", kAsset) + "\n"},
      {"DotSlash", line(kSum, "  ./", kAsset) + "\n"},
      {"MarkerThenDotSlash", line(kSum, " *././", kAsset) + "\n"},
      {"Tab", line(kSum, "\t", kAsset)},
      {"IdeographicSpace", line(kSum, "\u3000", kAsset) + "\n"},
      {"CarriageReturns", "header line\r\n" + line(kSum, "  ", kAsset) + "\r\n"},
      {"FurtherWordsIgnored", line(kSum, " ", kAsset) + " size=12 extra\n"},
      {"UpperCaseDigits", line("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", "  ", kAsset)},
      {"LeadingBlanks", "   " + line(kSum, "  ", kAsset)},
  };
  for (const auto& c : cases) EXPECT_EQ(find_checksum_entry(c.list, kAsset), kSum) << c.name;
}

TEST(ChecksumListTest, SkipsLinesThatAreNotEntries) {
  const struct {
    const char* name;
    std::string list;
  } cases[] = {
      {"ShortChecksum", line(std::string_view(kSum).substr(1), "  ", kAsset)},
      {"LongChecksum", line(std::string(kSum) + "0", "  ", kAsset)},
      {"NotHex", line(std::string(std::string_view(kSum).substr(1)) + "g", "  ", kAsset)},
      {"NoName", std::string(kSum) + "\n"},
      {"NameDiffersInCase", line(kSum, "  ", "SCRCPY-linux-x86_64-v5.0.1.tar.gz")},
      {"NameWithDirectory", line(kSum, "  ", std::string("dist/") + kAsset)},
      {"Empty", ""},
      {"InvalidUtf8", "\xff\xfe" + line(kSum, "  ", kAsset)},
  };
  for (const auto& c : cases) EXPECT_EQ(find_checksum_entry(c.list, kAsset), std::nullopt) << c.name;
}

TEST(ChecksumListTest, TheFirstEntryForTheNameDecides) {
  const std::string list = line(kOther, "  ", "scrcpy-server-v5.0.1") + "\n" + line(kOther, "  ", kAsset) + "\n" +
                           line(kSum, "  ", kAsset) + "\n";
  EXPECT_EQ(find_checksum_entry(list, kAsset), kOther);
  EXPECT_EQ(find_checksum_entry(list, "scrcpy-server-v5.0.1"), kOther);
}

TEST(ChecksumListTest, ChecksumFilesLieBesideTheArchive) {
  EXPECT_EQ(checksum_file_url("https://h/r/download/v5.0.1/a.tar.gz", "SHA256SUMS.txt"),
            "https://h/r/download/v5.0.1/SHA256SUMS.txt");
  EXPECT_EQ(checksum_file_url("https://h/", "SHA256SUMS"), "https://h/SHA256SUMS");
  EXPECT_EQ(checksum_file_url("no-slash-at-all", "SHA256SUMS"), std::nullopt);
}

}  // namespace
}  // namespace vantrel::download
