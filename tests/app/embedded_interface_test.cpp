/*
 * Tests that the context from build_app_context carries an embedded asset table that serve_asset
 * answers from, and that it describes the program, its main window, its icon and the shell
 * operations the page may call. Each asset test builds a fresh context and passes a path, the
 * table and the window's entry path to serve_asset. It then checks the status, the MIME type, the
 * body and the two security headers, which it reads through header(). The chunk test scans each
 * served script with referenced_files and requests every file it names, so the table must hold all
 * that a script can load. Bytes that fail to decompress are tested on a small table built inside
 * the test.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.hpp"
#include "app/ui_assets.hpp"
#include "shell/asset_server.hpp"
#include "shell/bridge_protocol.hpp"

namespace vantrel::app {
namespace {

// Written out here, so that a loosened policy (an 'unsafe-inline', a remote origin) fails the test.
constexpr std::string_view kExpectedPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; media-src 'none'; object-src 'none'; "
    "frame-src 'none'; child-src 'none'; worker-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Compares names exactly, so case matters, and returns the first match. Gives an empty string when
// the header is absent, so a missing header fails the equality checks against the policy instead
// of stopping the test.
std::string header(const shell::AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

// The root "/" must give the same page as "/index.html", and the window's entry path goes to
// serve_asset with every request.
TEST(EmbeddedInterface, ServesTheEntryPageDecompressed) {
  const auto context = build_app_context(false);
  for (const std::string_view path : {"/index.html", "/"}) {
    const auto page = shell::serve_asset(context.assets, path, context.main_window.entry_path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.mime_type, "text/html") << path;
    // A title and a module script tag can only be found in the decompressed HTML, not in the
    // stored bytes.
    EXPECT_NE(page.body.find("<title>Vantrel</title>"), std::string::npos) << path;
    EXPECT_NE(page.body.find("<script type=\"module\""), std::string::npos) << path;
  }
}

// Requests every key in the table on its own; each answer must have status 200, a body, the exact
// policy and nosniff.
TEST(EmbeddedInterface, ServesEveryBuiltFileWithItsTypeAndThePolicy) {
  const auto context = build_app_context(false);
  ASSERT_FALSE(context.assets.empty());
  bool script = false;
  bool style = false;
  for (const auto& asset : context.assets) {
    const auto response = shell::serve_asset(context.assets, asset.key, context.main_window.entry_path);
    EXPECT_EQ(response.status, 200) << asset.key;
    EXPECT_FALSE(response.body.empty()) << asset.key;
    EXPECT_EQ(header(response, "Content-Security-Policy"), kExpectedPolicy) << asset.key;
    EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff") << asset.key;
    if (asset.key.ends_with(".js")) {
      script = true;
      EXPECT_EQ(response.mime_type, "text/javascript") << asset.key;
    }
    if (asset.key.ends_with(".css")) {
      style = true;
      EXPECT_EQ(response.mime_type, "text/css") << asset.key;
    }
  }
  // Both flags must be set, so the table holds at least one .js and one .css file and both type
  // checks have run.
  EXPECT_TRUE(script);
  EXPECT_TRUE(style);
}

// The file names a built script refers to: its imports ("./name.js", beside it) and the files it has
// the page load with a chunk ("assets/name", from the page's root).
std::vector<std::string> referenced_files(std::string_view dir, std::string_view script) {
  std::vector<std::string> found;
  const auto name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
  };
  // Makes two passes over the script. Names after "./" are joined to the script's own directory
  // dir, and names after "assets/" to "/assets/". Inside "/assets/index.js", the text "./about.js"
  // in quotes gives "/assets/about.js", and 'assets/app.css' gives "/assets/app.css".
  for (const auto& [marker, base] : {std::pair<std::string_view, std::string>{"./", std::string(dir)},
                                     std::pair<std::string_view, std::string>{"assets/", "/assets/"}}) {
    // Each search resumes one character past the previous match, so every occurrence is visited.
    for (auto at = script.find(marker); at != std::string_view::npos; at = script.find(marker, at + 1)) {
      // A match counts only right after a double quote, backtick or apostrophe. So "../x.js"
      // (preceded by '.') and "/assets/x.js" (preceded by '/') are skipped, and a match at
      // position 0 has no character before it.
      if (at == 0 || (script[at - 1] != '"' && script[at - 1] != '`' && script[at - 1] != '\'')) continue;
      auto end = at + marker.size();
      while (end < script.size() && name_char(script[end])) ++end;
      const auto name = script.substr(at + marker.size(), end - at - marker.size());
      // Only .js and .css names are kept; a bare "./" gives an empty name and is dropped.
      if (name.ends_with(".js") || name.ends_with(".css")) found.push_back(base + std::string(name));
    }
  }
  return found;
}

// The pages after the start page come as chunks that the page imports on demand: each one it names
// must be in the table and served like the entry script, with its type and the same headers.
TEST(EmbeddedInterface, ServesEveryChunkTheScriptsLoadOnDemand) {
  const auto context = build_app_context(false);
  std::size_t scripts = 0;
  std::size_t references = 0;
  for (const auto& asset : context.assets) {
    if (!asset.key.ends_with(".js")) continue;
    ++scripts;
    const auto script = shell::serve_asset(context.assets, asset.key, context.main_window.entry_path);
    // Keeps the key up to and including its last '/', as "/assets/index.js" gives "/assets/". A
    // key with no '/' makes rfind return npos, npos + 1 wraps to 0, and dir is empty.
    const auto dir = std::string(asset.key.substr(0, asset.key.rfind('/') + 1));
    for (const auto& file : referenced_files(dir, script.body)) {
      ++references;
      const auto response = shell::serve_asset(context.assets, file, context.main_window.entry_path);
      EXPECT_EQ(response.status, 200) << asset.key << " names " << file;
      EXPECT_EQ(response.mime_type, file.ends_with(".js") ? "text/javascript" : "text/css") << file;
      EXPECT_EQ(header(response, "Content-Security-Policy"), kExpectedPolicy) << file;
      EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff") << file;
    }
  }
  // More than one script means there are chunks besides the entry script, and at least one
  // reference means the loop did not pass vacuously.
  EXPECT_GT(scripts, 1u);
  EXPECT_GT(references, 0u);
}

// Each path differs from a real key in a way that must not be normalised: a trailing slash, letter
// case, no leading slash, a dot segment, a doubled slash, or a bare directory prefix. Even a 404
// answer must carry the full policy.
TEST(EmbeddedInterface, AnswersNotFoundForPathsOutsideTheTable) {
  const auto context = build_app_context(false);
  for (const std::string_view path :
       {"/missing.js", "/index.html/", "/INDEX.HTML", "index.html", "/../index.html", "/assets/", "//index.html"}) {
    const auto response = shell::serve_asset(context.assets, path, context.main_window.entry_path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(header(response, "Content-Security-Policy"), kExpectedPolicy) << path;
  }
}

// The three entries' bytes do not decompress, and the last has no bytes at all; each must be
// answered with 500. No context is built here, so the entry path is given directly.
TEST(EmbeddedInterface, AnswersAnErrorForBytesThatDoNotDecompress) {
  static constexpr unsigned char kGarbage[] = {0x1b, 0xff, 0x00, 0x12, 0x34};
  static constexpr unsigned char kTruncated[] = {0x8b, 0x02, 0x80};
  const shell::EmbeddedAsset table[] = {{"/broken.js", kGarbage}, {"/short.js", kTruncated}, {"/empty.js", {}}};
  for (const auto& asset : table) {
    const auto response = shell::serve_asset(table, asset.key, "/index.html");
    EXPECT_EQ(response.status, 500) << asset.key;
  }
}

// The window starts hidden (visible is false) with its frame on. Its minimum height equals its
// starting height of 720, while its minimum width of 1000 is below its 1100 starting width.
TEST(ApplicationContext, DescribesTheProgramAndItsHiddenMainWindow) {
  const auto context = build_app_context(false);
  EXPECT_EQ(context.identity.product_name, "Vantrel");
  EXPECT_EQ(context.identity.version, "2.7.0");
  EXPECT_EQ(context.identity.identifier, "com.vantrel");
  EXPECT_EQ(context.identity.package_name, "vantrel");
  EXPECT_EQ(context.identity.description, "Vantrel - scrcpy launcher");
  EXPECT_EQ(context.identity.authors, "Vantrel");
  EXPECT_EQ(context.main_window.label, "main");
  EXPECT_EQ(context.main_window.entry_path, "/index.html");
  EXPECT_EQ(context.main_window.title, "Vantrel");
  EXPECT_FALSE(context.main_window.visible);
  EXPECT_TRUE(context.main_window.decorations);
  EXPECT_EQ(context.main_window.width, 1100);
  EXPECT_EQ(context.main_window.height, 720);
  EXPECT_EQ(context.main_window.min_width, 1000);
  EXPECT_EQ(context.main_window.min_height, 720);
  // Comparing the four channels as one tuple makes a failure print the whole colour at once.
  const auto& background = context.main_window.background;
  EXPECT_EQ(std::tuple(background.red, background.green, background.blue, background.alpha),
            std::tuple(11, 13, 17, 255));
}

// A 32 by 32 icon in RGBA holds 32 * 32 * 4 = 4096 bytes; the size is asserted so the alpha scan
// below stays in range.
TEST(ApplicationContext, CarriesTheProgramIconAtTheStandardSize) {
  const auto context = build_app_context(false);
  ASSERT_TRUE(context.default_icon.has_value());
  const auto& icon = *context.default_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
  // Drawn artwork, not an empty square.
  bool opaque = false;
  // Alpha is every fourth byte, starting at index 3; the flag is set once any pixel is fully
  // opaque.
  for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) opaque = opaque || icon.rgba[alpha] == 255;
  EXPECT_TRUE(opaque);
}

TEST(ApplicationContext, AllowsOnlyTheListedShellOperations) {
  const auto context = build_app_context(false);
  const auto& allowed = context.allowed_operations;
  // The list holds exactly 101 entries, so adding or removing an operation must update this count.
  EXPECT_EQ(allowed.size(), 101u);
  for (const std::string_view name :
       {"plugin:app|version", "plugin:dialog|open", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:window|toggle_maximize", "plugin:window|internal_toggle_maximize", "plugin:window|start_dragging",
        "plugin:window|destroy", "plugin:webview|set_webview_zoom"}) {
    EXPECT_TRUE(shell::shell_operation_allowed(allowed, name)) << name;
  }
  // A trailing space, a different letter case, or a name with no operation part is refused, so
  // only exact whole-name matches are allowed. The other window calls here are refused even though
  // they sit beside allowed ones.
  for (const std::string_view name :
       {"plugin:window|set_focus", "plugin:window|maximize", "plugin:window|unmaximize",
        "plugin:window|unminimize", "plugin:window|set_size", "plugin:window|set_position",
        "plugin:window|show ", "plugin:Window|show", "plugin:window", "plugin:"}) {
    EXPECT_FALSE(shell::shell_operation_allowed(allowed, name)) << name;
  }
  // No entry may directly repeat the one before it.
  EXPECT_EQ(std::adjacent_find(allowed.begin(), allowed.end()), allowed.end());
}

}  // namespace
}  // namespace vantrel::app
