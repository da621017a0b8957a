#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "self_update/app_update_records.hpp"

namespace vantrel::self_update {

// The product names a release asset may start with, in the order they are tried.
inline constexpr std::array<std::string_view, 2> kAssetPrefixes{"Vantrel", "Vantrel2"};

// The processor this build runs on: "x86_64", "aarch64", or another name that no asset is made for.
std::string build_architecture();

// The names an asset uses for the architecture: "amd64" and "x86_64" for x86_64, "arm64" and "aarch64"
// for aarch64, none for any other.
std::vector<std::string> asset_arch(std::string_view architecture);

// True for exactly "x64" and "arm64".
bool is_asset_arch_tag(std::string_view text);

// The asset names that fit the build, most wanted first: every name for the first prefix, then every
// name for the next. Matching them against a release is the check's job.
std::vector<std::string> select_release_asset(std::span<const std::string_view> prefixes, std::string_view version,
                                              std::string_view architecture, PackageKind kind);

}  // namespace vantrel::self_update
