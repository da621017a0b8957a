#include "platform/user_dirs.hpp"

#include "platform/file_io.hpp"

namespace vantrel::platform {
namespace {

constexpr std::string_view kVideosKey = "XDG_VIDEOS_DIR";
constexpr std::string_view kHomeVariable = "$HOME";
// The file is a few lines; anything far larger is not one the desktop wrote.
constexpr std::uint64_t kUserDirsMaxSize = 64 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The shell word at the start of a value: inside double quotes a backslash keeps the next character as it
// is; without quotes the word ends at the first blank.
std::optional<std::string> unquoted(std::string_view value) {
  if (value.empty() || value.front() != '"') return std::string(value.substr(0, value.find_first_of(" \t")));
  std::string word;
  for (std::size_t at = 1; at < value.size(); ++at) {
    const char c = value[at];
    if (c == '"') return word;
    if (c == '\\' && at + 1 < value.size()) {
      word += value[++at];
    } else {
      word += c;
    }
  }
  return std::nullopt;  // no closing quote
}

std::optional<std::filesystem::path> resolved_entry(std::string_view word, const std::optional<std::string>& home) {
  if (word.starts_with(kHomeVariable)) {
    const std::string_view rest = word.substr(kHomeVariable.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // $HOMEX is another variable
    const auto home_dir = absolute_dir_of(home);
    if (!home_dir) return std::nullopt;
    return std::filesystem::path(home_dir->string() + std::string(rest));
  }
  if (word.empty() || word.front() != '/') return std::nullopt;
  return std::filesystem::path(word);
}

}  // namespace

std::optional<std::filesystem::path> absolute_dir_of(const std::optional<std::string>& variable) {
  if (!variable || variable->empty() || !std::filesystem::path(*variable).is_absolute()) return std::nullopt;
  return std::filesystem::path(*variable);
}

std::optional<std::filesystem::path> videos_dir_from_user_dirs(std::string_view text,
                                                               const std::optional<std::string>& home) {
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim_blanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with(kVideosKey)) continue;
    line = trim_blanks(line.substr(kVideosKey.size()));
    if (!line.starts_with('=')) continue;
    const auto word = unquoted(trim_blanks(line.substr(1)));
    if (!word) continue;
    // A later entry overrides an earlier one, as when the shell reads the file.
    if (auto dir = resolved_entry(*word, home)) found = std::move(dir);
  }
  return found;
}

std::optional<std::filesystem::path> user_videos_dir(const Environment& env) {
  const auto home = env.get("HOME");
  std::optional<std::filesystem::path> config_dir = absolute_dir_of(env.get("XDG_CONFIG_HOME"));
  if (!config_dir) {
    if (const auto home_dir = absolute_dir_of(home)) config_dir = *home_dir / ".config";
  }
  if (config_dir) {
    // A missing or unreadable file is the common case of a desktop without user folders.
    if (const auto text = read_whole_file(*config_dir / "user-dirs.dirs", kUserDirsMaxSize)) {
      if (auto dir = videos_dir_from_user_dirs(*text, home)) return dir;
    }
  }
  if (const auto home_dir = absolute_dir_of(home)) return *home_dir / "Videos";
  return std::nullopt;
}

}  // namespace vantrel::platform
