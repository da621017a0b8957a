#include "options/option_table.hpp"

#include <algorithm>
#include <limits>

namespace vantrel::options {
namespace {

using K = OptionKind;
using F = OptionFormat;
using namespace std::string_view_literals;

constexpr double kNoUpperBound = std::numeric_limits<double>::infinity();

constexpr std::array kVideoCodecs = {""sv, "h264"sv, "h265"sv, "av1"sv, "vp8"sv, "vp9"sv};
constexpr std::array kHardwareDecoders = {""sv, "disabled"sv, "vaapi"sv, "d3d11va"sv};
constexpr std::array kRenderFits = {"letterbox"sv, "stretched"sv, "unscaled"sv};
constexpr std::array kCameraFacings = {""sv, "front"sv, "back"sv, "external"sv};
constexpr std::array kAudioSources = {"output"sv, "playback"sv, "mic"sv, "mic-unprocessed"sv, "mic-camcorder"sv,
                                      "mic-voice-communication"sv, "voice-call"sv, "voice-performance"sv};
constexpr std::array kAudioCodecs = {"opus"sv, "aac"sv, "flac"sv, "raw"sv};
constexpr std::array kInputModes = {"uhid"sv, "sdk"sv, "aoa"sv, "disabled"sv};
constexpr std::array kGamepadModes = {"uhid"sv, "aoa"sv, "disabled"sv};
constexpr std::array kRecordFormats = {"mp4"sv, "mkv"sv, "m4a"sv, "mka"sv, "opus"sv, "aac"sv, "flac"sv, "wav"sv};
constexpr std::array kPauseOnExit = {"false"sv, "true"sv, "if-error"sv};
constexpr std::array kVerbosities = {"info"sv, "debug"sv, "verbose"sv, "warn"sv, "error"sv};

constexpr NumberBounds range(double lower, double upper) { return {lower, upper}; }

const std::array kSpecs = {
    // source
    OptionSpec{"source", "videoSource", K::kFixedChoice, "display"sv},
    OptionSpec{"source", "displayMode", K::kFixedChoice, "main"sv},
    OptionSpec{"source", "displayId", K::kNumber, std::int64_t{0}, range(0, 9999)},
    OptionSpec{"source", "newDisplayRes", K::kText, ""sv, {}, {}, F::kNewDisplay},
    OptionSpec{"source", "newDisplayDpi", K::kNumber, ""sv, range(72, 1000)},
    OptionSpec{"source", "noVdDestroy", K::kSwitch, true},
    OptionSpec{"source", "cameraFacing", K::kChoice, ""sv, {}, kCameraFacings},
    OptionSpec{"source", "cameraSize", K::kText, ""sv, {}, {}, F::kSize},
    OptionSpec{"source", "cameraFps", K::kNumber, ""sv, range(1, 240)},
    OptionSpec{"source", "cameraZoom", K::kNumber, std::int64_t{1}, range(0.1, 10)},
    OptionSpec{"source", "cameraTorch", K::kSwitch, false},
    // video
    OptionSpec{"video", "videoCodec", K::kChoice, ""sv, {}, kVideoCodecs},
    OptionSpec{"video", "videoEncoder", K::kText, ""sv},
    OptionSpec{"video", "hwdec", K::kChoice, ""sv, {}, kHardwareDecoders},
    OptionSpec{"video", "bitrate", K::kNumber, std::int64_t{0}, range(0, 64)},
    OptionSpec{"video", "maxSize", K::kNumber, std::int64_t{0}, range(0, 2560)},
    OptionSpec{"video", "maxFps", K::kNumber, std::int64_t{0}, range(0, 240)},
    OptionSpec{"video", "crop", K::kText, ""sv, {}, {}, F::kCrop},
    OptionSpec{"video", "angle", K::kFixedChoice, "0"sv},
    OptionSpec{"video", "renderFit", K::kChoice, "letterbox"sv, {}, kRenderFits},
    OptionSpec{"video", "videoBuffer", K::kNumber, std::int64_t{0}, range(0, 60000)},
    // audio
    OptionSpec{"audio", "audioOff", K::kSwitch, true},
    OptionSpec{"audio", "audioSource", K::kChoice, "output"sv, {}, kAudioSources},
    OptionSpec{"audio", "audioCodec", K::kChoice, "opus"sv, {}, kAudioCodecs},
    OptionSpec{"audio", "audioEncoder", K::kText, ""sv},
    OptionSpec{"audio", "audioDup", K::kSwitch, false},
    OptionSpec{"audio", "audioBitrate", K::kNumber, std::int64_t{0}, range(0, 512)},
    OptionSpec{"audio", "audioBuffer", K::kNumber, std::int64_t{50}, range(0, 10000)},
    OptionSpec{"audio", "audioOutBuffer", K::kNumber, std::int64_t{10}, range(0, 10000)},
    // control
    OptionSpec{"control", "noControl", K::kSwitch, false},
    OptionSpec{"control", "keyboard", K::kChoice, "sdk"sv, {}, kInputModes},
    OptionSpec{"control", "noKeyRepeat", K::kSwitch, false},
    OptionSpec{"control", "mouse", K::kChoice, "sdk"sv, {}, kInputModes},
    OptionSpec{"control", "gamepad", K::kChoice, "disabled"sv, {}, kGamepadModes},
    OptionSpec{"control", "shortMod", K::kList, EmptyList{}},
    OptionSpec{"control", "showTouches", K::kSwitch, false},
    OptionSpec{"control", "turnScreenOff", K::kSwitch, false},
    OptionSpec{"control", "screenOffTimeout", K::kNumber, std::int64_t{0}, range(0, 86400)},
    OptionSpec{"control", "stayAwake", K::kSwitch, false},
    OptionSpec{"control", "keepActive", K::kSwitch, false},
    OptionSpec{"control", "powerOffOnClose", K::kSwitch, false},
    OptionSpec{"control", "clipboardOff", K::kSwitch, false},
    // record
    OptionSpec{"record", "recordOn", K::kSwitch, false},
    OptionSpec{"record", "recordPath", K::kText, "D:/Recordings/session.mp4"sv},
    OptionSpec{"record", "recordFormat", K::kChoice, "mp4"sv, {}, kRecordFormats},
    OptionSpec{"record", "recordOrientation", K::kFixedChoice, "0"sv},
    OptionSpec{"record", "noWindow", K::kSwitch, false},
    OptionSpec{"record", "timeLimit", K::kNumber, std::int64_t{0}, range(0, kNoUpperBound)},
    OptionSpec{"record", "pauseOnExit", K::kChoice, "false"sv, {}, kPauseOnExit},
    // window
    OptionSpec{"window", "windowTitle", K::kText, ""sv},
    OptionSpec{"window", "borderless", K::kSwitch, false},
    OptionSpec{"window", "fullscreen", K::kSwitch, false},
    OptionSpec{"window", "alwaysOnTop", K::kSwitch, false},
    OptionSpec{"window", "aspectLockOff", K::kSwitch, false},
    OptionSpec{"window", "bgColor", K::kText, "#222222"sv, {}, {}, F::kColour},
    OptionSpec{"window", "windowWidth", K::kNumber, std::int64_t{0}, range(0, 16384)},
    OptionSpec{"window", "windowHeight", K::kNumber, std::int64_t{0}, range(0, 16384)},
    OptionSpec{"window", "windowX", K::kNumber, std::int64_t{0}, range(0, 32767)},
    OptionSpec{"window", "windowY", K::kNumber, std::int64_t{0}, range(0, 32767)},
    // apps
    OptionSpec{"apps", "startApp", K::kText, ""sv},
    // advanced
    OptionSpec{"advanced", "customArgs", K::kText, ""sv, {}, {}, F::kPairedQuotes},
    OptionSpec{"advanced", "verbosity", K::kChoice, "info"sv, {}, kVerbosities},
    OptionSpec{"advanced", "printFps", K::kSwitch, false},
    OptionSpec{"advanced", "cleanupOff", K::kSwitch, false},
    OptionSpec{"advanced", "port", K::kText, "27183:27199"sv, {}, {}, F::kPort},
    OptionSpec{"advanced", "tunnelHost", K::kText, "localhost"sv, {}, {}, F::kNoSpace},
};

}  // namespace

std::span<const OptionSpec> option_specs() { return kSpecs; }

const OptionSpec* find_option_spec(std::string_view group, std::string_view key) {
  const auto it = std::find_if(kSpecs.begin(), kSpecs.end(),
                               [&](const OptionSpec& spec) { return spec.group == group && spec.key == key; });
  return it == kSpecs.end() ? nullptr : &*it;
}

OptionsJson builtin_value_json(const BuiltinValue& value) {
  struct ToJson {
    OptionsJson operator()(bool on) const { return on; }
    OptionsJson operator()(std::int64_t number) const { return number; }
    OptionsJson operator()(std::string_view text) const { return std::string(text); }
    OptionsJson operator()(EmptyList) const { return OptionsJson::array(); }
  };
  return std::visit(ToJson{}, value);
}

OptionsJson builtin_option_defaults() {
  OptionsJson defaults = OptionsJson::object();
  for (const auto group : kOptionGroups) defaults[std::string(group)] = OptionsJson::object();
  for (const auto& spec : kSpecs) defaults[std::string(spec.group)][std::string(spec.key)] = builtin_value_json(spec.builtin);
  return defaults;
}

}  // namespace vantrel::options
