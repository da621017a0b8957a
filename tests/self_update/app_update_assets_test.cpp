/*
 * Covers how candidate release asset names are built for each package kind and architecture. It
 * also covers which strings count as Windows-style architecture tags, and how linux_package_kind
 * chooses between replacing an AppImage and installing a deb. select_release_asset takes the
 * prefix list kAssetPrefixes, a version, an architecture and a kind, and returns names in the
 * order they are to be tried.
 */
#include "self_update/app_update_assets.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "self_update/app_update_package_kind.hpp"
#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::self_update {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixes the prefixes to kAssetPrefixes and defaults the version to 2.8.0.
std::vector<std::string> names(PackageKind kind, std::string_view architecture, std::string_view version = "2.8.0") {
  return select_release_asset(kAssetPrefixes, version, architecture, kind);
}

TEST(AppUpdateAssetsTest, LinuxPackagesTryTheLinuxNameThenThePlainOneForEachAliasAndTheProductNameFirst) {
  // For each prefix, and for each alias from asset_arch, the "linux_" form comes before the plain
  // form. x86_64 has aliases amd64 then x86_64, so 2 prefixes × 2 aliases × 2 forms gives 8 names.
  EXPECT_THAT(names(PackageKind::Deb, "x86_64"),
              ElementsAre("Vantrel_2.8.0_linux_amd64.deb", "Vantrel_2.8.0_amd64.deb", "Vantrel_2.8.0_linux_x86_64.deb",
                          "Vantrel_2.8.0_x86_64.deb", "Vantrel2_2.8.0_linux_amd64.deb", "Vantrel2_2.8.0_amd64.deb",
                          "Vantrel2_2.8.0_linux_x86_64.deb", "Vantrel2_2.8.0_x86_64.deb"));
  EXPECT_THAT(names(PackageKind::AppImage, "aarch64", "3.0"),
              ElementsAre("Vantrel_3.0_linux_arm64.AppImage", "Vantrel_3.0_arm64.AppImage",
                          "Vantrel_3.0_linux_aarch64.AppImage", "Vantrel_3.0_aarch64.AppImage",
                          "Vantrel2_3.0_linux_arm64.AppImage", "Vantrel2_3.0_arm64.AppImage",
                          "Vantrel2_3.0_linux_aarch64.AppImage", "Vantrel2_3.0_aarch64.AppImage"));
}

TEST(AppUpdateAssetsTest, OtherSystemsAndArchitecturesFollowTheirOwnTables) {
  // Windows x86_64 adds a name with no architecture, giving three names per prefix. arm64 gets
  // only two.
  EXPECT_THAT(names(PackageKind::Exe, "x86_64"),
              ElementsAre("Vantrel_2.8.0_windows_x64.exe", "Vantrel_2.8.0_x64.exe", "Vantrel_2.8.0.exe",
                          "Vantrel2_2.8.0_windows_x64.exe", "Vantrel2_2.8.0_x64.exe", "Vantrel2_2.8.0.exe"));
  EXPECT_THAT(names(PackageKind::Exe, "aarch64"),
              ElementsAre("Vantrel_2.8.0_windows_arm64.exe", "Vantrel_2.8.0_arm64.exe", "Vantrel2_2.8.0_windows_arm64.exe",
                          "Vantrel2_2.8.0_arm64.exe"));
  // macOS arm64 uses "arm64" in the system form but "aarch64" in the plain form.
  EXPECT_THAT(names(PackageKind::Dmg, "aarch64"),
              ElementsAre("Vantrel_2.8.0_macos_arm64.dmg", "Vantrel_2.8.0_aarch64.dmg", "Vantrel2_2.8.0_macos_arm64.dmg",
                          "Vantrel2_2.8.0_aarch64.dmg"));
  EXPECT_THAT(names(PackageKind::Dmg, "x86_64"),
              ElementsAre("Vantrel_2.8.0_macos_x64.dmg", "Vantrel_2.8.0_x64.dmg", "Vantrel2_2.8.0_macos_x64.dmg",
                          "Vantrel2_2.8.0_x64.dmg"));
  // An architecture missing from the tables gives no names for any kind.
  for (const auto kind : {PackageKind::Exe, PackageKind::AppImage, PackageKind::Deb, PackageKind::Dmg}) {
    EXPECT_THAT(names(kind, "riscv64"), IsEmpty()) << package_kind_name(kind);
  }
  EXPECT_THAT(asset_arch("x86_64"), ElementsAre("amd64", "x86_64"));
  // i686 has no aliases.
  EXPECT_THAT(asset_arch("i686"), IsEmpty());
}

TEST(AppUpdateAssetsTest, OnlyTheTwoWindowsTagsAreArchitectureTags) {
  EXPECT_TRUE(is_asset_arch_tag("x64"));
  EXPECT_TRUE(is_asset_arch_tag("arm64"));
  // Matching is exact and case-sensitive, so "X64", a trailing space and Linux aliases are all
  // refused.
  for (const char* text : {"X64", "amd64", "aarch64", "x86_64", "", "x64 "}) EXPECT_FALSE(is_asset_arch_tag(text)) << text;
}

TEST(AppUpdatePackageKindTest, OnlyTheUsersOwnRegularAppImageFileIsReplaced) {
  testing::TempDir dir;
  const auto appimage = dir / "Vantrel.AppImage";
  testing::write_file_bytes(appimage, "#!/bin/sh\n");
  std::filesystem::create_directory(dir / "folder.AppImage");
  std::filesystem::create_symlink(appimage, dir / "link.AppImage");
  // The effective uid owns the files just created; me + 1 stands for another user.
  const uid_t me = ::geteuid();

  // Only an existing regular file owned by the given user gives AppImage. Directories, symlinks,
  // missing paths, empty paths and absent paths all give Deb.
  EXPECT_EQ(linux_package_kind(appimage.string(), me), PackageKind::AppImage);
  EXPECT_EQ(linux_package_kind(appimage.string(), me + 1), PackageKind::Deb);  // another user's file
  EXPECT_EQ(linux_package_kind((dir / "folder.AppImage").string(), me), PackageKind::Deb);
  EXPECT_EQ(linux_package_kind((dir / "link.AppImage").string(), me), PackageKind::Deb);
  EXPECT_EQ(linux_package_kind((dir / "missing.AppImage").string(), me), PackageKind::Deb);
  EXPECT_EQ(linux_package_kind(std::string(), me), PackageKind::Deb);
  EXPECT_EQ(linux_package_kind(std::nullopt, me), PackageKind::Deb);
}

}  // namespace
}  // namespace vantrel::self_update
