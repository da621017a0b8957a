/*
 * Writes a package download to a private file and reports its percentage. The sink's begin runs
 * for each response and write for each piece; the caller then uses finish to sync and close the
 * file, or close to drop the descriptor and leave the file on disk.
 */
#include "self_update/app_update_package_sink.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "download/fetch_failure.hpp"

namespace vantrel::self_update {
namespace {

std::string write_failed(const std::error_code& error) {
  return fmt::format("写入临时文件失败：{}", platform::error_text(error));
}

}  // namespace

// The product is taken in 128 bits so received times 100 cannot overflow; 512 of 2048 bytes gives
// 51200 / 2048 = 25. The cap at 100 covers received above length.
int download_percent(std::uint64_t received, std::optional<std::uint64_t> length) {
  if (!length || *length == 0) return -1;
  const auto scaled = static_cast<unsigned __int128>(received) * 100 / *length;
  return static_cast<int>(std::min<unsigned __int128>(scaled, 100));
}

PackageSink::PackageSink(std::filesystem::path path, OnPercent on_percent)
    : path_(std::move(path)), on_percent_(std::move(on_percent)) {}

std::expected<void, std::string> PackageSink::begin(const download::ResponseHead& head) {
  // Drops the descriptor of any earlier response first, so each response starts a new file and a
  // zero count.
  file_.reset();
  std::error_code removed;
  // Removing the name before creating the file means a file or link already there is replaced, not
  // written through; a failed removal is ignored here.
  std::filesystem::remove(path_, removed);
  auto created = platform::create_new_private_file(path_);
  if (!created) return std::unexpected(fmt::format("创建临时文件失败：{}", platform::error_text(created.error())));
  file_ = std::move(*created);
  length_ = head.content_length;
  received_ = 0;
  return {};
}

std::expected<void, std::string> PackageSink::write(std::span<const char> piece) {
  // A server that sends more than it announced is not serving the package it described.
  if (length_ && piece.size() > *length_ - received_) {
    return std::unexpected(download::network_error_text({download::RequestError::Kind::Body, {}}));
  }
  if (const auto error = platform::write_all(file_, {piece.data(), piece.size()})) {
    return std::unexpected(write_failed(error));
  }
  received_ += piece.size();
  const int percent = download_percent(received_, length_);
  // Only changes are reported, so many small pieces within one percent make a single call; without
  // a length the value stays -1, equal to the start value, so no call is made.
  if (percent != last_percent_) {
    last_percent_ = percent;
    if (on_percent_) on_percent_(percent);
  }
  return {};
}

std::expected<void, std::string> PackageSink::finish() {
  // With no open file, as before begin or after close, there is nothing to flush and it succeeds.
  if (!file_) return {};
  if (const auto error = platform::sync_file(file_)) return std::unexpected(write_failed(error));
  if (const auto error = file_.close()) return std::unexpected(write_failed(error));
  return {};
}

void PackageSink::close() { file_.reset(); }

}  // namespace vantrel::self_update
