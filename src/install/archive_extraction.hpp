#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::install {

enum class ArchiveFormat { Zip, TarGz };

// The format of a platform's archive kind ("zip", "tar.gz"), or "不支持的压缩格式：{}".
std::expected<ArchiveFormat, std::string> archive_format_for(std::string_view kind);

// What an archive may unpack to. A runtime archive is a few dozen files and some MiB; anything far
// beyond is refused before it fills the disk.
struct ExtractionLimits {
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
  std::uint64_t max_entries = 10'000;
};

// Where an extraction stands after an entry (directories included): the entries handled; the entries in
// all when the archive lists them up front (a zip's central directory), else nothing; and the percentage
// done, by entries for a zip and by compressed bytes read for a tar.gz.
struct ExtractionStep {
  std::uint64_t handled = 0;
  std::optional<std::uint64_t> total{};
  unsigned percent = 0;
};
using ExtractionProgress = std::function<void(const ExtractionStep& step)>;

// Unpacks the archive into `dest` (created with its parents), entry by entry. Refused, with the user's
// texts: a damaged or truncated archive (a zip's CRC-32 and the gzip stream's CRC-32 and length are
// checked), an entry whose name leaves `dest`, a link, device, FIFO or socket entry, an encrypted entry,
// and more entries or bytes than the limits allow. A zip's headers are all read before anything is
// written. Only directories and regular files are written, each file opened without following a link
// (truncating a file an earlier entry wrote), with 0755 when the archive gives it any executable bit and
// 0644 otherwise; nothing else of the archive's metadata is applied. The files are on disk when it
// returns. After a refusal `dest` may hold part of the archive; its caller deletes it.
std::expected<void, std::string> extract_archive(const std::filesystem::path& archive, ArchiveFormat format,
                                                 const std::filesystem::path& dest, const ExtractionLimits& limits,
                                                 const ExtractionProgress& on_entry);

}  // namespace vantrel::install
