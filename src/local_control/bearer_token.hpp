#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::local_control {

inline constexpr std::size_t kTokenLength = 43;

using Sha256Digest = std::array<std::uint8_t, 32>;

// 32 bytes from the kernel's random source in unpadded URL-safe base64 (43 characters); a fresh one for
// every run of the service. Fails only when the random source does.
std::expected<std::string, std::string> generate_token();

std::string base64url_without_padding(std::span<const std::uint8_t> bytes);

// The digest of the token's text (its 43 characters, not the random bytes behind them).
Sha256Digest sha256_of(std::string_view text);

}  // namespace vantrel::local_control
