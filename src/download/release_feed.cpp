/*
 * Reads release feeds in two ways: parse_release turns the scrcpy project's latest-release JSON
 * into a download target for this platform, and deserialize_release turns the program's own feed
 * into typed Release records. Both first go through parse_strict, which refuses a member name
 * repeated in one object, and describe strips the reader's bracketed error id. The typed reader
 * builds its messages with required_string, optional_string, optional_bool and invalid_type, so
 * its failures read "missing field `…`" or "invalid type: …, expected …".
 */
#include "download/release_feed.hpp"

#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vantrel::download {
namespace {

using nlohmann::json;

// The reader's description without the library's bracketed error id.
std::string describe(const json::exception& error) {
  // The reader's messages look like "[json.exception.parse_error.101] parse error …"; everything
  // up to and including the first "] " is cut, leaving "parse error …", and a text without "] " is
  // kept whole.
  std::string_view text = error.what();
  if (text.starts_with('[')) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// The body as one JSON value; a member named twice in one object fails it, so that a feed cannot say
// two things at once and have only the last one counted.
std::expected<json, std::string> parse_strict(std::string_view body) {
  // One set of seen keys for each object still open, innermost last; a nested object starts its
  // own set, so {"a":{"a":1}} is not a duplicate.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        // insert answers false for a key already in the innermost set; only the first repeat is
        // kept, so {"x":1,"x":2,"y":0,"y":1} reports `x`.
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    // Returning true keeps every value, so the callback only watches the parse and never prunes
    // the result.
    return true;
  };
  try {
    json value = json::parse(body.begin(), body.end(), watch);
    // The duplicate is reported only after a parse that succeeded: a syntax error anywhere in the
    // body throws first, and its description is what the caller gets.
    if (duplicate) return std::unexpected(fmt::format("duplicate field `{}`", *duplicate));
    return value;
  } catch (const json::exception& error) {
    return std::unexpected(describe(error));
  }
}

// Names a value's type the way the messages show it: strings are dumped with their quotes, so "1"
// reads as string "1", and any type not listed, objects included, is called a map.
std::string kind_of(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case json::value_t::string:
      return fmt::format("string {}", value.dump());
    case json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", kind_of(value), expected);
}

bool names_a_path(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

std::expected<std::string, std::string> required_string(const json& object, const char* member) {
  const auto it = object.find(member);
  if (it == object.end()) return std::unexpected(fmt::format("missing field `{}`", member));
  if (!it->is_string()) return std::unexpected(invalid_type(*it, "a string"));
  return it->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string(const json& object, const char* member) {
  const auto it = object.find(member);
  // An explicit null counts as absent here, unlike optional_bool, where a null fails.
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return std::unexpected(invalid_type(*it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

std::expected<bool, std::string> optional_bool(const json& object, const char* member) {
  const auto it = object.find(member);
  // A missing flag reads as false; a present null fails as "invalid type: null, expected a
  // boolean".
  if (it == object.end()) return false;
  if (!it->is_boolean()) return std::unexpected(invalid_type(*it, "a boolean"));
  return it->get<bool>();
}

std::expected<ReleaseAsset, std::string> read_asset(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct ReleaseAsset"));
  ReleaseAsset asset;
  auto name = required_string(value, "name");
  if (!name) return std::unexpected(name.error());
  asset.name = std::move(*name);
  auto url = optional_string(value, "browser_download_url");
  if (!url) return std::unexpected(url.error());
  asset.browser_download_url = std::move(*url);
  auto digest = optional_string(value, "digest");
  if (!digest) return std::unexpected(digest.error());
  asset.digest = std::move(*digest);
  return asset;
}

}  // namespace

std::expected<DownloadTarget, std::string> parse_release(std::string_view body, const OfficialEndpoints& endpoints,
                                                         const std::expected<PlatformAssetKind, std::string>& platform) {
  const auto feed = parse_strict(body);
  if (!feed) return std::unexpected(fmt::format("发布信息解析失败：{}", feed.error()));
  // find is only called on an object; for any other top-level value the iterator is end, so an
  // array, string or number all give the missing-version text.
  const auto tag = feed->is_object() ? feed->find("tag_name") : feed->end();
  if (!feed->is_object() || tag == feed->end() || !tag->is_string()) {
    return std::unexpected("发布信息中缺少版本号");
  }
  // Every leading "v" is removed, not just one: "v3.1" and "vv3.1" both become "3.1", and a tag of
  // only "v"s becomes empty.
  std::string_view version = tag->get_ref<const std::string&>();
  while (version.starts_with('v')) version.remove_prefix(1);
  if (version.empty()) return std::unexpected("发布信息中的版本号为空");
  // The version is checked before the platform, so a feed without a usable tag reports that even
  // where the platform lookup failed.
  if (!platform) return std::unexpected(platform.error());

  // With platform tag `t` and extension `tar.gz`, the prefix is "scrcpy-t-v" and the suffix
  // ".tar.gz"; the first entry in feed order that matches both wins.
  const std::string prefix = fmt::format("scrcpy-{}-v", platform->tag);
  const std::string suffix = fmt::format(".{}", platform->extension);
  const auto assets = feed->find("assets");
  if (assets != feed->end() && assets->is_array()) {
    for (const auto& entry : *assets) {
      const auto name = entry.is_object() ? entry.find("name") : entry.end();
      // Entries that are not objects or have no string name are skipped here instead of failing
      // the feed, unlike in deserialize_release.
      if (!entry.is_object() || name == entry.end() || !name->is_string()) continue;
      const std::string& text = name->get_ref<const std::string&>();
      // A name holding "/" or "\" is passed over even when prefix and suffix match.
      if (names_a_path(text) || !text.starts_with(prefix) || !text.ends_with(suffix)) continue;
      DownloadTarget target;
      target.version = std::string(version);
      target.asset = text;
      // The URL is built only from the official endpoints, the stripped version and the name; the
      // entry's own browser_download_url is never read.
      target.url = runtime_asset_download_url(endpoints, target.version, target.asset);
      return target;
    }
  }
  // Also reached when "assets" is missing or not an array; with tag "v3.1", platform tag `t` and
  // extension "tar.gz" the expected name shown is "scrcpy-t-v3.1.tar.gz".
  return std::unexpected(fmt::format("官方发布 v{} 中没有本平台的发布包（应为 {}），未开始下载。", version,
                                     runtime_asset_name(platform->tag, version, platform->extension)));
}

std::expected<Release, std::string> deserialize_release(std::string_view body) {
  const auto feed = parse_strict(body);
  if (!feed) return std::unexpected(feed.error());
  // A top-level array, for example, is refused as "invalid type: sequence, expected struct
  // Release".
  if (!feed->is_object()) return std::unexpected(invalid_type(*feed, "struct Release"));
  Release release;
  auto tag = required_string(*feed, "tag_name");
  if (!tag) return std::unexpected(tag.error());
  release.tag_name = std::move(*tag);
  // A missing assets member leaves the list empty; a present one must be an array, and a single
  // bad entry fails the whole feed.
  if (const auto assets = feed->find("assets"); assets != feed->end()) {
    if (!assets->is_array()) return std::unexpected(invalid_type(*assets, "a sequence"));
    for (const auto& entry : *assets) {
      auto asset = read_asset(entry);
      if (!asset) return std::unexpected(asset.error());
      release.assets.push_back(std::move(*asset));
    }
  }
  auto draft = optional_bool(*feed, "draft");
  if (!draft) return std::unexpected(draft.error());
  release.draft = *draft;
  auto prerelease = optional_bool(*feed, "prerelease");
  if (!prerelease) return std::unexpected(prerelease.error());
  release.prerelease = *prerelease;
  return release;
}

}  // namespace vantrel::download
