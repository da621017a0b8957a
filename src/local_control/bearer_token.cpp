/*
 * Creates bearer tokens from OpenSSL random bytes, encodes them as unpadded base64url, and hashes
 * token text with SHA-256.
 */
#include "local_control/bearer_token.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace vantrel::local_control {

namespace {

constexpr std::size_t kTokenBytes = 32;

}  // namespace

std::string base64url_without_padding(std::span<const std::uint8_t> bytes) {
  // Leaves room for four characters per started three-byte group plus the terminating NUL that
  // EVP_EncodeBlock writes. For 32 bytes that is 44 + 1.
  std::vector<unsigned char> encoded(4 * ((bytes.size() + 2) / 3) + 1);
  const int length = ::EVP_EncodeBlock(encoded.data(), bytes.data(), static_cast<int>(bytes.size()));
  // The 44 characters for 32 bytes end in one '=', which is stripped to leave 43. Then "+" and "/"
  // become "-" and "_".
  std::string text(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::expected<std::string, std::string> generate_token() {
  std::array<std::uint8_t, kTokenBytes> random{};
  if (::RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return std::unexpected(std::string("系统随机数源不可用"));
  }
  // The raw bytes are wiped after encoding, so only the text leaves this function.
  std::string token = base64url_without_padding(random);
  ::OPENSSL_cleanse(random.data(), random.size());
  return token;
}

Sha256Digest sha256_of(std::string_view text) {
  Sha256Digest digest{};
  unsigned int length = 0;
  ::EVP_Digest(text.data(), text.size(), digest.data(), &length, ::EVP_sha256(), nullptr);
  return digest;
}

}  // namespace vantrel::local_control
