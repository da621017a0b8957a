#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "download/release_endpoints.hpp"
#include "download/release_feed.hpp"
#include "self_update/app_update_records.hpp"

namespace vantrel::self_update {

// An asset's published digest as 64 lower-case hexadecimal digits: white space trimmed, one leading
// "sha256:" dropped; nothing when what remains is not exactly 64 hexadecimal digits.
std::optional<std::string> normalize_asset_digest(std::string_view digest);

// The release tag with white space trimmed, and the version: the tag without its leading "v"s.
struct ReleaseVersion {
  std::string tag{};
  std::string version{};
};
ReleaseVersion release_version(std::string_view tag_name);

// What the program's latest release offers this build: the refusals of a draft or prerelease, of an
// empty version, of a release without a package for the build and of a package without a usable digest,
// in that order; otherwise the candidate, its URL built from the official release base, the tag and the
// asset name (a URL the feed names is never used).
std::expected<UpdateCandidate, AppUpdateError> pick_update_candidate(const download::Release& release,
                                                                     std::string_view architecture,
                                                                     PackageKind kind,
                                                                     const download::OfficialEndpoints& endpoints);

}  // namespace vantrel::self_update
