#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/user_error.hpp"

namespace vantrel::session {

// One app of a device as scrcpy lists it. Name and package are the device's text: any characters (invalid
// UTF-8 replaced), to be shown as text and escaped before they go into a log line.
struct AppEntry {
  std::string name;
  std::string package;
  bool system = false;

  bool operator==(const AppEntry&) const = default;
};

// Keys name, package, system.
void to_json(nlohmann::ordered_json& out, const AppEntry& entry);

// Most bytes of each captured output that are read.
inline constexpr std::size_t kMaxAppListOutputBytes = 4 * 1024 * 1024;

// The first kMaxAppListOutputBytes of an output, decoded as UTF-8 with invalid sequences replaced.
std::string decode_app_list_output(std::string_view bytes);

// The standard output, followed by a line feed and the whole standard error when that holds more than
// white space.
std::string combine_app_list_output(std::string_view out, std::string_view err);

// The last 500 characters of a text, trimmed, without carriage returns: the end of an output as an error
// detail.
std::string output_tail(std::string_view text);

// The apps of scrcpy's listing, in its order. An entry line starts with " * " (system app) or " - ",
// followed by the name in a column 30 UTF-16 units wide and the package after it; a name too long for
// its column is followed by the package on the next line. Entries without a name or with a package that
// is not exactly one word are dropped.
std::vector<AppEntry> parse_app_list(std::string_view text);

// The answer for a finished listing: "apps.unsupportedVersion" when scrcpy did not know the option, the
// entries, an empty list for a clean run that printed only the header, else "apps.listFailed" with the
// end of the output.
std::expected<std::vector<AppEntry>, config::UserError> app_list_result(std::string_view combined_output,
                                                                        bool clean_exit);

}  // namespace vantrel::session
