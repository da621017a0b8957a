/*
 * Streams a download's body into a file instead of memory. begin creates the file and resets the
 * counters, write appends each piece and turns the received byte count into a whole-number
 * percentage, and finish syncs and closes the descriptor. begin must run first, because write and
 * finish use the descriptor it opens.
 */
#include "install/archive_file_sink.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace vantrel::install {
namespace {

std::unexpected<std::string> write_failed(const std::error_code& error) {
  return std::unexpected(fmt::format("写入临时文件失败：{}", platform::error_text(error)));
}

}  // namespace

ArchiveFileSink::ArchiveFileSink(std::filesystem::path file, OnPercent on_percent)
    : path_(std::move(file)), on_percent_(std::move(on_percent)) {}

std::expected<void, std::string> ArchiveFileSink::begin(const download::ResponseHead& head) {
  // O_NOFOLLOW refuses a link planted at the path, O_TRUNC drops what an earlier attempt wrote,
  // and mode 0600 keeps the file readable only by its owner.
  file_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file_) {
    return std::unexpected(
        fmt::format("创建临时文件失败：{}", platform::error_text(std::error_code(errno, std::generic_category()))));
  }
  // The counters are reset here so that each response starts its byte count and its percentage
  // from zero.
  length_ = head.content_length;
  received_ = 0;
  last_percent_ = -1;
  return {};
}

std::expected<void, std::string> ArchiveFileSink::write(std::span<const char> piece) {
  if (const auto error = platform::write_all(file_, std::string_view(piece.data(), piece.size()))) return write_failed(error);
  received_ += piece.size();
  if (!length_ || *length_ == 0) return {};
  // For example, 150 of 1000 bytes gives 15; a body longer than announced is held at 100.
  const auto percent = static_cast<int>(std::min<std::uint64_t>(received_ * 100 / *length_, 100));
  // Only a change is reported, so many small pieces within one percent call on_percent_ once.
  if (percent != last_percent_) {
    last_percent_ = percent;
    if (on_percent_) on_percent_(static_cast<unsigned>(percent), received_, length_);
  }
  return {};
}

std::expected<void, std::string> ArchiveFileSink::finish() {
  if (const auto error = platform::sync_file(file_)) return write_failed(error);
  if (const auto error = file_.close()) return write_failed(error);
  return {};
}

}  // namespace vantrel::install
