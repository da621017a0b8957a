#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "download/http_client.hpp"
#include "platform/file_io.hpp"

namespace vantrel::install {

// Writes an archive's body to its file as it arrives, never holding it whole, and reports each change
// of the whole-number percentage. Without an announced length (or with 0) no percentage is known and
// nothing is reported; a percentage never exceeds 100.
class ArchiveFileSink final : public download::BodySink {
 public:
  using OnPercent = std::function<void(unsigned percent, std::uint64_t received, std::optional<std::uint64_t> length)>;

  ArchiveFileSink(std::filesystem::path file, OnPercent on_percent);

  // Creates the file, truncating what an earlier attempt left: "创建临时文件失败：{}".
  std::expected<void, std::string> begin(const download::ResponseHead& head) override;
  // "写入临时文件失败：{}".
  std::expected<void, std::string> write(std::span<const char> piece) override;
  // Flushes the file to disk and closes it: "写入临时文件失败：{}".
  std::expected<void, std::string> finish();

 private:
  std::filesystem::path path_;
  OnPercent on_percent_;
  platform::UniqueFd file_;
  std::optional<std::uint64_t> length_;
  std::uint64_t received_ = 0;
  int last_percent_ = -1;
};

}  // namespace vantrel::install
