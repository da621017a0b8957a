// The font scan through fontconfig, with FreeType for the monospace test.
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>
#include <type_traits>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "shell/fontconfig_handles.hpp"
#include "shell/system_fonts.hpp"

namespace vantrel::shell {
namespace {

using FtLibrary = Owned<std::remove_pointer_t<FT_Library>, FT_Done_FreeType>;
using FtFace = Owned<std::remove_pointer_t<FT_Face>, FT_Done_Face>;

std::expected<FcConfigPtr, std::string> load_config(const FontScanOptions& options) {
  // An explicit configuration file is used instead of the system configuration, and its load error
  // is returned unchanged.
  if (options.config_file) return load_fontconfig_file(*options.config_file);
  // A fresh configuration per scan sees fonts installed since the last one.
  FcConfigPtr config(FcInitLoadConfigAndFonts());
  if (!config) return std::unexpected(std::string("无法加载 fontconfig 配置"));
  return config;
}

// The face's names in the order fontconfig gives them, with their languages.
std::vector<LocalizedName> face_names(FcPattern* face) {
  std::vector<LocalizedName> names;
  // Walks the family values from index 0 until the first index fontconfig has no value for. Each
  // name is paired with the language at the same index, or with an empty text when the face lists
  // fewer languages than names.
  for (int i = 0;; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(face, FC_FAMILY, i, &name) != FcResultMatch) break;
    FcChar8* language = nullptr;
    if (FcPatternGetString(face, FC_FAMILYLANG, i, &language) != FcResultMatch) language = nullptr;
    const char* language_text = language != nullptr ? reinterpret_cast<const char*>(language) : "";
    names.push_back({reinterpret_cast<const char*>(name), language_text});
  }
  return names;
}

int pattern_int(FcPattern* face, const char* object, int fallback) {
  int value = fallback;
  // The result code is ignored, so the fallback is what remains when the face has no integer under
  // that property.
  FcPatternGetInteger(face, object, 0, &value);
  return value;
}

// How far a face is from the family's regular upright face; the family's smallest one stands for it.
std::tuple<int, int, int> distance_from_regular(FcPattern* face) {
  // Tuples compare element by element: weight distance first, then slanted versus upright, then
  // width distance. Missing values count as regular. Example: a bold upright face of normal width
  // gives (FC_WEIGHT_BOLD − FC_WEIGHT_REGULAR, 0, 0), that is (120, 0, 0).
  return {std::abs(pattern_int(face, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR),
          pattern_int(face, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN ? 0 : 1,
          std::abs(pattern_int(face, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL)};
}

// "i" and "W" have the same design advance; a missing glyph or any failure answers false.
bool draws_i_and_w_alike(FT_Library library, FcPattern* face) {
  if (library == nullptr) return false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) return false;
  FT_Face raw = nullptr;
  // FC_INDEX selects the face inside a collection file; a face without one opens face 0.
  if (FT_New_Face(library, reinterpret_cast<const char*>(file), pattern_int(face, FC_INDEX, 0), &raw) != 0) {
    return false;
  }
  // From here the face is owned, so it is closed on every return below.
  FtFace ft_face(raw);
  const FT_UInt glyph_i = FT_Get_Char_Index(ft_face.get(), U'i');
  const FT_UInt glyph_w = FT_Get_Char_Index(ft_face.get(), U'W');
  // Glyph index 0 means the character is missing, so a font lacking either letter never counts as
  // monospace.
  if (glyph_i == 0 || glyph_w == 0) return false;
  FT_Fixed advance_i = 0;
  FT_Fixed advance_w = 0;
  // FT_LOAD_NO_SCALE gives advances in font units, so the result does not depend on any pixel size
  // or hinting.
  if (FT_Get_Advance(ft_face.get(), glyph_i, FT_LOAD_NO_SCALE, &advance_i) != 0 ||
      FT_Get_Advance(ft_face.get(), glyph_w, FT_LOAD_NO_SCALE, &advance_w) != 0) {
    return false;
  }
  return advance_i == advance_w;
}

}  // namespace

std::expected<std::vector<SystemFont>, std::string> enumerate_system_fonts(const FontScanOptions& options) {
  auto config = load_config(options);
  if (!config) return std::unexpected(config.error());

  // An empty pattern matches every face; the object set limits each listed face to the properties
  // read in this file.
  FcPatternPtr pattern(FcPatternCreate());
  FcObjectSetPtr objects(FcObjectSetBuild(
      FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, static_cast<char*>(nullptr)));
  if (!pattern || !objects) return std::unexpected(std::string("fontconfig 内存不足"));
  FcFontSetPtr faces(FcFontList(config->get(), pattern.get(), objects.get()));
  if (!faces) return std::unexpected(std::string("fontconfig 未返回字体列表"));

  // Faces grouped by their first family name, in the order of first appearance.
  std::vector<FcPattern*> representatives;
  std::map<std::string, std::size_t> group_of;
  for (int i = 0; i < faces->nfont; ++i) {
    FcPattern* face = faces->fonts[i];
    FcChar8* first = nullptr;
    if (FcPatternGetString(face, FC_FAMILY, 0, &first) != FcResultMatch) continue;
    // Example: faces listed as Bold, Italic, Regular of one family keep Bold until Regular arrives
    // with a smaller distance; a tie keeps the earlier face. Faces with no family name were
    // skipped above.
    auto [entry, added] = group_of.try_emplace(reinterpret_cast<const char*>(first), representatives.size());
    if (added) {
      representatives.push_back(face);
    } else if (distance_from_regular(face) < distance_from_regular(representatives[entry->second])) {
      representatives[entry->second] = face;
    }
  }

  FT_Library raw_library = nullptr;
  // If FreeType fails to start, the handle stays null and every family is reported as not
  // monospace instead of failing the scan.
  FtLibrary library(FT_Init_FreeType(&raw_library) == 0 ? raw_library : nullptr);

  std::vector<FontCandidate> candidates;
  candidates.reserve(representatives.size());
  for (FcPattern* face : representatives) {
    std::vector<std::string> names = clean_font_family_names(ordered_family_names(face_names(face)));
    // A family whose names are all removed by cleaning is left out.
    if (names.empty()) continue;
    candidates.push_back(FontCandidate{std::move(names), draws_i_and_w_alike(library.get(), face)});
  }
  return merge_font_candidates(candidates);
}

}  // namespace vantrel::shell
