/*
 * Lists the release asset file names that could fit this build, for a package kind and version.
 * For each prefix in turn, a helper for the kind appends names in order of preference, so every
 * name for the first prefix comes before any name for the next. An architecture other than x86_64
 * or aarch64 adds no names.
 */
#include "self_update/app_update_assets.hpp"

#include <fmt/format.h>

namespace vantrel::self_update {
namespace {

void add_exe_names(std::vector<std::string>& names, std::string_view prefix, std::string_view version,
                   std::string_view architecture) {
  // For prefix "P" and version "1.2.3" on x86_64 this gives "P_1.2.3_windows_x64.exe",
  // "P_1.2.3_x64.exe" and "P_1.2.3.exe"; aarch64 has no name without an architecture.
  if (architecture == "x86_64") {
    names.push_back(fmt::format("{}_{}_windows_x64.exe", prefix, version));
    names.push_back(fmt::format("{}_{}_x64.exe", prefix, version));
    names.push_back(fmt::format("{}_{}.exe", prefix, version));
  } else if (architecture == "aarch64") {
    names.push_back(fmt::format("{}_{}_windows_arm64.exe", prefix, version));
    names.push_back(fmt::format("{}_{}_arm64.exe", prefix, version));
  }
}

void add_linux_names(std::vector<std::string>& names, std::string_view prefix, std::string_view version,
                     std::string_view architecture, std::string_view extension) {
  // On x86_64 an AppImage gives "P_V_linux_amd64.AppImage", "P_V_amd64.AppImage", then the same
  // two forms with "x86_64".
  for (const auto& alias : asset_arch(architecture)) {
    names.push_back(fmt::format("{}_{}_linux_{}.{}", prefix, version, alias, extension));
    names.push_back(fmt::format("{}_{}_{}.{}", prefix, version, alias, extension));
  }
}

void add_dmg_names(std::vector<std::string>& names, std::string_view prefix, std::string_view version,
                   std::string_view architecture) {
  std::string_view tag;
  std::string_view alternative;
  // On x86_64 both names use "x64" and differ only by "_macos"; aarch64 uses "arm64" in the first
  // and "aarch64" in the second.
  if (architecture == "x86_64") {
    tag = "x64";
    alternative = "x64";
  } else if (architecture == "aarch64") {
    tag = "arm64";
    alternative = "aarch64";
  } else {
    return;
  }
  names.push_back(fmt::format("{}_{}_macos_{}.dmg", prefix, version, tag));
  names.push_back(fmt::format("{}_{}_{}.dmg", prefix, version, alternative));
}

}  // namespace

std::string build_architecture() {
#if defined(__x86_64__)
  // Chosen at compile time from the target's predefined macros.
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::vector<std::string> asset_arch(std::string_view architecture) {
  if (architecture == "x86_64") return {"amd64", "x86_64"};
  if (architecture == "aarch64") return {"arm64", "aarch64"};
  return {};
}

bool is_asset_arch_tag(std::string_view text) { return text == "x64" || text == "arm64"; }

std::vector<std::string> select_release_asset(std::span<const std::string_view> prefixes, std::string_view version,
                                              std::string_view architecture, PackageKind kind) {
  std::vector<std::string> names;
  // The prefix is the outer loop, which gives the "every name for the first prefix, then the next"
  // order.
  for (const auto prefix : prefixes) {
    switch (kind) {
      case PackageKind::Exe:
        add_exe_names(names, prefix, version, architecture);
        break;
      case PackageKind::AppImage:
        add_linux_names(names, prefix, version, architecture, "AppImage");
        break;
      case PackageKind::Deb:
        add_linux_names(names, prefix, version, architecture, "deb");
        break;
      case PackageKind::Dmg:
        add_dmg_names(names, prefix, version, architecture);
        break;
    }
  }
  return names;
}

}  // namespace vantrel::self_update
