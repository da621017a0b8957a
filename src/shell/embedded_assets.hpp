#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::shell {

// One file of the interface's build output: its path with a leading "/" and its bytes compressed
// with brotli.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const unsigned char> compressed;
};

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key);
std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

// Content type by extension; unknown extensions are served as bytes.
std::string_view mime_type_for(std::string_view path);

}  // namespace vantrel::shell
