/*
 * Looks through the header blocks of one tar entry for a stored name that holds a NUL byte. Each
 * extended header (pax x, X, g or GNU L, K) has its body read and then skipped along with its
 * padding. The entry's own ustar header ends the walk once its name and prefix have been checked.
 */
#include "install/tar_header_names.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vantrel::install {
namespace {

constexpr std::size_t kBlock = 512;
// These are six bytes including the NUL, so the GNU form "ustar " followed by a blank does not
// match and its prefix field is not read.
constexpr std::string_view kPosixMagic{"ustar\0", 6};

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A size field: octal digits after optional blanks, or the base-256 form that starts with 0x80.
std::optional<std::uint64_t> tar_number(std::string_view field) {
  std::uint64_t value = 0;
  const auto first = static_cast<unsigned char>(field.empty() ? 0 : field.front());
  // Base-256 form: the first byte's low six bits and every following byte make a big-endian
  // number. For example, 0x80, nine zeros, 0x02 and 0x00 read as 512.
  if ((first & 0x80) != 0) {
    if ((first & 0x40) != 0) return std::nullopt;  // negative
    value = first & 0x3f;
    for (const char byte : field.substr(1)) {
      if (value > (std::numeric_limits<std::uint64_t>::max() >> 8)) return std::nullopt;
      value = (value << 8) | static_cast<unsigned char>(byte);
    }
    return value;
  }
  std::size_t at = 0;
  while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
  // Reading stops at the first byte that is not an octal digit, so "00000001000" followed by NUL
  // gives 512 and an all-NUL field gives 0.
  for (; at < field.size() && field[at] >= '0' && field[at] <= '7'; ++at) {
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 3)) return std::nullopt;
    value = (value << 3) | static_cast<std::uint64_t>(field[at] - '0');
  }
  return value;
}

// A NUL-padded field as stored: everything up to its last byte that is not NUL.
std::string_view stored_field(std::string_view field) {
  // For example, "ab", NUL, "c", NUL, NUL gives "ab", NUL, "c", which holds a NUL.
  const std::size_t last = field.find_last_not_of('\0');
  return last == std::string_view::npos ? std::string_view{} : field.substr(0, last + 1);
}

// Records "<length> <key>=<value>\n", the length counting the whole record.
std::optional<std::string> name_in_pax_records(std::string_view records) {
  while (!records.empty()) {
    const std::size_t blank = records.find(' ');
    if (blank == std::string_view::npos || blank == 0) return std::nullopt;
    std::uint64_t length = 0;
    for (const char digit : records.substr(0, blank)) {
      // Comparing the length with the bytes left before each digit keeps the sum from overflowing.
      if (digit < '0' || digit > '9' || length > records.size()) return std::nullopt;
      length = length * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    // A length that leaves no room for a record, or runs past the body, makes the whole body
    // unreadable, and nothing is reported.
    if (length <= blank + 1 || length > records.size()) return std::nullopt;
    // For example, "12 path=abc\n" has its blank at 2 and length 12, so the record is the nine
    // bytes "path=abc\n" and 12 bytes are consumed.
    std::string_view record = records.substr(blank + 1, static_cast<std::size_t>(length) - blank - 1);
    records.remove_prefix(static_cast<std::size_t>(length));
    if (record.ends_with('\n')) record.remove_suffix(1);
    const std::size_t equals = record.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = record.substr(0, equals);
    const std::string_view value = record.substr(equals + 1);
    if ((key == "path" || key == "linkpath" || key == "GNU.sparse.name") && holds_nul(value)) {
      return std::string(value);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> tar_name_holding_nul(std::string_view headers) {
  // A trailing partial block is ignored.
  while (headers.size() >= kBlock) {
    const std::string_view header = headers.substr(0, kBlock);
    headers.remove_prefix(kBlock);
    // Offsets in the ustar layout: type flag at 156, size at 124, name from 0 to 100, magic at
    // 257, prefix from 345 to 500.
    const char type = header[156];
    if (type == 'x' || type == 'X' || type == 'g' || type == 'L' || type == 'K') {
      const auto size = tar_number(header.substr(124, 12));
      // A body that runs past the bytes given ends the search with nothing.
      if (!size || *size > headers.size()) return std::nullopt;
      const std::string_view body = headers.substr(0, static_cast<std::size_t>(*size));
      // Bodies are padded to whole blocks: a size of 30 skips 512 bytes, as does a size of 512,
      // clamped to what is left.
      headers.remove_prefix(std::min(headers.size(), (static_cast<std::size_t>(*size) + kBlock - 1) / kBlock * kBlock));
      if (type == 'L' || type == 'K') {
        // The name and its terminator; a NUL before the last bytes belongs to the name.
        const std::string_view name = stored_field(body);
        if (holds_nul(name)) return std::string(name);
      } else if (auto found = name_in_pax_records(body)) {
        return found;
      }
      continue;
    }
    const std::string_view name = stored_field(header.substr(0, 100));
    if (holds_nul(name)) return std::string(name);
    if (header.substr(257, kPosixMagic.size()) == kPosixMagic) {
      const std::string_view prefix = stored_field(header.substr(345, 155));
      // The reported name joins prefix and name with a slash.
      if (holds_nul(prefix)) return std::string(prefix) + "/" + std::string(name);
    }
    // A GNU volume header comes before the entry's own headers; anything else is the entry itself.
    if (type != 'V') return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vantrel::install
