/*
 * Splits user text into arguments in one pass over its UTF-8 code points. It tracks an open quote
 * and whether the current token has seen any quote, so a quoted empty text still yields a token.
 */
#include "options/custom_args.hpp"

#include <optional>

#include "options/option_space.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::options {

std::vector<std::string> split_custom_args(std::string_view text) {
  std::vector<std::string> tokens;
  std::string token;
  bool quoted = false;
  std::optional<char> open_quote;

  // A token is kept when it has text or was quoted, so '' gives one empty argument while runs of
  // spaces give none.
  const auto end_token = [&] {
    if (!token.empty() || quoted) tokens.push_back(std::move(token));
    token.clear();
    quoted = false;
  };

  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform::decode_utf8_at(text, at);
    // A byte that does not decode is taken alone, as one byte of token text.
    const std::size_t length = decoded ? decoded->length : 1;
    const char c = text[at];
    if (open_quote) {
      if (c == *open_quote) {
        open_quote.reset();
      } else {
        token.append(text.substr(at, length));
      }
    } else if (c == '"' || c == '\'') {
      open_quote = c;
      quoted = true;
    } else if (decoded && is_option_space(decoded->code_point)) {
      end_token();
    } else {
      token.append(text.substr(at, length));
    }
    at += length;
  }
  end_token();
  return tokens;
}

}  // namespace vantrel::options
