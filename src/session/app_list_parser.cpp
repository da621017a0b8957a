#include "session/app_list_parser.hpp"

#include <algorithm>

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

// Valid UTF-8 in, UTF-16 out.
std::u16string to_utf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform::decode_utf8_at(text, at);
    const char32_t c = decoded ? decoded->code_point : U'\uFFFD';
    at += decoded ? decoded->length : 1;
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A column cut may split a surrogate pair; the lone half becomes U+FFFD.
std::string from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, U'\uFFFD');
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::string trimmed(std::string_view text) { return std::string(platform::trim_unicode_whitespace(text)); }

std::string_view without_trailing_carriage_returns(std::string_view line) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    lines.push_back(without_trailing_carriage_returns(text.substr(0, end)));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

bool is_one_word(std::string_view text) { return platform::split_unicode_whitespace(text).size() == 1; }

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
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
  const std::string valid = platform::utf8_lossy(text);
  const std::vector<std::string_view> lines = split_lines(valid);

  std::vector<AppEntry> entries;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const bool system = line.starts_with(" * ");
    if (!system && !line.starts_with(" - ")) continue;

    const std::u16string units = to_utf16(line);
    const std::u16string_view view = units;
    AppEntry entry{.name = {}, .package = {}, .system = system};
    if (units.size() >= kMinFixedLineUnits && units[kPackageColumnGap] == u' ') {
      entry.name = trimmed(from_utf16(view.substr(kNameStart, kNameWidth)));
      entry.package = trimmed(from_utf16(view.substr(kPackageStart)));
    } else {
      entry.name = trimmed(from_utf16(view.substr(kNameStart)));
      // The next line belongs to this entry whatever it holds.
      if (i + 1 < lines.size()) {
        ++i;
        const std::string next = trimmed(lines[i]);
        if (!next.empty() && !next.starts_with('[')) entry.package = next;
      }
    }
    if (entry.name.empty() || entry.package.empty() || !is_one_word(entry.package)) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::expected<std::vector<AppEntry>, config::UserError> app_list_result(std::string_view combined_output,
                                                                        bool clean_exit) {
  const std::string lower = ascii_lower(combined_output);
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
