/*
 * Turns a device's effective options into scrcpy command-line arguments. options_to_scrcpy_args
 * decides from the source options whether the camera or a flex display is used, then runs one
 * collect function per group in a fixed order over a single ItemCollector, which reads values by
 * "group.key" reference, skips invalid references and records each argument with the reference it
 * came from. The collected items then go to dedupe_override_flags, so the order of the collect
 * calls is the order of the final argument list.
 */
#include "options/scrcpy_args.hpp"

#include <string_view>
#include <variant>

#include "options/custom_args.hpp"
#include "options/option_numbers.hpp"
#include "options/option_table.hpp"
#include "options/option_values.hpp"
#include "options/override_precedence.hpp"

namespace vantrel::options {
namespace {

// Collects argument items from the options, leaving out every option whose reference is invalid.
// References are the literals of the item table, so items may view them.
class ItemCollector {
 public:
  // Holds references to the options and the invalid set, so both must outlive the collector.
  ItemCollector(const OptionsJson& options, const OptionRefs& invalid_refs)
      : options_(options), invalid_refs_(invalid_refs) {}

  bool is_invalid(std::string_view ref) const { return invalid_refs_.contains(ref); }

  // Splits "video.bitrate" at its first dot into group "video" and key "bitrate".
  const OptionsJson* value(std::string_view ref) const {
    const auto dot = ref.find('.');
    return find_option(options_, ref.substr(0, dot), ref.substr(dot + 1));
  }

  std::string text(std::string_view ref) const { return option_value_text(value(ref)); }
  double number(std::string_view ref) const { return option_number(value(ref)); }
  bool is_on(std::string_view ref) const { return is_switch_on(value(ref)); }

  void add(std::string_view ref, std::string text) {
    if (!is_invalid(ref)) items_.push_back({std::move(text), ref});
  }

  // An empty text form, as for absent, null or blank values, adds nothing; `when` lets a caller
  // suppress the argument by context.
  void add_text(std::string_view ref, std::string_view prefix, bool when = true) {
    if (!when || is_invalid(ref)) return;
    const std::string value_text = text(ref);
    if (!value_text.empty()) add(ref, std::string(prefix) + value_text);
  }

  // Leaves out the built-in default, which scrcpy applies by itself.
  void add_text_unless_builtin(std::string_view ref, std::string_view prefix) {
    if (is_invalid(ref)) return;
    const std::string value_text = text(ref);
    if (!value_text.empty() && value_text != builtin_text(ref)) add(ref, std::string(prefix) + value_text);
  }

  // Only positive numbers produce an argument, so 0, negatives, absent and unparsable values all
  // mean unset; bitrate 8 with suffix "M" gives "-b 8M".
  void add_number(std::string_view ref, std::string_view prefix, std::string_view suffix = "", bool when = true) {
    if (!when || is_invalid(ref)) return;
    const double value_number = number(ref);
    if (value_number > 0) add(ref, std::string(prefix) + format_option_number(value_number) + std::string(suffix));
  }

  // The integer default is compared as a double, so a value equal to the built-in adds nothing.
  void add_number_unless_builtin(std::string_view ref, std::string_view prefix) {
    if (is_invalid(ref)) return;
    const double value_number = number(ref);
    if (value_number > 0 && value_number != builtin_number(ref)) {
      add(ref, std::string(prefix) + format_option_number(value_number));
    }
  }

  // A switch adds its bare flag only when its value is exactly true; invalid references are still
  // filtered inside add.
  void add_switch(std::string_view ref, std::string_view flag, bool when = true) {
    if (when && is_on(ref)) add(ref, std::string(flag));
  }

  std::vector<ArgItem> take_items() { return std::move(items_); }

 private:
  // The table lookup is dereferenced directly, so every reference passed to the unless-builtin
  // helpers must exist in the table with a built-in of the kind the caller reads; std::get throws
  // std::bad_variant_access on any other kind.
  static const OptionDefinition& definition_of(std::string_view ref) {
    const auto dot = ref.find('.');
    return *find_option_definition(ref.substr(0, dot), ref.substr(dot + 1));
  }
  static std::string_view builtin_text(std::string_view ref) { return std::get<std::string_view>(definition_of(ref).builtin); }
  static double builtin_number(std::string_view ref) {
    return static_cast<double>(std::get<std::int64_t>(definition_of(ref).builtin));
  }

  const OptionsJson& options_;
  const OptionRefs& invalid_refs_;
  std::vector<ArgItem> items_;
};

void collect_video(ItemCollector& c, bool flex) {
  c.add_text("video.videoCodec", "--video-codec=");
  c.add_text("video.videoEncoder", "--video-encoder=");
  const std::string hwdec = c.text("video.hwdec");
  // Hardware decoding is passed when it is "disabled" or when a window is shown; with
  // record.noWindow on, any other hwdec value gives no argument.
  c.add_text("video.hwdec", "--hwdec=", hwdec == "disabled" || !c.is_on("record.noWindow"));
  c.add_number("video.bitrate", "-b ", "M");
  c.add_number("video.maxSize", "-m ");
  c.add_number("video.maxFps", "--max-fps=");
  // Flex display mode leaves out crop here, and window width and height in collect_window.
  c.add_text("video.crop", "--crop=", !flex);
  c.add_text_unless_builtin("video.angle", "--angle=");
  c.add_text_unless_builtin("video.renderFit", "--render-fit=");
  c.add_number("video.videoBuffer", "--video-buffer=");
}

// Combines resolution and density as "1920x1080/320"; a density alone gives "/320", and an invalid
// part counts as empty.
std::string new_display_value(const ItemCollector& c) {
  const std::string resolution = c.is_invalid("source.newDisplayRes") ? "" : c.text("source.newDisplayRes");
  const std::string density = c.is_invalid("source.newDisplayDpi") ? "" : c.text("source.newDisplayDpi");
  return density.empty() ? resolution : resolution + "/" + density;
}

void collect_source(ItemCollector& c, bool camera, bool flex) {
  if (camera) {
    // This argument is added without reading a value, so it is left out only when
    // source.videoSource itself is invalid.
    c.add("source.videoSource", "--video-source=camera");
    c.add_text("source.cameraFacing", "--camera-facing=");
    c.add_text("source.cameraSize", "--camera-size=");
    c.add_number("source.cameraFps", "--camera-fps=");
    // A zoom of 1 is skipped; other positive values pass through add_number.
    const double zoom = c.number("source.cameraZoom");
    c.add_number("source.cameraZoom", "--camera-zoom=", "", zoom != 1);
    c.add_switch("source.cameraTorch", "--camera-torch");
  } else if (flex || c.text("source.displayMode") == "new") {
    const std::string display = new_display_value(c);
    // An empty combined value gives the bare flag; otherwise, for example,
    // "--new-display=1920x1080/320".
    c.add("source.displayMode", display.empty() ? "--new-display" : "--new-display=" + display);
    c.add_switch("source.noVdDestroy", "--no-vd-destroy-content");
    if (flex) c.add("source.displayMode", "--flex-display");
  } else {
    c.add_number("source.displayId", "--display-id=");
  }
}

void collect_audio(ItemCollector& c) {
  // With audio off only "--no-audio" is added and every other audio option is ignored.
  if (c.is_on("audio.audioOff")) {
    c.add("audio.audioOff", "--no-audio");
    return;
  }
  c.add_text_unless_builtin("audio.audioSource", "--audio-source=");
  c.add_text_unless_builtin("audio.audioCodec", "--audio-codec=");
  c.add_text("audio.audioEncoder", "--audio-encoder=");
  c.add_switch("audio.audioDup", "--audio-dup");
  c.add_number("audio.audioBitrate", "--audio-bit-rate=", "K");
  c.add_number_unless_builtin("audio.audioBuffer", "--audio-buffer=");
  c.add_number_unless_builtin("audio.audioOutBuffer", "--audio-output-buffer=");
}

// Joins the non-empty text forms of the list elements with commas, so ["lalt", "", "lsuper"] gives
// "lalt,lsuper"; a value that is not a list gives no argument.
std::string joined_short_mods(const ItemCollector& c) {
  const OptionsJson* value = c.value("control.shortMod");
  std::string joined;
  if (value == nullptr || !value->is_array()) return joined;
  for (const auto& element : *value) {
    const std::string mod = option_value_text(&element);
    if (mod.empty()) continue;
    if (!joined.empty()) joined.push_back(',');
    joined.append(mod);
  }
  return joined;
}

void collect_control(ItemCollector& c, bool camera, bool flex) {
  c.add_switch("control.noControl", "--no-control", !flex);
  c.add_text_unless_builtin("control.keyboard", "--keyboard=");
  c.add_switch("control.noKeyRepeat", "--no-key-repeat");
  c.add_text_unless_builtin("control.mouse", "--mouse=");
  c.add_text_unless_builtin("control.gamepad", "--gamepad=");
  if (!c.is_invalid("control.shortMod")) {
    const std::string mods = joined_short_mods(c);
    if (!mods.empty()) c.add("control.shortMod", "--shortcut-mod=" + mods);
  }
  c.add_switch("control.showTouches", "--show-touches");
  // Turning the screen off is not passed in camera mode.
  c.add_switch("control.turnScreenOff", "--turn-screen-off", !camera);
  c.add_number("control.screenOffTimeout", "--screen-off-timeout=");
  c.add_switch("control.stayAwake", "--stay-awake");
  c.add_switch("control.keepActive", "--keep-active");
  c.add_switch("control.powerOffOnClose", "--power-off-on-close");
  c.add_switch("control.clipboardOff", "--no-clipboard-autosync");
}

void collect_record(ItemCollector& c) {
  // Path and format are passed only while recording is on; the other record options apply
  // regardless.
  if (c.is_on("record.recordOn")) {
    c.add_text("record.recordPath", "--record=");
    c.add_text("record.recordFormat", "--record-format=");
  }
  c.add_text_unless_builtin("record.recordOrientation", "--record-orientation=");
  c.add_switch("record.noWindow", "--no-window");
  c.add_number("record.timeLimit", "--time-limit=");
  c.add_text_unless_builtin("record.pauseOnExit", "--pause-on-exit=");
}

void collect_window(ItemCollector& c, bool flex) {
  c.add_text("window.windowTitle", "--window-title=");
  c.add_switch("window.borderless", "--window-borderless");
  c.add_switch("window.fullscreen", "--fullscreen");
  c.add_switch("window.alwaysOnTop", "--always-on-top");
  c.add_switch("window.aspectLockOff", "--no-window-aspect-ratio-lock");
  c.add_text_unless_builtin("window.bgColor", "--background-color=");
  c.add_number("window.windowWidth", "--window-width=", "", !flex);
  c.add_number("window.windowHeight", "--window-height=", "", !flex);
  c.add_number("window.windowX", "--window-x=");
  c.add_number("window.windowY", "--window-y=");
}

void collect_advanced(ItemCollector& c) {
  c.add_text_unless_builtin("advanced.verbosity", "--verbosity=");
  c.add_switch("advanced.printFps", "--print-fps");
  c.add_switch("advanced.cleanupOff", "--no-cleanup");
  c.add_text_unless_builtin("advanced.port", "--port=");
  c.add_text_unless_builtin("advanced.tunnelHost", "--tunnel-host=");
  // Each custom token becomes its own item under the same reference, which lets
  // dedupe_override_flags drop a custom flag together with its value token.
  if (!c.is_invalid("advanced.customArgs")) {
    for (auto& token : split_custom_args(c.text("advanced.customArgs"))) c.add("advanced.customArgs", std::move(token));
  }
}

}  // namespace

std::vector<std::string> options_to_scrcpy_args(const OptionsJson& options, const OptionRefs& invalid_refs,
                                                const OptionRefs& override_refs) {
  ItemCollector c(options, invalid_refs);
  // The camera takes precedence: with the camera source, a displayMode of "flex" is ignored and
  // flex stays false.
  const bool camera = c.text("source.videoSource") == "camera";
  const bool flex = !camera && c.text("source.displayMode") == "flex";

  collect_video(c, flex);
  collect_source(c, camera, flex);
  collect_audio(c);
  collect_control(c, camera, flex);
  collect_record(c);
  collect_window(c, flex);
  c.add_text("apps.startApp", "--start-app=");
  collect_advanced(c);
  // Items move out of the collector here, so it serves a single build.
  return dedupe_override_flags(c.take_items(), override_refs);
}

}  // namespace vantrel::options
