// Arbitrary and hostile option data through the model and the builder: no crash (the sanitize preset
// runs this too), no argument that no option asked for, and nothing lost or changed in the inputs.
#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "options/custom_args.hpp"
#include "options/effective_options.hpp"
#include "options/option_table.hpp"
#include "options/option_values.hpp"
#include "options/scrcpy_args.hpp"

namespace vantrel::options {
namespace {

// The same record path goes into every effective_device_options call in this file.
constexpr std::string_view kRecordPath = "/home/me/Videos/session.mp4";

// Every argument the builder makes from an option starts with one of these; anything else must be a
// token of the custom arguments.
constexpr std::array<std::string_view, 66> kArgumentStarts = {
    "--video-codec=", "--video-encoder=", "--hwdec=", "-b ", "-m ", "--max-fps=", "--crop=", "--angle=",
    "--render-fit=", "--video-buffer=", "--video-source=camera", "--camera-facing=", "--camera-size=",
    "--camera-fps=", "--camera-zoom=", "--camera-torch", "--new-display", "--no-vd-destroy-content",
    "--flex-display", "--display-id=", "--no-audio", "--audio-source=", "--audio-codec=", "--audio-encoder=",
    "--audio-dup", "--audio-bit-rate=", "--audio-buffer=", "--audio-output-buffer=", "--no-control",
    "--keyboard=", "--no-key-repeat", "--mouse=", "--gamepad=", "--shortcut-mod=", "--show-touches",
    "--turn-screen-off", "--screen-off-timeout=", "--stay-awake", "--keep-active", "--power-off-on-close",
    "--no-clipboard-autosync", "--record=", "--record-format=", "--record-orientation=", "--no-window",
    "--time-limit=", "--pause-on-exit=", "--window-title=", "--window-borderless", "--fullscreen",
    "--always-on-top", "--no-window-aspect-ratio-lock", "--background-color=", "--window-width=",
    "--window-height=", "--window-x=", "--window-y=", "--start-app=", "--verbosity=", "--print-fps",
    "--no-cleanup", "--port=", "--tunnel-host=", "--new-display=", "--no-audio", "--no-window"};

// A seeded mt19937 means each seed rebuilds the same defaults, overrides and migrations, which is
// why every failure reports its seed.
class RandomOptions {
 public:
  explicit RandomOptions(std::uint32_t seed) : random_(seed) {}

  // Builds up to ten groups; one in eight becomes a bare value instead of an object. One in twenty
  // times the whole layer is a bare value, not an object.
  OptionsJson config_layer() {
    OptionsJson layer = OptionsJson::object();
    const int groups = pick(0, 10);
    for (int i = 0; i < groups; ++i) {
      if (chance(8)) {
        layer[group_name()] = value(3);
        continue;
      }
      // A group name can repeat, so an earlier group's keys are kept; one first set to a
      // non-object value is replaced by an object.
      auto& group = layer[group_name()];
      if (!group.is_object()) group = OptionsJson::object();
      const int keys = pick(0, 12);
      for (int k = 0; k < keys; ++k) group[key_name()] = value(4);
    }
    return chance(20) ? value(3) : layer;
  }

  // One in ten returns a bare value. Otherwise "enabled" is left out one in five times, and when
  // present it is a random value one in four times, else true three times in four.
  OptionsJson overrides(const std::string& device_id) {
    OptionsJson overrides = OptionsJson::object();
    if (chance(10)) return value(2);
    OptionsJson entry = OptionsJson::object();
    if (!chance(5)) entry["enabled"] = chance(4) ? value(1) : OptionsJson(!chance(4));
    entry["values"] = config_layer();
    // One in six entries goes under "other", so it does not belong to the device being resolved.
    overrides[chance(6) ? std::string("other") : device_id] = std::move(entry);
    return chance(15) ? value(3) : overrides;
  }

  // One in five returns a bare value; otherwise inputModeDefaults is true half the time and a
  // shallow random value otherwise.
  OptionsJson migrations() {
    if (chance(5)) return value(2);
    return {{"inputModeDefaults", chance(2) ? OptionsJson(true) : value(1)}};
  }

 private:
  // Both bounds are inclusive.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // True with probability one in `one_in`; chance(2) is a coin toss.
  bool chance(int one_in) { return pick(1, one_in) == 1; }

  // One in ten names is random text, so unknown group names also occur.
  std::string group_name() {
    if (chance(10)) return text();
    return std::string(kOptionGroups[static_cast<std::size_t>(pick(0, kOptionGroups.size() - 1))]);
  }

  // One in eight is a name from kLegacy; otherwise a key from the option definitions.
  std::string key_name() {
    static constexpr std::array<std::string_view, 4> kLegacy = {"clipboard", "aspectLock", "cleanup", "unknownKey"};
    if (chance(8)) return std::string(kLegacy[static_cast<std::size_t>(pick(0, 3))]);
    const auto definitions = option_definitions();
    return std::string(definitions[static_cast<std::size_t>(pick(0, static_cast<int>(definitions.size()) - 1))].key);
  }

  // Joins zero to six pieces drawn with repetition; zero pieces gives an empty string.
  std::string text() {
    static constexpr std::array<std::string_view, 40> kPieces = {
        "", " ", "uhid", "sdk", "camera", "flex", "new", "main", "0x20", "0x+7", "0b1", "1e21", "5e-7", "-3",
        "8.5", ".5", "5.", "+5", "1920x1080", "/420", "1:1:0:0", "#AbC123", "27183:27199", "--max-size",
        "--max-size=1024", "-m", "-b", "1024", "\"", "'", "\xC2\x85", "\xEF\xBB\xBF", "\xE3\x80\x80", "\t",
        "\xFF", "\xE6\x89\x8B", "inf", "nan", "--fullscreen", "a b"};
    std::string result;
    const int pieces = pick(0, 6);
    for (int i = 0; i < pieces; ++i) result += kPieces[static_cast<std::size_t>(pick(0, kPieces.size() - 1))];
    return result;
  }

  OptionsJson value(int depth) {
    // At depth zero only cases 0 to 6 (scalars and text) are possible, so lists and objects nest
    // at most `depth` levels.
    switch (pick(0, depth > 0 ? 9 : 6)) {
      case 0: return nullptr;
      case 1: return chance(2);
      case 2: return pick(-5, 70000);
      // One in three reals is scaled down by 1e-9, giving tiny values such as 5e-5.
      case 3: return std::uniform_real_distribution<double>(-1e3, 1e5)(random_) * (chance(3) ? 1e-9 : 1.0);
      // Values far beyond any int range: 1e300 one time in four, else the largest uint64.
      case 4: return chance(4) ? OptionsJson(1e300) : OptionsJson(std::numeric_limits<std::uint64_t>::max());
      case 5:
      case 6: return text();
      case 7:
      case 8: {
        OptionsJson list = OptionsJson::array();
        const int size = pick(0, 4);
        for (int i = 0; i < size; ++i) list.push_back(value(depth - 1));
        return list;
      }
      default: {
        OptionsJson object = OptionsJson::object();
        const int size = pick(0, 3);
        for (int i = 0; i < size; ++i) object[chance(2) ? key_name() : group_name()] = value(depth - 1);
        return object;
      }
    }
  }

  std::mt19937 random_;
};

// Matches by prefix, so "--max-fps=60" is known through "--max-fps=".
bool is_known_argument(const std::string& arg) {
  return std::any_of(kArgumentStarts.begin(), kArgumentStarts.end(),
                     [&](std::string_view start) { return arg.starts_with(start); });
}

void check_one(const OptionsJson& defaults, const OptionsJson& overrides, const OptionsJson& migrations,
               std::uint32_t seed) {
  // Copies taken before the call so the asserts below can show the inputs came through unchanged.
  const OptionsJson defaults_before = defaults;
  const OptionsJson overrides_before = overrides;
  const auto effective = effective_device_options(defaults, overrides, migrations, "d1", kRecordPath);
  const auto args = options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs);
  ASSERT_EQ(defaults, defaults_before) << "seed " << seed;
  ASSERT_EQ(overrides, overrides_before) << "seed " << seed;

  const std::string custom = option_value_text(find_option(effective.options, "advanced", "customArgs"));
  // When customArgs is marked invalid, no custom token may appear in the arguments.
  const auto tokens = effective.invalid_refs.contains("advanced.customArgs") ? std::vector<std::string>{}
                                                                             : split_custom_args(custom);
  for (const auto& arg : args) {
    const bool custom_token = std::find(tokens.begin(), tokens.end(), arg) != tokens.end();
    ASSERT_TRUE(custom_token || is_known_argument(arg)) << "seed " << seed << ": unasked argument " << arg;
  }
  // Bounds the count: at most one argument per listed prefix plus every custom token.
  ASSERT_LE(args.size(), kArgumentStarts.size() + tokens.size()) << "seed " << seed;
  // Building twice from the same input must give the same arguments.
  ASSERT_EQ(options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs), args)
      << "seed " << seed;
}

TEST(ArbitraryOptionsTest, RandomConfigurationsBuildOnlyAskedForArguments) {
  // Bounded in count and time so that a slow sanitizer build still ends quickly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::uint32_t seed = 1;
  for (; seed <= 4000 && std::chrono::steady_clock::now() < deadline; ++seed) {
    RandomOptions random(seed);
    const OptionsJson defaults = random.config_layer();
    const OptionsJson overrides = random.overrides("d1");
    const OptionsJson migrations = random.migrations();
    ASSERT_NO_FATAL_FAILURE(check_one(defaults, overrides, migrations, seed));
  }
  // The loop leaves `seed` one past the last one checked, so `seed - 1` is the count actually
  // checked before the limit or deadline.
  RecordProperty("configurations", static_cast<int>(seed - 1));
}

OptionsJson nested_list(int depth, OptionsJson inner) {
  // Each pass wraps the value in a one-element list, so depth 2 turns "enc" into [["enc"]].
  for (int i = 0; i < depth; ++i) inner = OptionsJson::array({std::move(inner)});
  return inner;
}

OptionsJson nested_object(int depth, OptionsJson inner) {
  // Each pass wraps the value as {"x": value}.
  for (int i = 0; i < depth; ++i) inner = OptionsJson{{"x", std::move(inner)}};
  return inner;
}

// Per the expectations, values under 100 levels of lists read through to their scalar, maxFps
// under nested objects is marked invalid, and the unknown "deep" group is kept unchanged.
TEST(ArbitraryOptionsTest, DeepNestingReadsAsTextOrNothing) {
  OptionsJson defaults = OptionsJson::object();
  defaults["video"]["videoEncoder"] = nested_list(100, "enc");
  defaults["video"]["maxFps"] = nested_object(100, 30);
  defaults["video"]["bitrate"] = nested_list(100, 8);
  defaults["control"]["shortMod"] = OptionsJson::array({nested_list(100, "lalt")});
  defaults["deep"] = nested_object(100, nested_list(100, "kept"));
  const auto effective = effective_device_options(defaults, OptionsJson::object(), OptionsJson::object(), "d1", kRecordPath);
  EXPECT_EQ(effective.options["deep"], defaults["deep"]);
  EXPECT_EQ(effective.invalid_refs, OptionRefs{"video.maxFps"});
  EXPECT_EQ(options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs),
            (std::vector<std::string>{"--video-encoder=enc", "-b 8M", "--no-audio", "--shortcut-mod=lalt"}));
}

// Each unit splits into four tokens, but only "a b" and "--x=1" reach the arguments, as the
// expected counts show, alongside "-m 800" from the override and "--no-audio".
TEST(ArbitraryOptionsTest, AMebibyteOfCustomArgumentsKeepsEveryTokenWhole) {
  const std::string unit = "--max-size 1024 \"a b\" --x=1 ";
  std::string custom;
  while (custom.size() < (1u << 20)) custom += unit;
  OptionsJson defaults = OptionsJson::object();
  defaults["advanced"]["customArgs"] = custom;
  const auto overrides = OptionsJson::parse(R"({"d1": {"enabled": true, "values": {"video": {"maxSize": 800}}}})");
  const auto effective = effective_device_options(defaults, overrides, OptionsJson::object(), "d1", kRecordPath);
  const auto args = options_to_scrcpy_args(effective.options, effective.invalid_refs, effective.override_refs);
  // The unit is 28 characters, so the loop stops at 37450 units (1048600 characters). That gives
  // 37450 repeats and 2 + 74900 = 74902 arguments.
  const std::size_t repeats = custom.size() / unit.size();
  ASSERT_EQ(args.size(), 2 + repeats * 2);
  EXPECT_EQ(args[0], "-m 800");
  EXPECT_EQ(args[1], "--no-audio");
  EXPECT_EQ(args[2], "a b");
  EXPECT_EQ(args[3], "--x=1");
  EXPECT_EQ(args.back(), "--x=1");

  // A trailing unpaired quote leaves no custom tokens at all, so only the option arguments remain.
  defaults["advanced"]["customArgs"] = custom + "\"";
  const auto unpaired = effective_device_options(defaults, overrides, OptionsJson::object(), "d1", kRecordPath);
  EXPECT_EQ(options_to_scrcpy_args(unpaired.options, unpaired.invalid_refs, unpaired.override_refs),
            (std::vector<std::string>{"-m 800", "--no-audio"}));
}

}  // namespace
}  // namespace vantrel::options
