/*
 * Reads the device's display size from adb's display dump. probe_display_size runs the probe
 * command through the runtime's adb and hands its text to parse_display_probe, which picks one
 * line, takes the text after "real ", reads width "x" height from it and swaps the two for
 * rotation 1 or 3. The helpers only slice string_views of the caller's output. Any missing,
 * malformed or zero piece gives nothing rather than a partial size.
 */
#include "session/display_probe.hpp"

#include <utility>
#include <vector>

#include "platform/unicode_space.hpp"
#include "runtime/adb_tool.hpp"
#include "session/arg_lookup.hpp"

namespace vantrel::session {
namespace {

// The view it returns points into text, so it lives only as long as the caller's output. The last
// line counts even without a closing newline, and an empty text or no match gives nothing.
std::optional<std::string_view> first_line_containing(std::string_view text, std::string_view needle) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.find(needle) != std::string_view::npos) return line;
    // On the last line end is npos, and npos + 1 wraps to 0, so without this break remove_prefix
    // would remove nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// The text after the first marker, up to a second one if there is one.
std::optional<std::string_view> after_marker(std::string_view line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(at + marker.size());
  // Without a second marker, find gives npos and substr(0, npos) keeps the whole rest of the line.
  return rest.substr(0, rest.find(marker));
}

}  // namespace

std::optional<DisplaySize> parse_display_probe(std::string_view output) {
  // A line with mBaseDisplayInfo is preferred; any line with "real " is the fallback, so the first
  // such line wins.
  auto line = first_line_containing(output, "mBaseDisplayInfo");
  if (!line) line = first_line_containing(output, "real ");
  if (!line) return std::nullopt;

  const auto real = after_marker(*line, "real ");
  if (!real) return std::nullopt;
  const std::vector<std::string_view> words = platform::split_unicode_whitespace(*real);
  // The size must be three separate words, "1080 x 2400". A joined "1080x2400" is a single word
  // and gives nothing. Words after the height are not read here.
  if (words.size() < 3 || words[1] != "x") return std::nullopt;
  const auto width = parse_leading_u32(words[0]);
  const auto height = parse_leading_u32(words[2]);
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;

  DisplaySize size{*width, *height};
  if (const auto rotation_text = after_marker(*line, "rotation ")) {
    const auto rotation = parse_leading_u32(*rotation_text);
    // An optional without a value compares unequal to 1u and 3u, so an unreadable rotation keeps
    // the size as it is. Example: "real 1080 x 2400" with "rotation 1" gives 2400 by 1080.
    if (rotation == 1u || rotation == 3u) std::swap(size.width, size.height);
  }
  return size;
}

std::optional<DisplaySize> probe_display_size(const std::filesystem::path& adb_program,
                                              std::string_view connection_id,
                                              const platform::Environment& environment, std::stop_token stop) {
  // stop is moved into the run, so a stop ends adb at once. A failed or stopped run gives nothing
  // without any parsing.
  const auto output = runtime::run_adb_with_timeout(adb_program, runtime::adb_display_probe_command(connection_id),
                                                    environment, {.stop = std::move(stop)});
  if (!output) return std::nullopt;
  return parse_display_probe(*output);
}

}  // namespace vantrel::session
