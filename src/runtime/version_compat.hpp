#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::runtime {

// Non-empty, only ASCII digits and ".", a digit at both ends, no "..".
bool is_plain_version(std::string_view text);
// The dot-separated parts of a plain version; nullopt when not plain or a part overflows 64 bits.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

enum class VersionOrder { Less, Equal, Greater, Unknown };
// Missing trailing parts count as zero.
VersionOrder compare_versions(std::string_view a, std::string_view b);

// The word after a word "scrcpy" (any case) on a line, leading "v"s removed, when it is plain.
std::optional<std::string> parse_scrcpy_version_output(std::string_view text);
// The version a runtime directory's name carries ("scrcpy-<tag>-v1.2.3..."), when plain.
std::optional<std::string> version_from_dir_name(std::string_view dir_name, std::string_view platform_tag);

// How long the "--version" run may take before it counts as giving no version.
inline constexpr std::chrono::milliseconds kVersionProbeLimit{10'000};

// The runtime's scrcpy version from its "--version" output, else from the directory's name when the
// directory is not empty; never fails.
std::optional<std::string> probe_scrcpy_version(const std::filesystem::path& dir,
                                                std::chrono::milliseconds limit = kVersionProbeLimit);

struct CompatStatus {
  std::string bestFit;
  std::string installed;
  std::string status;
  std::string direction;

  bool operator==(const CompatStatus&) const = default;
};
void to_json(nlohmann::ordered_json& out, const CompatStatus& status);

CompatStatus compat_status_for(const std::optional<std::string>& installed);

}  // namespace vantrel::runtime
