/*
 * Turns config.json text, or an already-parsed JSON value, into AppConfig and its member records.
 * Either source first becomes a flat list of JsonEvent, and a Reader walks that list; each read_*
 * function consumes exactly one value's events. Records are described by tables of Field entries
 * and read through read_record, which accepts either object or array form. Every failure is thrown
 * as a ReadFailure and caught only at the public entry points, which return it as an unexpected
 * message. Only text input carries a position, shown as "at line L column C". The lenient_*
 * helpers turn loosely typed values into defaults instead of failing.
 */
#include "config/config_reader.hpp"

#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "config/json_events.hpp"
#include "platform/unicode_space.hpp"

namespace vantrel::config {

namespace {

using nlohmann::json;

// The first problem found; `offset` is set only when reading text.
struct ReadFailure {
  std::string message;
  std::optional<std::size_t> offset;
};

// Element storage reserved up front for a parsed array or object, at most about 1 MiB at once.
constexpr std::size_t kReserveBytes = 1024 * 1024;

// Walks the events of one document. Every reader below takes exactly one value's events.
class Reader {
 public:
  // `text` is a view, so the text must outlive the reader. It is present only for input read from
  // text, and that decides both whether failures carry offsets and how array ends are checked.
  Reader(std::vector<JsonEvent> events, std::optional<std::string_view> text)
      : events_(std::move(events)), text_(text) {}

  bool from_text() const { return text_.has_value(); }

  // Running past the last event is reported as EOF at the end of the text. An Error event from the
  // tokenizer becomes a failure at its end offset. Callers therefore never see Error events.
  JsonEvent& peek() {
    if (next_ >= events_.size()) fail_at("EOF while parsing a value", text_ ? text_->size() : 0);
    JsonEvent& event = events_[next_];
    if (event.kind == JsonEventKind::Error) fail_at(event.text, event.end);
    return event;
  }

  // Returns a reference into events_, so readers can move a string out of it; each event is
  // consumed only once.
  JsonEvent& next() {
    JsonEvent& event = peek();
    ++next_;
    return event;
  }

  // Where the last value read ended.
  std::size_t last_end() const { return next_ == 0 ? 0 : events_[next_ - 1].end; }

  // The offset is dropped when reading a parsed value, so those messages carry no position.
  [[noreturn]] void fail_at(std::string message, std::size_t offset) const {
    throw ReadFailure{std::move(message), from_text() ? std::optional(offset) : std::nullopt};
  }

  // A value of the wrong kind: after a scalar, or at the bracket of an array or object.
  [[noreturn]] void invalid_type(const JsonEvent& found, std::string_view expected) const {
    // A container is reported at its opening bracket (start) and a scalar just past itself (end).
    const bool container = found.kind == JsonEventKind::BeginArray || found.kind == JsonEventKind::BeginObject;
    fail_at(fmt::format("invalid type: {}, expected {}", describe(found), expected), container ? found.start : found.end);
  }

  [[noreturn]] void invalid_value(const JsonEvent& found, std::string_view expected) const {
    fail_at(fmt::format("invalid value: {}, expected {}", describe(found), expected), found.end);
  }

  // A record key given twice; reading stops after the key and the white space behind it.
  [[noreturn]] void duplicate_field(const JsonEvent& key, std::string_view name) const {
    // With no text there is nothing to skip, and fail_at drops the 0 anyway.
    fail_at(fmt::format("duplicate field `{}`", name), text_ ? skip_json_whitespace(*text_, key.end) : 0);
  }

  // After the elements an array-form record holds: the array must end here.
  void expect_array_end(std::size_t elements_read) {
    // Without text there are no characters to inspect, so surplus values are skipped and counted.
    // For example, N=4 fields followed by 2 extra values give "invalid length 6".
    if (!from_text()) {
      std::size_t extra = 0;
      while (peek().kind != JsonEventKind::EndArray) {
        skip_value();
        ++extra;
      }
      if (extra > 0) fail_at(fmt::format("invalid length {}, expected fewer elements in array", elements_read + extra), 0);
      next();
      return;
    }
    // With text, the character after the last value decides. "]" closes the array normally, ", ]"
    // is a trailing comma, and anything else is trailing characters. The offsets point one past
    // the offending character.
    const std::string_view text = *text_;
    const std::size_t p = skip_json_whitespace(text, last_end());
    if (p >= text.size()) fail_at("EOF while parsing a list", text.size());
    if (text[p] == ']') {
      next();
      return;
    }
    if (text[p] == ',') {
      const std::size_t q = skip_json_whitespace(text, p + 1);
      if (q < text.size() && text[q] == ']') fail_at("trailing comma", q + 1);
      fail_at("trailing characters", std::min(q + 1, text.size()));
    }
    fail_at("trailing characters", p + 1);
  }

  // Depth rises on each opening event and falls on each closing one. A scalar ends the loop after
  // one event, and a container ends it at its matching close. This relies on the event list being
  // balanced.
  void skip_value() {
    std::size_t depth = 0;
    do {
      switch (next().kind) {
        case JsonEventKind::BeginArray:
        case JsonEventKind::BeginObject:
          ++depth;
          break;
        case JsonEventKind::EndArray:
        case JsonEventKind::EndObject:
          --depth;
          break;
        default:
          break;
      }
    } while (depth > 0);
  }

  // Rebuilds a generic JSON value for members kept opaque (defaults, migrations, override values)
  // and for the lenient fields. String payloads are moved out of the events.
  json build_value() {
    JsonEvent& event = next();
    switch (event.kind) {
      case JsonEventKind::Null:
        return nullptr;
      case JsonEventKind::Bool:
        return event.boolean;
      case JsonEventKind::Signed:
        return event.signed_value;
      case JsonEventKind::Unsigned:
        return event.unsigned_value;
      case JsonEventKind::Float:
        return event.float_value;
      case JsonEventKind::String:
        return std::move(event.text);
      case JsonEventKind::BeginArray: {
        json array = json::array();
        while (peek().kind != JsonEventKind::EndArray) array.push_back(build_value());
        next();
        return array;
      }
      case JsonEventKind::BeginObject: {
        json object = json::object();
        auto& members = object.get_ref<json::object_t&>();
        while (true) {
          JsonEvent& key = next();
          if (key.kind == JsonEventKind::EndObject) break;
          std::string name = std::move(key.text);
          // A key repeated inside one object keeps its last value.
          members.insert_or_assign(std::move(name), build_value());
        }
        return object;
      }
      default:
        // Reached for a closing event or a key where a value should start; fail_at never returns.
        fail_at("expected value", event.end);
    }
  }

  // How many elements a parsed array or object holds, for reserving; unknown when reading text.
  std::size_t reserve_hint(std::size_t element_size) const {
    if (from_text() || next_ == 0) return 0;
    const JsonEvent& open = events_[next_ - 1];
    return std::min(open.unsigned_value, static_cast<std::uint64_t>(kReserveBytes / element_size));
  }

 private:
  // Builds the wording of the type and value messages. A float printed without '.', 'e', 'E', 'n'
  // or 'a' gains ".0", so 3 reads "3.0", while "1e20", "inf" and "nan" stay as printed.
  static std::string describe(const JsonEvent& event) {
    switch (event.kind) {
      case JsonEventKind::Null:
        return "null";
      case JsonEventKind::Bool:
        return fmt::format("boolean `{}`", event.boolean);
      case JsonEventKind::Signed:
        return fmt::format("integer `{}`", event.signed_value);
      case JsonEventKind::Unsigned:
        return fmt::format("integer `{}`", event.unsigned_value);
      case JsonEventKind::Float: {
        std::string number = fmt::format("{}", event.float_value);
        if (number.find_first_of(".eEna") == std::string::npos) number += ".0";
        return fmt::format("floating point `{}`", number);
      }
      case JsonEventKind::String:
        return fmt::format("string {}", quoted(event.text));
      case JsonEventKind::BeginArray:
        return "sequence";
      case JsonEventKind::BeginObject:
        return "map";
      default:
        return "unexpected token";
    }
  }

  static std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
          } else {
            out += c;
          }
      }
    }
    out += '"';
    return out;
  }

  std::vector<JsonEvent> events_;
  std::optional<std::string_view> text_;
  // The index of the next unread event; last_end and reserve_hint look one behind it.
  std::size_t next_ = 0;
};

// --- field readers ---

template <typename T>
T read_unsigned(Reader& reader, std::string_view type_name) {
  // A value too large for T, such as 70000 for u16, is an invalid value. A Signed event is also an
  // invalid value rather than an invalid type.
  const JsonEvent& event = reader.next();
  if (event.kind == JsonEventKind::Unsigned) {
    if (event.unsigned_value > std::numeric_limits<T>::max()) reader.invalid_value(event, type_name);
    return static_cast<T>(event.unsigned_value);
  }
  if (event.kind == JsonEventKind::Signed) reader.invalid_value(event, type_name);
  // invalid_type never returns, so no return statement is needed after it.
  reader.invalid_type(event, type_name);
}

std::int32_t read_i32(Reader& reader) {
  const JsonEvent& event = reader.next();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  if (event.kind == JsonEventKind::Unsigned) {
    // An Unsigned event above 2147483647 is rejected before the narrowing cast.
    if (event.unsigned_value > static_cast<std::uint64_t>(kMax)) reader.invalid_value(event, "i32");
    return static_cast<std::int32_t>(event.unsigned_value);
  }
  if (event.kind == JsonEventKind::Signed) {
    if (event.signed_value < kMin) reader.invalid_value(event, "i32");
    return static_cast<std::int32_t>(event.signed_value);
  }
  reader.invalid_type(event, "i32");
}

std::uint16_t read_u16(Reader& reader) { return read_unsigned<std::uint16_t>(reader, "u16"); }
std::uint32_t read_u32(Reader& reader) { return read_unsigned<std::uint32_t>(reader, "u32"); }
std::uint64_t read_u64(Reader& reader) { return read_unsigned<std::uint64_t>(reader, "u64"); }

std::string read_string(Reader& reader) {
  JsonEvent& event = reader.next();
  if (event.kind != JsonEventKind::String) reader.invalid_type(event, "a string");
  return std::move(event.text);
}

bool read_bool(Reader& reader) {
  const JsonEvent& event = reader.next();
  if (event.kind != JsonEventKind::Bool) reader.invalid_type(event, "a boolean");
  return event.boolean;
}

// null reads as absent; anything else goes to the value's own reader.
template <typename ReadFn>
auto read_optional(Reader& reader, ReadFn read) -> std::optional<decltype(read(reader))> {
  if (reader.peek().kind == JsonEventKind::Null) {
    reader.next();
    return std::nullopt;
  }
  return read(reader);
}

// The reservation is 0 for text input; with a parsed value it is the capped element count.
template <typename ReadFn>
auto read_sequence(Reader& reader, ReadFn read) -> std::vector<decltype(read(reader))> {
  using Element = decltype(read(reader));
  const JsonEvent& open = reader.next();
  if (open.kind != JsonEventKind::BeginArray) reader.invalid_type(open, "a sequence");
  std::vector<Element> elements;
  elements.reserve(reader.reserve_hint(sizeof(Element)));
  while (reader.peek().kind != JsonEventKind::EndArray) elements.push_back(read(reader));
  reader.next();
  return elements;
}

std::vector<std::string> read_strings(Reader& reader) { return read_sequence(reader, read_string); }

// --- records ---

template <typename Record>
struct Field {
  // The key matched in object form; its position in the table is the index used in array form.
  std::string_view name;
  bool required;
  // Captureless lambdas convert to this function pointer, which lets the field tables be static
  // constexpr.
  void (*read)(Reader&, Record&);
};

// A record as a JSON object of its fields in any order, or as an array of its fields in declaration
// order with trailing fields left out. `record` holds the defaults of the fields that may be absent.
template <typename Record, std::size_t N>
Record read_record(Reader& reader, std::string_view expecting, const std::array<Field<Record>, N>& fields,
                   Record record) {
  const JsonEvent& open = reader.next();
  if (open.kind == JsonEventKind::BeginObject) {
    // One flag per field, so a repeated known key fails and a required field left out can be
    // reported.
    std::array<bool, N> seen{};
    while (true) {
      const JsonEvent& key = reader.next();
      if (key.kind == JsonEventKind::EndObject) {
        for (std::size_t i = 0; i < N; ++i) {
          // A missing required field is reported at the end of the closing brace.
          if (fields[i].required && !seen[i]) reader.fail_at(fmt::format("missing field `{}`", fields[i].name), key.end);
        }
        return record;
      }
      std::size_t index = 0;
      while (index < N && fields[index].name != key.text) ++index;
      if (index == N) {
        reader.skip_value();
        continue;
      }
      if (seen[index]) reader.duplicate_field(key, fields[index].name);
      seen[index] = true;
      fields[index].read(reader, record);
    }
  }
  // Element i fills field i. The array may stop early only when every field left over is optional.
  // For example, a Device array of 5 elements fails with "invalid length 5, expected struct Device
  // with 7 elements", because "ip" and "port" are still required.
  if (open.kind == JsonEventKind::BeginArray) {
    for (std::size_t i = 0; i < N; ++i) {
      if (reader.peek().kind == JsonEventKind::EndArray) {
        const JsonEvent& close = reader.next();
        for (std::size_t j = i; j < N; ++j) {
          if (fields[j].required) {
            reader.fail_at(fmt::format("invalid length {}, expected {} with {} elements", i, expecting, N), close.end);
          }
        }
        return record;
      }
      fields[i].read(reader, record);
    }
    // All N fields are read, so anything other than the closing bracket now is an error.
    reader.expect_array_end(N);
    return record;
  }
  // Neither object nor array, so the value cannot be a record.
  reader.invalid_type(open, expecting);
}

Device read_device(Reader& reader) {
  static constexpr std::array<Field<Device>, 7> kFields{{
      {"id", true, [](Reader& r, Device& d) { d.id = read_string(r); }},
      {"alias", true, [](Reader& r, Device& d) { d.alias = read_string(r); }},
      {"kind", true, [](Reader& r, Device& d) { d.kind = read_string(r); }},
      {"serial", true, [](Reader& r, Device& d) { d.serial = read_string(r); }},
      {"ip", true, [](Reader& r, Device& d) { d.ip = read_string(r); }},
      {"port", true, [](Reader& r, Device& d) { d.port = read_u16(r); }},
      {"lastSessionStartedAt", false, [](Reader& r, Device& d) { d.lastSessionStartedAt = read_optional(r, read_u64); }},
  }};
  // Device{} supplies the value of lastSessionStartedAt when it is left out; every other field is
  // required.
  return read_record(reader, "struct Device", kFields, Device{});
}

std::vector<Device> read_devices(Reader& reader) { return read_sequence(reader, read_device); }

SortDirections read_sort_directions(Reader& reader) {
  static constexpr std::array<Field<SortDirections>, 3> kFields{{
      {"status", false, [](Reader& r, SortDirections& s) { s.status = read_string(r); }},
      {"name", false, [](Reader& r, SortDirections& s) { s.name = read_string(r); }},
      {"lastConnected", false, [](Reader& r, SortDirections& s) { s.lastConnected = read_string(r); }},
  }};
  return read_record(reader, "struct SortDirections", kFields, SortDirections{});
}

DeviceList read_device_list(Reader& reader) {
  static constexpr std::array<Field<DeviceList>, 4> kFields{{
      {"sortMode", false, [](Reader& r, DeviceList& l) { l.sortMode = read_string(r); }},
      {"directions", false, [](Reader& r, DeviceList& l) { l.directions = read_sort_directions(r); }},
      {"manualOrder", false, [](Reader& r, DeviceList& l) { l.manualOrder = read_strings(r); }},
      {"revision", false, [](Reader& r, DeviceList& l) { l.revision = read_u64(r); }},
  }};
  return read_record(reader, "struct DeviceList", kFields, DeviceList{});
}

OverrideEntry read_override_entry(Reader& reader) {
  static constexpr std::array<Field<OverrideEntry>, 2> kFields{{
      {"enabled", true, [](Reader& r, OverrideEntry& e) { e.enabled = read_bool(r); }},
      {"values", true, [](Reader& r, OverrideEntry& e) { e.values = r.build_value(); }},
  }};
  // "values" is kept as raw JSON without checking its shape.
  return read_record(reader, "struct OverrideEntry", kFields, OverrideEntry{});
}

// Keys are device ids taken as written; they are not matched against the configured devices.
std::map<std::string, OverrideEntry> read_overrides(Reader& reader) {
  const JsonEvent& open = reader.next();
  if (open.kind != JsonEventKind::BeginObject) reader.invalid_type(open, "a map");
  std::map<std::string, OverrideEntry> overrides;
  while (true) {
    JsonEvent& key = reader.next();
    if (key.kind == JsonEventKind::EndObject) return overrides;
    std::string device_id = std::move(key.text);
    // The same device id twice keeps the later entry.
    overrides.insert_or_assign(std::move(device_id), read_override_entry(reader));
  }
}

Channels read_channels(Reader& reader) {
  static constexpr std::array<Field<Channels>, 1> kFields{{
      {"proxies", false, [](Reader& r, Channels& c) { c.proxies = read_strings(r); }},
  }};
  return read_record(reader, "struct Channels", kFields, Channels{});
}

Logging read_logging(Reader& reader) {
  static constexpr std::array<Field<Logging>, 1> kFields{{
      {"retention", false, [](Reader& r, Logging& l) { l.retention = read_string(r); }},
  }};
  return read_record(reader, "struct Logging", kFields, Logging{});
}

Ui read_ui(Reader& reader) {
  // The two font fields go through lenient_optional_string, so a number or null there gives absent
  // instead of failing the whole load.
  static constexpr std::array<Field<Ui>, 7> kFields{{
      {"language", false, [](Reader& r, Ui& u) { u.language = read_string(r); }},
      {"theme", false, [](Reader& r, Ui& u) { u.theme = read_string(r); }},
      {"accent", false, [](Reader& r, Ui& u) { u.accent = read_string(r); }},
      {"uiScale", false, [](Reader& r, Ui& u) { u.uiScale = read_string(r); }},
      {"deviceListDensity", false, [](Reader& r, Ui& u) { u.deviceListDensity = read_string(r); }},
      {"uiFont", false, [](Reader& r, Ui& u) { u.uiFont = lenient_optional_string(r.build_value()); }},
      {"codeFont", false, [](Reader& r, Ui& u) { u.codeFont = lenient_optional_string(r.build_value()); }},
  }};
  return read_record(reader, "struct Ui", kFields, Ui{});
}

Update read_update(Reader& reader) {
  static constexpr std::array<Field<Update>, 3> kFields{{
      {"autoCheck", false, [](Reader& r, Update& u) { u.autoCheck = read_bool(r); }},
      {"frequency", false, [](Reader& r, Update& u) { u.frequency = read_string(r); }},
      {"lastCheckedAt", false, [](Reader& r, Update& u) { u.lastCheckedAt = read_optional(r, read_u64); }},
  }};
  return read_record(reader, "struct Update", kFields, Update{});
}

TrayPrefs read_tray(Reader& reader) {
  // Both tray fields are lenient: a wrong type gives "color" or false rather than an error.
  static constexpr std::array<Field<TrayPrefs>, 2> kFields{{
      {"iconStyle", false, [](Reader& r, TrayPrefs& t) { t.iconStyle = lenient_icon_style(r.build_value()); }},
      {"closeToTray", false, [](Reader& r, TrayPrefs& t) { t.closeToTray = lenient_bool(r.build_value()); }},
  }};
  return read_record(reader, "struct TrayPrefs", kFields, TrayPrefs{});
}

ExternalControl read_external_control(Reader& reader) {
  // A bad lastPort, such as 0 or "abc", reads as absent instead of failing.
  static constexpr std::array<Field<ExternalControl>, 2> kFields{{
      {"tovuEnabled", false, [](Reader& r, ExternalControl& e) { e.tovuEnabled = lenient_bool(r.build_value()); }},
      {"lastPort", false, [](Reader& r, ExternalControl& e) { e.lastPort = lenient_port(r.build_value()); }},
  }};
  return read_record(reader, "struct ExternalControl", kFields, ExternalControl{});
}

WindowGeometry read_window_geometry(Reader& reader) {
  // All four members are required once a window object is present; a null window reads as absent
  // through read_optional_window.
  static constexpr std::array<Field<WindowGeometry>, 4> kFields{{
      {"width", true, [](Reader& r, WindowGeometry& w) { w.width = read_u32(r); }},
      {"height", true, [](Reader& r, WindowGeometry& w) { w.height = read_u32(r); }},
      {"x", true, [](Reader& r, WindowGeometry& w) { w.x = read_i32(r); }},
      {"y", true, [](Reader& r, WindowGeometry& w) { w.y = read_i32(r); }},
  }};
  return read_record(reader, "struct WindowGeometry", kFields, WindowGeometry{});
}

std::optional<WindowGeometry> read_optional_window(Reader& reader) { return read_optional(reader, read_window_geometry); }

AppConfig read_app_config(Reader& reader) {
  static constexpr std::array<Field<AppConfig>, 14> kFields{{
      {"schemaVersion", false, [](Reader& r, AppConfig& c) { c.schemaVersion = read_u32(r); }},
      {"scrcpyDir", false, [](Reader& r, AppConfig& c) { c.scrcpyDir = read_optional(r, read_string); }},
      {"devices", true, [](Reader& r, AppConfig& c) { c.devices = read_devices(r); }},
      {"deviceList", false, [](Reader& r, AppConfig& c) { c.deviceList = read_device_list(r); }},
      {"defaults", false, [](Reader& r, AppConfig& c) { c.defaults = r.build_value(); }},
      {"overrides", false, [](Reader& r, AppConfig& c) { c.overrides = read_overrides(r); }},
      {"migrations", false, [](Reader& r, AppConfig& c) { c.migrations = r.build_value(); }},
      {"channels", false, [](Reader& r, AppConfig& c) { c.channels = read_channels(r); }},
      {"logging", false, [](Reader& r, AppConfig& c) { c.logging = read_logging(r); }},
      {"ui", false, [](Reader& r, AppConfig& c) { c.ui = read_ui(r); }},
      {"update", false, [](Reader& r, AppConfig& c) { c.update = read_update(r); }},
      {"tray", false, [](Reader& r, AppConfig& c) { c.tray = read_tray(r); }},
      {"externalControl", false, [](Reader& r, AppConfig& c) { c.externalControl = read_external_control(r); }},
      {"window", false, [](Reader& r, AppConfig& c) { c.window = read_optional_window(r); }},
  }};
  // Only "devices" is required at the top level; every other member falls back to this default
  // record.
  AppConfig defaults;
  defaults.schemaVersion = 0;  // an absent version reads as 0, which normalising turns into 1
  return read_record(reader, "struct AppConfig", kFields, std::move(defaults));
}

std::string with_position(const ReadFailure& failure, std::string_view text) {
  if (!failure.offset) return failure.message;
  // text_position turns the byte offset into the line and column shown to the user.
  const TextPosition position = text_position(text, *failure.offset);
  return fmt::format("{} at line {} column {}", failure.message, position.line, position.column);
}

// Runs one reader over an already-parsed value; nothing thrown inside leaves here.
template <typename ReadFn>
auto read_value(const json& value, ReadFn read) -> std::expected<decltype(read(std::declval<Reader&>())), std::string> {
  try {
    Reader reader(json_value_events(value), std::nullopt);
    return read(reader);
  } catch (const ReadFailure& failure) {
    return std::unexpected(failure.message);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

std::expected<AppConfig, std::string> parse_config_text(std::string_view text) {
  try {
    Reader reader(json_text_events(text), text);
    AppConfig config = read_app_config(reader);
    // After the whole record, only white space may follow; any other character fails, with the
    // offset one past it.
    const std::size_t rest = skip_json_whitespace(text, reader.last_end());
    if (rest < text.size()) reader.fail_at("trailing characters", rest + 1);
    return config;
  } catch (const ReadFailure& failure) {
    return std::unexpected(with_position(failure, text));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<AppConfig, std::string> deserialize_app_config(const json& value) { return read_value(value, read_app_config); }
std::expected<Device, std::string> deserialize_device(const json& value) { return read_value(value, read_device); }
std::expected<std::vector<Device>, std::string> deserialize_device_vec(const json& value) {
  return read_value(value, read_devices);
}
std::expected<DeviceList, std::string> deserialize_device_list(const json& value) {
  return read_value(value, read_device_list);
}
std::expected<SortDirections, std::string> deserialize_sort_directions(const json& value) {
  return read_value(value, read_sort_directions);
}
std::expected<OverrideEntry, std::string> deserialize_override_entry(const json& value) {
  return read_value(value, read_override_entry);
}
std::expected<Channels, std::string> deserialize_channels(const json& value) { return read_value(value, read_channels); }
std::expected<Logging, std::string> deserialize_logging_prefs(const json& value) { return read_value(value, read_logging); }
std::expected<Ui, std::string> deserialize_ui_prefs(const json& value) { return read_value(value, read_ui); }
std::expected<Update, std::string> deserialize_update_prefs(const json& value) { return read_value(value, read_update); }
std::expected<TrayPrefs, std::string> deserialize_tray_prefs(const json& value) { return read_value(value, read_tray); }
std::expected<ExternalControl, std::string> deserialize_external_control(const json& value) {
  return read_value(value, read_external_control);
}
std::expected<std::optional<WindowGeometry>, std::string> deserialize_window_geometry(const json& value) {
  return read_value(value, read_optional_window);
}

// Only a JSON true gives true; "true", 1 or null give false.
bool lenient_bool(const json& value) { return value.is_boolean() && value.get<bool>(); }

std::optional<std::uint16_t> lenient_port(const json& value) {
  // Both checks are needed because a port must fall within 1..65535; 0 and negative numbers give
  // absent.
  auto in_range = [](auto number) -> std::optional<std::uint16_t> {
    if (number < 1 || number > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(number);
  };
  // Unsigned is tested first because nlohmann's is_number_integer is also true for unsigned
  // numbers. Floats fall through to the string test and give absent.
  if (value.is_number_unsigned()) return in_range(value.get<std::uint64_t>());
  if (value.is_number_integer()) return in_range(value.get<std::int64_t>());
  if (!value.is_string()) return std::nullopt;
  std::string_view text = platform::trim_unicode_whitespace(value.get_ref<const std::string&>());
  if (text.starts_with('+')) text.remove_prefix(1);
  // The digit-only check rejects "-1", "8 0" and "0x50", which from_chars would otherwise read in
  // part. For example, " +8080 " gives 8080, and "70000" overflows uint16 in from_chars and gives
  // absent.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return in_range(port);
}

std::optional<std::string> lenient_optional_string(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::string lenient_icon_style(const json& value) {
  // A string is kept as written; normalize_tray_icon_style later narrows it to "color", "white" or
  // "black".
  if (!value.is_string()) return "color";
  return value.get<std::string>();
}

}  // namespace vantrel::config
