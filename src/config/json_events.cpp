/*
 * Turns JSON into a flat list of events, from either text or an already-parsed value, so one
 * reader can walk both. For text, json_text_events feeds the bytes through CountingIterator into
 * nlohmann's SAX parser with an EventCollector attached. The iterator writes each new read
 * position into a pointer that the collector shares, and the collector uses it to place where
 * strings, literals and brackets end. The collector also tracks the open containers and which
 * token must come next, so on a parse error it rereads the text after the last good token to
 * choose its own message and offset. json_value_events walks a parsed value recursively and leaves
 * every offset at zero.
 */
#include "config/json_events.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vantrel::config {

namespace {

using nlohmann::json;

// Caps the up-front reservation at 1,048,576 events, so a very large text does not reserve memory
// in proportion before any event exists.
constexpr std::size_t kReservedEventsAtMost = 1 << 20;

bool is_json_whitespace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Hands the text to the parser byte by byte and records how far it has read, which places the end of
// every string token without scanning it again.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // Every copy, including the end iterator, writes to the same read_up_to, and each increment
  // stores the new position there, so it always shows how far the parser has read.
  CountingIterator(const char* at, const char** read_up_to) : at_(at), read_up_to_(read_up_to) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *read_up_to_ = at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Only positions are compared, which is how the end iterator at begin + size stops the parser.
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char** read_up_to_ = nullptr;
};

// What the parser expects next; chooses the message of a syntax error.
enum class Expect { TopValue, TopDone, ArrayFirst, ArrayNext, ObjectFirstKey, ObjectColon, ObjectNext };

// Collects the parser's events with their offsets. The offsets follow the text: a token starts after
// the white space and the one separator that follow the previous token.
class EventCollector {
 public:
  // `read_up_to` must point into `text`, because read_offset subtracts text_.data() from it.
  EventCollector(std::string_view text, const char** read_up_to, std::vector<JsonEvent>& events)
      : text_(text), read_up_to_(read_up_to), events_(events) {}

  // A literal's start comes from its fixed length: "null" and "true" are 4 bytes and "false" is 5,
  // counted back from the read offset.
  bool null() { return scalar(JsonEventKind::Null, 4); }
  bool boolean(bool value) {
    events_.push_back(token(JsonEventKind::Bool, value ? 4 : 5));
    events_.back().boolean = value;
    return after_value();
  }
  bool number_integer(json::number_integer_t value) {
    JsonEvent event = number_token(JsonEventKind::Signed);
    // The parser gives a signed integer only for a number written with a minus.
    event.signed_value = value;
    events_.push_back(std::move(event));
    return after_value();
  }
  bool number_unsigned(json::number_unsigned_t value) {
    JsonEvent event = number_token(JsonEventKind::Unsigned);
    event.unsigned_value = value;
    events_.push_back(std::move(event));
    return after_value();
  }
  // The parser's own spelling of the number is ignored, and number_token finds the offsets
  // instead.
  bool number_float(json::number_float_t value, const json::string_t&) {
    JsonEvent event = number_token(JsonEventKind::Float);
    event.float_value = value;
    events_.push_back(std::move(event));
    return after_value();
  }
  bool string(json::string_t& value) {
    push_text(JsonEventKind::String, value);
    return after_value();
  }
  bool binary(json::binary_t&) { return after_value(); }  // JSON text has no binary values
  // Sets prev_end_ and the expectation itself instead of calling after_value, because a key is
  // followed by a colon, not by a value separator.
  bool key(json::string_t& value) {
    push_text(JsonEventKind::Key, value);
    prev_end_ = events_.back().end;
    expect_ = Expect::ObjectColon;
    return true;
  }
  bool start_object(std::size_t) { return open(JsonEventKind::BeginObject, false); }
  bool end_object() { return close(JsonEventKind::EndObject); }
  bool start_array(std::size_t) { return open(JsonEventKind::BeginArray, true); }
  bool end_array() { return close(JsonEventKind::EndArray); }

  // `position` counts the bytes the parser consumed, so a value above the text size means it ran
  // out of input. For example, with "[1,", p lands on the comma, q reaches 3, and the error is
  // "EOF while parsing a value" at 3. With "[1,]" it is "trailing comma" at 4, just past the
  // bracket.
  bool parse_error(std::size_t position, const std::string&, const json::exception& failure) {
    const bool at_eof = position > text_.size();
    const std::size_t p = skip_json_whitespace(text_, prev_end_);
    switch (expect_) {
      case Expect::TopValue:
        return value_error(p, at_eof, position, failure);
      case Expect::TopDone:
        return fail("trailing characters", p + 1);
      case Expect::ArrayFirst:
        if (p >= text_.size()) return fail("EOF while parsing a list", text_.size());
        return value_error(p, at_eof, position, failure);
      case Expect::ArrayNext: {
        if (p >= text_.size()) return fail("EOF while parsing a list", text_.size());
        if (text_[p] != ',') return fail("expected `,` or `]`", p + 1);
        const std::size_t q = skip_json_whitespace(text_, p + 1);
        if (q >= text_.size()) return fail("EOF while parsing a value", text_.size());
        if (text_[q] == ']') return fail("trailing comma", q + 1);
        return value_error(q, at_eof, position, failure);
      }
      case Expect::ObjectFirstKey:
        if (p >= text_.size()) return fail("EOF while parsing an object", text_.size());
        if (text_[p] == '"') return string_error(at_eof, position, failure);
        return fail("key must be a string", p + 1);
      case Expect::ObjectColon: {
        if (p >= text_.size()) return fail("EOF while parsing an object", text_.size());
        if (text_[p] != ':') return fail("expected `:`", p + 1);
        const std::size_t q = skip_json_whitespace(text_, p + 1);
        if (q >= text_.size()) return fail("EOF while parsing a value", text_.size());
        return value_error(q, at_eof, position, failure);
      }
      case Expect::ObjectNext: {
        if (p >= text_.size()) return fail("EOF while parsing an object", text_.size());
        if (text_[p] != ',') return fail("expected `,` or `}`", p + 1);
        const std::size_t q = skip_json_whitespace(text_, p + 1);
        if (q >= text_.size()) return fail("EOF while parsing a value", text_.size());
        if (text_[q] == '}') return fail("trailing comma", q + 1);
        if (text_[q] == '"') return string_error(at_eof, position, failure);
        return fail("key must be a string", q + 1);
      }
    }
    return fail("expected value", p + 1);
  }

 private:
  // The number of bytes the parser has consumed so far.
  std::size_t read_offset() const { return static_cast<std::size_t>(*read_up_to_ - text_.data()); }

  // Skips white space and at most one comma or colon after the previous token. For example, after
  // "[1, 2" with prev_end_ 2, the comma is passed and the token starts at 4.
  std::size_t token_start() const {
    std::size_t p = skip_json_whitespace(text_, prev_end_);
    if (p < text_.size() && (text_[p] == ',' || text_[p] == ':')) p = skip_json_whitespace(text_, p + 1);
    return p;
  }

  // A string token ends where the parser stopped reading.
  void push_text(JsonEventKind kind, json::string_t& value) {
    JsonEvent event;
    event.kind = kind;
    event.start = token_start();
    event.end = read_offset();
    event.text = std::move(value);
    events_.push_back(std::move(event));
  }

  // A literal token ends where the parser stopped reading.
  JsonEvent token(JsonEventKind kind, std::size_t length) const {
    JsonEvent event;
    event.kind = kind;
    event.end = read_offset();
    event.start = event.end - length;
    return event;
  }

  // A number's end is found by its grammar: the parser reads one byte past every number.
  JsonEvent number_token(JsonEventKind kind) const {
    // The parser has already read one byte past a number, so the read offset cannot mark its end.
    JsonEvent event;
    event.kind = kind;
    event.start = token_start();
    std::size_t p = event.start;
    auto digits = [&] {
      while (p < text_.size() && is_digit(text_[p])) ++p;
    };
    if (p < text_.size() && text_[p] == '-') ++p;
    if (p < text_.size() && text_[p] == '0') {
      ++p;
    } else {
      digits();
    }
    // A dot counts only when a digit follows it. For example, "-0.5e+3" advances through '-', '0',
    // ".5" and "e+3", giving an end 7 bytes past the start.
    if (p + 1 < text_.size() && text_[p] == '.' && is_digit(text_[p + 1])) {
      ++p;
      digits();
    }
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
      ++p;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      digits();
    }
    event.end = p;
    return event;
  }

  bool scalar(JsonEventKind kind, std::size_t length) {
    events_.push_back(token(kind, length));
    return after_value();
  }

  bool after_value() {
    prev_end_ = events_.back().end;
    if (containers_.empty()) {
      expect_ = Expect::TopDone;
    } else {
      expect_ = containers_.back() ? Expect::ArrayNext : Expect::ObjectNext;
    }
    return true;
  }

  bool open(JsonEventKind kind, bool is_array) {
    const std::size_t end = read_offset();
    // Refuses a 128th nesting level. The false return stops the parser, and the error sits just
    // past the refused bracket.
    if (containers_.size() + 1 > kMaxJsonDepth) return fail("recursion limit exceeded", end);
    JsonEvent event;
    event.kind = kind;
    // A bracket is the single byte just before the read offset.
    event.start = end - 1;
    event.end = end;
    events_.push_back(std::move(event));
    prev_end_ = end;
    containers_.push_back(is_array);
    expect_ = is_array ? Expect::ArrayFirst : Expect::ObjectFirstKey;
    return true;
  }

  bool close(JsonEventKind kind) {
    JsonEvent event;
    event.kind = kind;
    event.end = read_offset();
    event.start = event.end - 1;
    events_.push_back(std::move(event));
    containers_.pop_back();
    return after_value();
  }

  // A value was expected at `p` and the token there is malformed.
  bool value_error(std::size_t p, bool at_eof, std::size_t position, const json::exception& failure) {
    if (p >= text_.size()) return fail("EOF while parsing a value", text_.size());
    const char c = text_[p];
    if (c == '"') return string_error(at_eof, position, failure);
    // A token starting with t, f or n was meant as a literal, so a misspelling is reported as
    // "expected ident" at the parser's position.
    if (c == 't' || c == 'f' || c == 'n') {
      return at_eof ? fail("EOF while parsing a value", text_.size()) : fail("expected ident", position);
    }
    if (c == '-' || is_digit(c)) {
      if (at_eof) return fail("EOF while parsing a value", text_.size());
      // Error id 406 is reported as "number out of range", and any other bad number as "invalid
      // number". The offset is clamped to the text.
      return fail(failure.id == 406 ? "number out of range" : "invalid number", std::min(position, text_.size()));
    }
    return fail("expected value", p + 1);
  }

  bool string_error(bool at_eof, std::size_t position, const json::exception& failure) {
    if (at_eof) return fail("EOF while parsing a string", text_.size());
    // The message is chosen by matching words in the library's exception text. Anything unmatched
    // is reported as an invalid escape.
    const std::string_view what = failure.what();
    if (what.find("control character") != std::string_view::npos) {
      return fail("control character (\\u0000-\\u001F) found while parsing a string", position);
    }
    if (what.find("surrogate") != std::string_view::npos) return fail("lone leading surrogate in hex escape", position);
    return fail("invalid escape", position);
  }

  // Returning false makes sax_parse stop, which is why an Error event is always the last one. Its
  // offset is clamped to the text size.
  bool fail(std::string message, std::size_t at) {
    JsonEvent event;
    event.kind = JsonEventKind::Error;
    event.text = std::move(message);
    event.start = event.end = std::min(at, text_.size());
    events_.push_back(std::move(event));
    return false;
  }

  std::string_view text_;
  const char** read_up_to_;
  std::vector<JsonEvent>& events_;
  std::vector<bool> containers_;  // true for an array
  Expect expect_ = Expect::TopValue;
  // The end offset of the last token taken. parse_error and token_start search onward from here,
  // and it is 0 before the first token.
  std::size_t prev_end_ = 0;
};

// Begin events carry the member count in unsigned_value. For example, [true] gives BeginArray with
// count 1, then Bool, then EndArray.
void append_value_events(const json& value, std::vector<JsonEvent>& events) {
  JsonEvent event;
  switch (value.type()) {
    case json::value_t::boolean:
      event.kind = JsonEventKind::Bool;
      event.boolean = value.get<bool>();
      break;
    case json::value_t::number_integer: {
      const auto number = value.get<json::number_integer_t>();
      // A value built in code holds small non-negative numbers as signed; a parsed one never does.
      if (number >= 0) {
        event.kind = JsonEventKind::Unsigned;
        event.unsigned_value = static_cast<std::uint64_t>(number);
      } else {
        event.kind = JsonEventKind::Signed;
        event.signed_value = number;
      }
      break;
    }
    case json::value_t::number_unsigned:
      event.kind = JsonEventKind::Unsigned;
      event.unsigned_value = value.get<json::number_unsigned_t>();
      break;
    case json::value_t::number_float:
      event.kind = JsonEventKind::Float;
      event.float_value = value.get<json::number_float_t>();
      break;
    case json::value_t::string:
      event.kind = JsonEventKind::String;
      event.text = value.get_ref<const json::string_t&>();
      break;
    case json::value_t::array:
      event.kind = JsonEventKind::BeginArray;
      event.unsigned_value = value.size();
      // A copy goes out first. The same event is then reused for the matching End event, which
      // therefore keeps the count as well.
      events.push_back(event);
      for (const auto& element : value) append_value_events(element, events);
      event.kind = JsonEventKind::EndArray;
      break;
    case json::value_t::object:
      event.kind = JsonEventKind::BeginObject;
      event.unsigned_value = value.size();
      events.push_back(event);
      for (const auto& [key, member] : value.items()) {
        JsonEvent name;
        name.kind = JsonEventKind::Key;
        name.text = key;
        events.push_back(std::move(name));
        append_value_events(member, events);
      }
      event.kind = JsonEventKind::EndObject;
      break;
    default:  // null, and the binary and discarded kinds that JSON never produces
      event.kind = JsonEventKind::Null;
      break;
  }
  events.push_back(std::move(event));
}

}  // namespace

std::size_t skip_json_whitespace(std::string_view text, std::size_t offset) {
  while (offset < text.size() && is_json_whitespace(text[offset])) ++offset;
  return offset;
}

TextPosition text_position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  return TextPosition{1 + static_cast<std::size_t>(std::ranges::count(before.substr(0, line_start), '\n')),
                      offset - line_start};
}

std::vector<JsonEvent> json_text_events(std::string_view text) {
  std::vector<JsonEvent> events;
  // The parser would skip a byte-order mark, but it is not JSON white space.
  if (text.starts_with("\xEF\xBB\xBF")) {
    JsonEvent error;
    error.kind = JsonEventKind::Error;
    error.text = "expected value";
    error.start = error.end = 1;
    events.push_back(std::move(error));
    return events;
  }
  // Typical JSON has a token every eight bytes or more; reserving spares the copies of a growing list.
  events.reserve(std::min<std::size_t>(text.size() / 8 + 1, kReservedEventsAtMost));
  const char* read_up_to = text.data();
  EventCollector collector(text, &read_up_to, events);
  const char* begin = text.data();
  // Strictness after the top-level value is the reader's own check, so the parser is not strict here.
  json::sax_parse(CountingIterator(begin, &read_up_to), CountingIterator(begin + text.size(), &read_up_to),
                  &collector, json::input_format_t::json, false);
  return events;
}

std::vector<JsonEvent> json_value_events(const json& value) {
  std::vector<JsonEvent> events;
  append_value_events(value, events);
  return events;
}

}  // namespace vantrel::config
