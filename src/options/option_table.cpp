/*
 * Holds the fixed table of known options, one entry per group and key. Each entry has its kind,
 * its built-in value and, where given, number bounds, allowed choices and a text format. Lookups
 * search the table by group and key, and the built-in defaults object is built from it, with the
 * recording path filled in at call time.
 */
#include "options/option_table.hpp"

#include <algorithm>
#include <limits>

#include "platform/utf8_text.hpp"

namespace vantrel::options {
namespace {

using K = OptionKind;
using F = OptionFormat;
using namespace std::string_view_literals;

// Lets a number range have a lower bound only; timeLimit uses it.
constexpr double kNoUpperBound = std::numeric_limits<double>::infinity();

// Choice lists that hold an empty text accept it, and their options use it as the built-in value.
constexpr std::array kVideoCodecs = {""sv, "h264"sv, "h265"sv, "av1"sv, "vp8"sv, "vp9"sv};
constexpr std::array kHardwareDecoders = {""sv, "disabled"sv, "vaapi"sv, "d3d11va"sv};
constexpr std::array kRenderFits = {"letterbox"sv, "stretched"sv, "unscaled"sv};
constexpr std::array kCameraFacings = {""sv, "front"sv, "back"sv, "external"sv};
constexpr std::array kAudioSources = {"output"sv, "playback"sv, "mic"sv, "mic-unprocessed"sv, "mic-camcorder"sv,
                                      "mic-voice-communication"sv, "voice-call"sv, "voice-performance"sv};
constexpr std::array kAudioCodecs = {"opus"sv, "aac"sv, "flac"sv, "raw"sv};
// "uhid" stays a valid choice for keyboard and mouse; the migration only moves old stored values
// off it. The gamepad list has no "sdk".
constexpr std::array kInputModes = {"uhid"sv, "sdk"sv, "aoa"sv, "disabled"sv};
constexpr std::array kGamepadModes = {"uhid"sv, "aoa"sv, "disabled"sv};
constexpr std::array kRecordFormats = {"mp4"sv, "mkv"sv, "m4a"sv, "mka"sv, "opus"sv, "aac"sv, "flac"sv, "wav"sv};
// pauseOnExit is a choice among texts, "false" and "true" among them, not a switch.
constexpr std::array kPauseOnExit = {"false"sv, "true"sv, "if-error"sv};
constexpr std::array kVerbosities = {"info"sv, "debug"sv, "verbose"sv, "warn"sv, "error"sv};

// Pairs a lower and an upper bound for the number entries of the table.
constexpr NumberBounds range(double lower, double upper) { return {lower, upper}; }

// Entries give group, key, kind and built-in value, then number bounds, choice list and text
// format, each optional in that order. The switch keys ending in Off carry the names the legacy
// renames produce. recordPath's built-in is a placeholder that builtin_option_defaults replaces
// with its argument. Some number options, such as newDisplayDpi and cameraFps, have empty text as
// their built-in value instead of a number.
const std::array kDefinitions = {
    // source
    OptionDefinition{"source", "videoSource", K::kFixedChoice, "display"sv},
    OptionDefinition{"source", "displayMode", K::kFixedChoice, "main"sv},
    OptionDefinition{"source", "displayId", K::kNumber, std::int64_t{0}, range(0, 9999)},
    OptionDefinition{"source", "newDisplayRes", K::kText, ""sv, {}, {}, F::kNewDisplay},
    OptionDefinition{"source", "newDisplayDpi", K::kNumber, ""sv, range(72, 1000)},
    OptionDefinition{"source", "noVdDestroy", K::kSwitch, true},
    OptionDefinition{"source", "cameraFacing", K::kChoice, ""sv, {}, kCameraFacings},
    OptionDefinition{"source", "cameraSize", K::kText, ""sv, {}, {}, F::kSize},
    OptionDefinition{"source", "cameraFps", K::kNumber, ""sv, range(1, 240)},
    OptionDefinition{"source", "cameraZoom", K::kNumber, std::int64_t{1}, range(0.1, 10)},
    OptionDefinition{"source", "cameraTorch", K::kSwitch, false},
    // video
    OptionDefinition{"video", "videoCodec", K::kChoice, ""sv, {}, kVideoCodecs},
    OptionDefinition{"video", "videoEncoder", K::kText, ""sv},
    OptionDefinition{"video", "hwdec", K::kChoice, ""sv, {}, kHardwareDecoders},
    OptionDefinition{"video", "bitrate", K::kNumber, std::int64_t{0}, range(0, 64)},
    OptionDefinition{"video", "maxSize", K::kNumber, std::int64_t{0}, range(0, 2560)},
    OptionDefinition{"video", "maxFps", K::kNumber, std::int64_t{0}, range(0, 240)},
    OptionDefinition{"video", "crop", K::kText, ""sv, {}, {}, F::kCrop},
    OptionDefinition{"video", "angle", K::kFixedChoice, "0"sv},
    OptionDefinition{"video", "renderFit", K::kChoice, "letterbox"sv, {}, kRenderFits},
    OptionDefinition{"video", "videoBuffer", K::kNumber, std::int64_t{0}, range(0, 60000)},
    // audio
    OptionDefinition{"audio", "audioOff", K::kSwitch, true},
    OptionDefinition{"audio", "audioSource", K::kChoice, "output"sv, {}, kAudioSources},
    OptionDefinition{"audio", "audioCodec", K::kChoice, "opus"sv, {}, kAudioCodecs},
    OptionDefinition{"audio", "audioEncoder", K::kText, ""sv},
    OptionDefinition{"audio", "audioDup", K::kSwitch, false},
    OptionDefinition{"audio", "audioBitrate", K::kNumber, std::int64_t{0}, range(0, 512)},
    OptionDefinition{"audio", "audioBuffer", K::kNumber, std::int64_t{50}, range(0, 10000)},
    OptionDefinition{"audio", "audioOutBuffer", K::kNumber, std::int64_t{10}, range(0, 10000)},
    // control
    OptionDefinition{"control", "noControl", K::kSwitch, false},
    OptionDefinition{"control", "keyboard", K::kChoice, "sdk"sv, {}, kInputModes},
    OptionDefinition{"control", "noKeyRepeat", K::kSwitch, false},
    OptionDefinition{"control", "mouse", K::kChoice, "sdk"sv, {}, kInputModes},
    OptionDefinition{"control", "gamepad", K::kChoice, "disabled"sv, {}, kGamepadModes},
    OptionDefinition{"control", "shortMod", K::kList, EmptyList{}},
    OptionDefinition{"control", "showTouches", K::kSwitch, false},
    OptionDefinition{"control", "turnScreenOff", K::kSwitch, false},
    OptionDefinition{"control", "screenOffTimeout", K::kNumber, std::int64_t{0}, range(0, 86400)},
    OptionDefinition{"control", "stayAwake", K::kSwitch, false},
    OptionDefinition{"control", "keepActive", K::kSwitch, false},
    OptionDefinition{"control", "powerOffOnClose", K::kSwitch, false},
    OptionDefinition{"control", "clipboardOff", K::kSwitch, false},
    // record
    OptionDefinition{"record", "recordOn", K::kSwitch, false},
    OptionDefinition{"record", "recordPath", K::kText, BuiltinRecordPath{}, {}, {}, F::kAbsolutePath},
    OptionDefinition{"record", "recordFormat", K::kChoice, "mp4"sv, {}, kRecordFormats},
    OptionDefinition{"record", "recordOrientation", K::kFixedChoice, "0"sv},
    OptionDefinition{"record", "noWindow", K::kSwitch, false},
    OptionDefinition{"record", "timeLimit", K::kNumber, std::int64_t{0}, range(0, kNoUpperBound)},
    OptionDefinition{"record", "pauseOnExit", K::kChoice, "false"sv, {}, kPauseOnExit},
    // window
    OptionDefinition{"window", "windowTitle", K::kText, ""sv},
    OptionDefinition{"window", "borderless", K::kSwitch, false},
    OptionDefinition{"window", "fullscreen", K::kSwitch, false},
    OptionDefinition{"window", "alwaysOnTop", K::kSwitch, false},
    OptionDefinition{"window", "aspectLockOff", K::kSwitch, false},
    OptionDefinition{"window", "bgColor", K::kText, "#222222"sv, {}, {}, F::kColour},
    OptionDefinition{"window", "windowWidth", K::kNumber, std::int64_t{0}, range(0, 16384)},
    OptionDefinition{"window", "windowHeight", K::kNumber, std::int64_t{0}, range(0, 16384)},
    OptionDefinition{"window", "windowX", K::kNumber, std::int64_t{0}, range(0, 32767)},
    OptionDefinition{"window", "windowY", K::kNumber, std::int64_t{0}, range(0, 32767)},
    // apps
    OptionDefinition{"apps", "startApp", K::kText, ""sv},
    // advanced
    OptionDefinition{"advanced", "customArgs", K::kText, ""sv, {}, {}, F::kPairedQuotes},
    OptionDefinition{"advanced", "verbosity", K::kChoice, "info"sv, {}, kVerbosities},
    OptionDefinition{"advanced", "printFps", K::kSwitch, false},
    OptionDefinition{"advanced", "cleanupOff", K::kSwitch, false},
    OptionDefinition{"advanced", "port", K::kText, "27183:27199"sv, {}, {}, F::kPort},
    OptionDefinition{"advanced", "tunnelHost", K::kText, "localhost"sv, {}, {}, F::kNoSpace},
};

}  // namespace

// The whole table, in its written order.
std::span<const OptionDefinition> option_definitions() { return kDefinitions; }

// A linear search over the table; an unknown group and key pair gives null. The pointer points
// into a namespace-scope table, so it stays valid for the rest of the program.
const OptionDefinition* find_option_definition(std::string_view group, std::string_view key) {
  const auto it = std::find_if(kDefinitions.begin(), kDefinitions.end(),
                               [&](const OptionDefinition& definition) { return definition.group == group && definition.key == key; });
  return it == kDefinitions.end() ? nullptr : &*it;
}

// No videos folder gives empty text, and so does a path that is not valid UTF-8, so that option
// texts stay UTF-8.
std::string builtin_record_path(const std::optional<std::filesystem::path>& videos_dir) {
  if (!videos_dir) return {};
  // The folder and file name are joined with the platform's separator and converted to the native
  // narrow encoding, and that result is the text checked.
  std::string path = (*videos_dir / "session.mp4").string();
  return platform::is_valid_utf8(path) ? path : std::string();
}

OptionsJson builtin_option_defaults(std::string_view record_path) {
  // Turns each alternative of a definition's built-in value into JSON; the record-path placeholder
  // takes the path given to the call.
  struct ToJson {
    std::string_view record_path;
    OptionsJson operator()(bool on) const { return on; }
    // Whole numbers stay JSON integers, so cameraZoom's built-in is 1, not 1.0.
    OptionsJson operator()(std::int64_t number) const { return number; }
    OptionsJson operator()(std::string_view text) const { return std::string(text); }
    OptionsJson operator()(EmptyList) const { return OptionsJson::array(); }
    OptionsJson operator()(BuiltinRecordPath) const { return std::string(record_path); }
  };
  OptionsJson defaults = OptionsJson::object();
  // Each group named in kOptionGroups gets an object first, even one that has no entries in this
  // table.
  for (const auto group : kOptionGroups) defaults[std::string(group)] = OptionsJson::object();
  for (const auto& definition : kDefinitions) {
    // operator[] creates, on first use, any group that kOptionGroups does not name.
    defaults[std::string(definition.group)][std::string(definition.key)] = std::visit(ToJson{record_path}, definition.builtin);
  }
  return defaults;
}

}  // namespace vantrel::options
