/*
 * Turns archive entry names into relative paths kept inside the extraction directory, treating "/"
 * and "\" alike and resolving "." and ".." as it goes.
 */
#include "install/archive_entry_path.hpp"

#include <vector>

namespace vantrel::install {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

}  // namespace

std::optional<std::filesystem::path> enclosed_entry_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  // A leading separator covers root paths and both UNC forms.
  if (!name.empty() && is_separator(name.front())) return std::nullopt;
  if (has_drive_prefix(name)) return std::nullopt;

  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Using <= lets the last component be read even after a trailing separator; "a/b/" ends with an
  // empty component, which is then dropped.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view component = name.substr(start, end - start);
    // ".." pops the previous component: "a/../b" gives b, while in "a/../../b" the second ".."
    // finds nothing to pop and the name is refused.
    if (component == "..") {
      if (components.empty()) return std::nullopt;
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }

  std::filesystem::path relative;
  for (const auto component : components) relative /= std::filesystem::path(component);
  return relative;
}

bool names_directory(std::string_view name) { return !name.empty() && is_separator(name.back()); }

}  // namespace vantrel::install
