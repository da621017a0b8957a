/*
 * Finds, compares and rates the scrcpy version of a runtime directory. Versions are "plain"
 * strings of digits and dots; parse_version turns them into 64-bit parts and compare_versions
 * orders them, padding the shorter one with zeros. probe_scrcpy_version first runs the directory's
 * scrcpy with "--version" and scans stdout, then stderr, for the word after "scrcpy". If that
 * gives nothing, it falls back to the version carried in the directory's own name.
 * compat_status_for compares the result with kPinnedScrcpyVersion, and to_json writes that status
 * out.
 */
#include "runtime/version_compat.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/process.hpp"
#include "platform/unicode_space.hpp"
#include "platform/utf8_text.hpp"
#include "runtime/runtime_dir.hpp"
#include "runtime/scrcpy_tool.hpp"

namespace vantrel::runtime {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// std::ranges::equal with a predicate also requires equal lengths, so "scrcpy" never matches
// "scrcpy2"; only A-Z are folded and all other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Every leading 'v' is stripped, so "vv2.4" yields "2.4", while "v2.4-rc" is rejected because it
// is not plain.
std::optional<std::string> version_in_word(std::string_view word) {
  while (!word.empty() && word.front() == 'v') word.remove_prefix(1);
  if (!is_plain_version(word)) return std::nullopt;
  return std::string(word);
}

std::optional<std::string> version_from_run_output(const platform::CapturedRun& run) {
  // stderr is only consulted when stdout yields no version.
  if (auto found = parse_scrcpy_version_output(platform::utf8_lossy(run.out))) return found;
  return parse_scrcpy_version_output(platform::utf8_lossy(run.err));
}

std::optional<std::string> version_from_dir(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  // A directory that is missing, unreadable or empty gives no version, so the name fallback only
  // applies to a directory with at least one entry.
  if (error || entries == std::filesystem::directory_iterator()) return std::nullopt;
  auto kind = platform_asset_kind();
  // Without an asset kind there is no platform tag to match the directory name against.
  if (!kind) return std::nullopt;
  // The last component as the path names it: "a/b/", "a/b/." and "a/b" all end in "b".
  std::filesystem::path named = dir;
  // Trailing empty or "." components are dropped so the real last name is found; the loop stops at
  // a root such as "/", whose empty filename is then rejected below.
  while (named.has_relative_path() && (!named.has_filename() || named.filename() == ".")) {
    named = named.parent_path();
  }
  std::string name = named.filename().string();
  // Names that cannot carry a version ("", "." or "..") and names that are not valid UTF-8 are
  // refused before matching.
  if (name.empty() || name == "." || name == ".." || !platform::is_valid_utf8(name)) return std::nullopt;
  return version_from_dir_name(name, kind->tag);
}

}  // namespace

bool is_plain_version(std::string_view text) {
  // Examples: "1.2" is plain, while ".1", "1.", "1..2" and "" are not; because of these rules,
  // every dot-separated part is a non-empty run of digits.
  if (text.empty() || !is_ascii_digit(text.front()) || !is_ascii_digit(text.back())) return false;
  if (text.find("..") != std::string_view::npos) return false;
  return std::ranges::all_of(text, [](char c) { return is_ascii_digit(c) || c == '.'; });
}

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
  if (!is_plain_version(text)) return std::nullopt;
  std::vector<std::uint64_t> parts;
  while (true) {
    std::size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    std::uint64_t value = 0;
    // from_chars reports result_out_of_range for a part above 2^64-1, which makes the whole
    // version unparseable; for example "2.4.1" gives the parts 2, 4, 1.
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

VersionOrder compare_versions(std::string_view a, std::string_view b) {
  auto left = parse_version(a);
  auto right = parse_version(b);
  if (!left || !right) return VersionOrder::Unknown;
  // The shorter list is padded with zeros and parts are compared as numbers: "1.2" equals "1.2.0",
  // and "1.10" is Greater than "1.9".
  std::size_t length = std::max(left->size(), right->size());
  left->resize(length, 0);
  right->resize(length, 0);
  for (std::size_t i = 0; i < length; ++i) {
    if ((*left)[i] < (*right)[i]) return VersionOrder::Less;
    if ((*left)[i] > (*right)[i]) return VersionOrder::Greater;
  }
  return VersionOrder::Equal;
}

std::optional<std::string> parse_scrcpy_version_output(std::string_view text) {
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // The line is cut before the rest is advanced; a CRLF line loses its '\r' here, but a final
    // line without '\n' keeps any '\r' it ends with.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto words = platform::split_unicode_whitespace(line);
    for (std::size_t i = 0; i < words.size();) {
      if (!equals_ignoring_ascii_case(words[i], "scrcpy")) {
        ++i;
        continue;
      }
      // "scrcpy" as the last word of a line ends that line's scan, and scanning goes on with the
      // next line.
      if (i + 1 >= words.size()) break;
      if (auto found = version_in_word(words[i + 1])) return found;
      // When the word after "scrcpy" is not a version, both words are skipped, so that following
      // word is never itself tested as "scrcpy"; "scrcpy v2.4 (x)" yields "2.4".
      i += 2;
    }
  }
  return std::nullopt;
}

std::optional<std::string> version_from_dir_name(std::string_view dir_name, std::string_view platform_tag) {
  // Only the exact prefix "scrcpy-<tag>-" matches, and only one leading 'v' is removed here,
  // unlike in version_in_word.
  std::string prefix = "scrcpy-" + std::string(platform_tag) + "-";
  if (!dir_name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = dir_name.substr(prefix.size());
  if (rest.starts_with('v')) rest.remove_prefix(1);
  auto run_end = std::ranges::find_if(rest, [](char c) { return !is_ascii_digit(c) && c != '.'; });
  // The version is the leading run of digits and dots, trimmed of trailing dots: with tag "T",
  // "scrcpy-T-v3.1.2-x" gives "3.1.2" and "scrcpy-T-3.1.zip" gives "3.1".
  rest = rest.substr(0, static_cast<std::size_t>(run_end - rest.begin()));
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  if (!is_plain_version(rest)) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> probe_scrcpy_version(const std::filesystem::path& dir, std::chrono::milliseconds limit) {
  auto program = scrcpy_program(dir);
  std::error_code error;
  // The error_code overload does not throw; a missing program or a failed check goes straight to
  // the directory-name fallback.
  if (std::filesystem::is_regular_file(program, error)) {
    platform::SpawnOptions options;
    options.program = program;
    options.args = scrcpy_version_args();
    // A run that fails to start, cannot be waited for or outlives the limit gives no version.
    if (auto run = platform::run_captured(std::move(options), limit)) {
      if (auto found = version_from_run_output(*run)) return found;
    }
  }
  // Reached when there is no program file, the run gave nothing, or its output held no version.
  return version_from_dir(dir);
}

void to_json(nlohmann::ordered_json& out, const CompatStatus& status) {
  out = nlohmann::ordered_json::object();
  out["bestFit"] = status.bestFit;
  out["installed"] = status.installed;
  out["status"] = status.status;
  out["direction"] = status.direction;
}

CompatStatus compat_status_for(const std::optional<std::string>& installed) {
  // These are the defaults for a missing installed version, and they are kept for an unparseable
  // one: installed "unknown", status "mismatch", direction "unknown".
  CompatStatus status{std::string(kPinnedScrcpyVersion), "unknown", "mismatch", "unknown"};
  if (!installed) return status;
  // The installed version is the left operand, so Greater means the installed scrcpy is newer than
  // the pinned one.
  switch (compare_versions(*installed, kPinnedScrcpyVersion)) {
    case VersionOrder::Equal:
      return {status.bestFit, *installed, "ok", "equal"};
    case VersionOrder::Greater:
      return {status.bestFit, *installed, "mismatch", "newer"};
    case VersionOrder::Less:
      return {status.bestFit, *installed, "mismatch", "older"};
    // An installed string that is not a plain version falls through to the defaults, and the
    // string itself is not reported.
    case VersionOrder::Unknown:
      break;
  }
  return status;
}

}  // namespace vantrel::runtime
