/*
 * Turns outside bytes into text for one log line. Invalid UTF-8 is replaced first. Then each code
 * point is either copied as it is or, when it is a C0 control, DEL or a C1 control, written as an
 * escape.
 */
#include "platform/printable_text.hpp"

#include <fmt/format.h>

#include "platform/utf8_text.hpp"

namespace vantrel::platform {
namespace {

// C0 is below 0x20, DEL is 0x7F, and C1 is 0x80..0x9F.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void append_escape(std::string& out, char32_t c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x80) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
  } else {
    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
  }
}

}  // namespace

std::string printable_text(std::string_view bytes) {
  const std::string text = utf8_lossy(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // The text is valid UTF-8 now, so every position decodes.
    const auto decoded = decode_utf8_at(text, at);
    if (is_control(decoded->code_point)) {
      append_escape(out, decoded->code_point);
    } else {
      // Copies the code point's original bytes, all length of them, rather than re-encoding it.
      out.append(text, at, decoded->length);
    }
    at += decoded->length;
  }
  return out;
}

}  // namespace vantrel::platform
