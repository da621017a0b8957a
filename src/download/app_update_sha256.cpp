/*
 * Computes a file's SHA-256 with OpenSSL's EVP interface. The file is opened read-only, fed to the
 * digest block by block, and the final digest is written as lower-case hex. RAII wrappers own the
 * descriptor and the digest context, so every early return releases both.
 */
#include "download/app_update_sha256.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_io.hpp"

namespace vantrel::download {
namespace {

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Builds the user's read-failure text from an errno value; ENOMEM stands in when the digest
// context cannot be set up.
std::string read_failed(int code) {
  return fmt::format("读取下载文件失败：{}", platform::error_text(std::error_code(code, std::generic_category())));
}

}  // namespace

std::expected<std::string, std::string> package_sha256_hex(const std::filesystem::path& path) {
  platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(read_failed(errno));
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::unexpected(read_failed(ENOMEM));

  std::array<unsigned char, 64 * 1024> block{};
  for (;;) {
    const ssize_t count = ::read(file.get(), block.data(), block.size());
    if (count < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      return std::unexpected(read_failed(errno));
    }
    if (count == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // For SHA-256 size becomes 32, so the loop below yields 64 hex digits.
  EVP_DigestFinal_ex(context.get(), digest.data(), &size);
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

}  // namespace vantrel::download
