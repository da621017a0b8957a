/*
 * Validates and decodes UTF-8 under the rules for well-formed sequences. One classifier,
 * sequence_at, gives either the length of a valid sequence or the negated length of a broken
 * prefix. Decoding, validation, lossy conversion and quoting all step through the bytes with it.
 * debug_quoted first runs utf8_lossy, so its own loop only ever meets valid sequences.
 */
#include "platform/utf8_text.hpp"

#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

namespace vantrel::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence at the front of bytes, or of its maximal invalid prefix (negated).
// A return of -k means: k bytes form a broken sequence (k >= 1), skip them and emit one U+FFFD.
int sequence_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;

  int length = 0;
  // Narrowing the second byte's range rejects overlong forms after E0 and F0, surrogates after ED,
  // and values past U+10FFFF after F4. The later bytes keep the plain continuation range.
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 and above never start a sequence, so each is one broken
    // byte.
    return -1;
  }

  for (int i = 1; i < length; ++i) {
    // The result -i covers only the lead byte and the i-1 good continuations, so the offending
    // byte starts the next scan. For example, E2 82 followed by an ASCII byte gives -2, and the
    // ASCII byte is then read on its own.
    if (at + i >= bytes.size()) return -i;
    const std::uint8_t low = i == 1 ? second_low : 0x80;
    const std::uint8_t high = i == 1 ? second_high : 0xBF;
    if (byte(i) < low || byte(i) > high) return -i;
  }
  return length;
}

// Expects a sequence that sequence_at accepted; any size other than 1 to 3 is read as four bytes.
std::uint32_t decode(std::string_view sequence) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(sequence[i])); };
  switch (sequence.size()) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

std::optional<Utf8Char> decode_utf8_at(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  const int length = sequence_at(bytes, at);
  if (length < 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(length);
  return Utf8Char{static_cast<char32_t>(decode(bytes.substr(at, size))), size};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const int length = sequence_at(bytes, at);
    if (length < 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const int length = sequence_at(bytes, at);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      text.append(kReplacement);
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

std::string debug_quoted(std::string_view bytes) {
  const std::string text = utf8_lossy(bytes);
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    // The text came from utf8_lossy, so sequence_at returns a positive length here and the cast
    // cannot go negative.
    const auto length = static_cast<std::size_t>(sequence_at(text, at));
    const std::string_view sequence = std::string_view(text).substr(at, length);
    at += length;
    const std::uint32_t code_point = decode(sequence);
    switch (code_point) {
      case '\t': quoted += "\\t"; continue;
      case '\r': quoted += "\\r"; continue;
      case '\n': quoted += "\\n"; continue;
      case '\0': quoted += "\\0"; continue;
      case '"': quoted += "\\\""; continue;
      case '\\': quoted += "\\\\"; continue;
      default: break;
    }
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
    if (control) {
      quoted += fmt::format("\\u{{{:x}}}", code_point);
    } else {
      quoted.append(sequence);
    }
  }
  quoted += '"';
  return quoted;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.string()); }

}  // namespace vantrel::platform
