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

namespace vantrel::self_update {

// Streams an update package to its file while counting the percentage. The file is made anew for each
// response (a planted file or link of that name is removed first, never written through), and a body
// longer than the length the server announced is refused, so the percentage never passes 100.
class PackageSink final : public download::BodySink {
 public:
  // Called with each new integer percentage; never when the server announced no length.
  using OnPercent = std::function<void(int percent)>;

  PackageSink(std::filesystem::path path, OnPercent on_percent);

  std::expected<void, std::string> begin(const download::ResponseHead& head) override;
  std::expected<void, std::string> write(std::span<const char> piece) override;

  // Flushes the complete package to the disk and closes it.
  std::expected<void, std::string> finish();
  // Closes the file without deleting it.
  void close();

 private:
  std::filesystem::path path_;
  OnPercent on_percent_;
  platform::UniqueFd file_;
  std::optional<std::uint64_t> length_;
  std::uint64_t received_ = 0;
  int last_percent_ = -1;
};

// Integer percentage of `received` of `length`: -1 without a length (or a length of 0), never above 100.
int download_percent(std::uint64_t received, std::optional<std::uint64_t> length);

}  // namespace vantrel::self_update
