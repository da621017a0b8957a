#include "session/app_list_parser.hpp"

#include <algorithm>
#include <optional>

#include "platform/ascii_text.hpp"
#include "platform/unicode_space.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::session {
namespace {

// Columns of scrcpy's listing, in UTF-16 code units.
constexpr std::size_t kNameStart = 3;
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kPackageColumnGap = kNameStart + kNameWidth;  // the blank between name and package
constexpr std::size_t kPackageStart = kPackageColumnGap + 1;
constexpr std::size_t kMinFixedLineUnits = kPackageStart + 1;

constexpr std::size_t kTailCharacters = 500;
constexpr std::string_view kListHeader = "List of apps:";
constexpr std::string_view kNoList = "未读取到应用列表";

// Where the name column ends and the package begins, when the line has the fixed form: at least 35
// UTF-16 units with a blank at unit 33. Columns count UTF-16 units, so a character outside the BMP takes
// two; as the name starts after the ASCII marker and ends at a blank, no cut can split a character.
struct FixedColumns {
  std::size_t name_end = 0;
  std::size_t package_start = 0;
};

std::optional<FixedColumns> fixed_columns(std::string_view line) {
  std::size_t units = 0;
  std::size_t at = 0;
  std::optional<std::size_t> gap;
  while (at < line.size() && units < kMinFixedLineUnits) {
    if (units == kPackageColumnGap) gap = at;
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++units;
      ++at;
      continue;
    }
    // The text was made valid UTF-8 before, so every position decodes.
    const auto decoded = platform::decode_utf8_at(line, at);
    units += decoded->code_point >= 0x10000 ? 2 : 1;
    at += decoded->length;
  }
  if (units < kMinFixedLineUnits || !gap || line[*gap] != ' ') return std::nullopt;
  return FixedColumns{*gap, *gap + 1};
}

std::string_view trimmed(std::string_view text) { return platform::trim_unicode_whitespace(text); }

std::string_view without_trailing_carriage_returns(std::string_view line) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The lines of a text one at a time, each without its line feed and trailing carriage returns.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  std::optional<std::string_view> next() {
    if (done_) return std::nullopt;
    const std::size_t end = rest_.find('\n');
    const std::string_view line = without_trailing_carriage_returns(rest_.substr(0, end));
    if (end == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(end + 1);
    }
    return line;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The line itself when it is valid UTF-8, else its repaired copy kept in `storage`. A broken sequence
// never spans a line feed, so repairing line by line gives what repairing the whole text would.
std::string_view valid_utf8(std::string_view line, std::string& storage) {
  if (platform::is_valid_utf8(line)) return line;
  storage = platform::utf8_lossy(line);
  return storage;
}

// For a trimmed, non-empty text: no white space inside.
bool is_one_word(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform::decode_utf8_at(text, at);
    if (platform::is_unicode_whitespace(decoded->code_point)) return false;
    at += decoded->length;
  }
  return true;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

void to_json(nlohmann::ordered_json& out, const AppEntry& entry) {
  out = nlohmann::ordered_json::object();
  out["name"] = entry.name;
  out["package"] = entry.package;
  out["system"] = entry.system;
}

std::string decode_app_list_output(std::string_view bytes) {
  return platform::utf8_lossy(bytes.substr(0, kMaxAppListOutputBytes));
}

std::string combine_app_list_output(std::string_view out, std::string_view err) {
  std::string combined(out);
  if (!platform::trim_unicode_whitespace(err).empty()) {
    combined += '\n';
    combined += err;
  }
  return combined;
}

std::string output_tail(std::string_view text) {
  const std::string valid = platform::utf8_lossy(text);
  // Step back over the last 500 characters: every byte that does not continue a sequence starts one.
  std::size_t start = valid.size();
  std::size_t characters = 0;
  while (start > 0 && characters < kTailCharacters) {
    --start;
    if ((static_cast<unsigned char>(valid[start]) & 0xC0) != 0x80) ++characters;
  }
  std::string tail(platform::trim_unicode_whitespace(std::string_view(valid).substr(start)));
  std::erase(tail, '\r');
  return tail;
}

std::vector<AppEntry> parse_app_list(std::string_view text) {
  std::vector<AppEntry> entries;
  LineReader lines(text);
  std::string repaired_line;
  std::string repaired_next;
  while (const auto raw = lines.next()) {
    const bool system = raw->starts_with(" * ");
    if (!system && !raw->starts_with(" - ")) continue;
    const std::string_view line = valid_utf8(*raw, repaired_line);

    std::string_view name;
    std::string_view package;
    if (const auto columns = fixed_columns(line)) {
      name = trimmed(line.substr(kNameStart, columns->name_end - kNameStart));
      package = trimmed(line.substr(columns->package_start));
    } else {
      name = trimmed(line.substr(kNameStart));
      // The next line belongs to this entry whatever it holds.
      if (const auto next = lines.next()) {
        const std::string_view continuation = trimmed(valid_utf8(*next, repaired_next));
        if (!continuation.starts_with('[')) package = continuation;
      }
    }
    if (name.empty() || package.empty() || !is_one_word(package)) continue;
    entries.push_back({std::string(name), std::string(package), system});
  }
  return entries;
}

std::expected<std::vector<AppEntry>, config::UserError> app_list_result(std::string_view combined_output,
                                                                        bool clean_exit) {
  const std::string lower = platform::ascii_lower(combined_output);
  if (contains(lower, "list-apps") &&
      (contains(lower, "unrecognized option") || contains(lower, "unknown option") || contains(lower, "invalid option"))) {
    return std::unexpected(
        config::user_error_with_detail(config::make_user_error("apps.unsupportedVersion"), output_tail(combined_output)));
  }

  std::vector<AppEntry> entries = parse_app_list(combined_output);
  if (!entries.empty() || (clean_exit && contains(combined_output, kListHeader))) return entries;

  const std::string tail = output_tail(combined_output);
  return std::unexpected(config::user_error_with_detail(config::make_user_error("apps.listFailed"),
                                                        tail.empty() ? kNoList : std::string_view(tail)));
}

}  // namespace vantrel::session
