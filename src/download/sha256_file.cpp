/*
 * Streams a file through OpenSSL's SHA-256 and returns the digest as lower-case hex; the
 * descriptor and the digest context are each held by an owning wrapper, so every early return
 * releases both.
 */
#include "download/sha256_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/file_io.hpp"

namespace vantrel::download {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unexpected<std::string> read_failed(std::string_view reason) {
  return std::unexpected(fmt::format("读取下载文件失败：{}", reason));
}

// Turns an errno value into the system's text under the same "读取下载文件失败：" prefix as the other
// failures.
std::unexpected<std::string> read_failed(int error_number) {
  return read_failed(platform::error_text(std::error_code(error_number, std::generic_category())));
}

}  // namespace

std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& file) {
  platform::UniqueFd input(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // errno is read straight after open, as the argument, before any other call can change it.
  if (!input) return read_failed(errno);

  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return read_failed("无法初始化 SHA-256");

  std::array<unsigned char, kBlockSize> block{};
  for (;;) {
    const ssize_t got = ::read(input.get(), block.data(), block.size());
    if (got < 0) {
      // A read interrupted by a signal is retried, not reported as a failure.
      if (errno == EINTR) continue;
      return read_failed(errno);
    }
    // Zero bytes means end of file; an empty file therefore yields the SHA-256 of no input.
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got)) != 1) {
      return read_failed("SHA-256 计算失败");
    }
  }

  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return read_failed("SHA-256 计算失败");
  std::string hex;
  // SHA-256 gives 32 bytes, so the result is 64 characters; each byte becomes two digits, e.g.
  // 0x0a as "0a".
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
  return hex;
}

}  // namespace vantrel::download
