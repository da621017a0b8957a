/*
 * Serves the interface's build output from a table of brotli-compressed files. find_asset picks an
 * entry by exact path, decompress_asset inflates it into a string under a size cap, and
 * mime_type_for names its content type from the path's extension.
 */
#include "shell/embedded_assets.hpp"

#include <array>

#include <brotli/decode.h>
#include <fmt/format.h>

namespace vantrel::shell {

namespace {

// The build output is a few hundred KiB; anything far beyond is a broken table, not a page.
constexpr std::size_t kMaxDecompressedSize = std::size_t{64} << 20;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key) {
  // Linear scan with exact, case-sensitive comparison; the first entry with the key wins.
  for (const auto& asset : table) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected(std::string("brotli decoder unavailable"));

  std::string out;
  std::size_t available_in = asset.compressed.size();
  const std::uint8_t* next_in = asset.compressed.data();
  // Output is drained in 16 KiB chunks. The size check after each append keeps memory near the 64
  // MiB cap, even for an entry that keeps inflating.
  std::array<std::uint8_t, 16384> buffer{};
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (out.size() > kMaxDecompressedSize) {
      return std::unexpected(fmt::format("asset {} is too large", asset.key));
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A complete stream followed by leftover input is rejected rather than silently cut.
        if (available_in != 0) return std::unexpected(fmt::format("asset {}: trailing bytes", asset.key));
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input is handed over at the start, so a request for more means the stream stops
        // short.
        return std::unexpected(fmt::format("asset {}: truncated", asset.key));
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::unexpected(fmt::format(
            "asset {}: {}", asset.key,
            BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))));
    }
  }
}

std::string_view mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr std::array<Entry, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
  }};
  // Suffix matching is case-sensitive: "/assets/app.js" gives text/javascript, but "/LOGO.PNG"
  // falls through to application/octet-stream.
  for (const auto& entry : kTypes) {
    if (ends_with(path, entry.suffix)) return entry.type;
  }
  return "application/octet-stream";
}

}  // namespace vantrel::shell
