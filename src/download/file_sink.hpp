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

namespace vantrel::download {

// How far a body has come; known only when the server announced a length.
struct BodyProgress {
  unsigned percent = 0;  // whole number, at most 100
  std::uint64_t received = 0;
  std::uint64_t length = 0;  // as announced
};

// Streams a downloaded body into its file, never holding it whole, and reports each change of the
// whole-number percentage. Each response makes the file anew: what an earlier attempt left there, or a
// link planted under its name, is removed first and never written through, and the new file is created
// exclusively, readable by its owner only. A body longer than the announced length is refused (the server
// is not sending what it described), so the percentage never passes 100. Without an announced length (or
// with 0) nothing is reported. The file stays on disk whatever happens; removing it is the caller's call.
class FileSink final : public BodySink {
 public:
  using OnProgress = std::function<void(const BodyProgress& progress)>;

  FileSink(std::filesystem::path path, OnProgress on_progress);

  // "创建临时文件失败：{}".
  std::expected<void, std::string> begin(const ResponseHead& head) override;
  // "写入临时文件失败：{}"; past the announced length, the text of a body that could not be read.
  std::expected<void, std::string> write(std::span<const char> piece) override;
  // Flushes the complete file to the disk and closes it: "写入临时文件失败：{}".
  std::expected<void, std::string> finish();

 private:
  std::filesystem::path path_;
  OnProgress on_progress_;
  platform::UniqueFd file_;
  std::optional<std::uint64_t> length_;
  std::uint64_t received_ = 0;
  std::optional<unsigned> last_percent_;
};

// The whole-number percentage of `received` of `length`, at most 100; none without a length (or with 0).
std::optional<unsigned> download_percent(std::uint64_t received, std::optional<std::uint64_t> length);

}  // namespace vantrel::download
