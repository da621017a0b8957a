/*
 * Streams a response body into a private temporary file and reports progress in whole percents.
 * begin opens a fresh file and resets the counters for each response, so a retried request starts
 * over. write checks the declared length, appends, and reports only a changed percent. finish
 * syncs the file to disk and closes it.
 */
#include "download/file_sink.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "download/fetch_failure.hpp"

namespace vantrel::download {
namespace {

std::unexpected<std::string> write_failed(const std::error_code& error) {
  return std::unexpected(fmt::format("写入临时文件失败：{}", platform::error_text(error)));
}

}  // namespace

std::optional<unsigned> download_percent(std::uint64_t received, std::optional<std::uint64_t> length) {
  // No length, or a zero length, gives no percent, which also avoids dividing by zero, so no
  // progress is reported for such a body.
  if (!length || *length == 0) return std::nullopt;
  // 128 bits, so that received * 100 cannot wrap for any 64-bit count.
  const auto scaled = static_cast<unsigned __int128>(received) * 100 / *length;
  // Clamped so the result never exceeds 100. For example, 50 of 200 bytes gives 25.
  return static_cast<unsigned>(std::min<unsigned __int128>(scaled, 100));
}

FileSink::FileSink(std::filesystem::path path, OnProgress on_progress)
    : path_(std::move(path)), on_progress_(std::move(on_progress)) {}

std::expected<void, std::string> FileSink::begin(const ResponseHead& head) {
  // The earlier descriptor is closed first, so a second begin does not keep it open.
  file_.reset();
  // Nothing there is the usual case; anything that cannot be removed fails the create below.
  platform::remove_quietly(path_);
  auto created = platform::create_new_private_file(path_);
  if (!created) return std::unexpected(fmt::format("创建临时文件失败：{}", platform::error_text(created.error())));
  file_ = std::move(*created);
  length_ = head.content_length;
  received_ = 0;
  last_percent_.reset();
  return {};
}

std::expected<void, std::string> FileSink::write(std::span<const char> piece) {
  // A piece that would pass the declared length is refused as a body error before anything is
  // written. The subtraction cannot wrap, because received_ never exceeds the length.
  if (length_ && piece.size() > *length_ - received_) {
    return std::unexpected(network_error_text({RequestError::Kind::Body, {}}));
  }
  if (const auto error = platform::write_all(file_, std::string_view(piece.data(), piece.size()))) {
    return write_failed(error);
  }
  received_ += piece.size();
  const auto percent = download_percent(received_, length_);
  if (percent && percent != last_percent_) {
    last_percent_ = percent;
    if (on_progress_) on_progress_({*percent, received_, *length_});
  }
  return {};
}

std::expected<void, std::string> FileSink::finish() {
  if (const auto error = platform::sync_file(file_)) return write_failed(error);
  if (const auto error = file_.close()) return write_failed(error);
  return {};
}

}  // namespace vantrel::download
