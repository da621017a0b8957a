#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel::download {

enum class ArchiveFormat { Zip, TarGz };

// The format of a platform's archive kind ("zip", "tar.gz"), or "不支持的压缩格式：{}".
std::expected<ArchiveFormat, std::string> archive_format_for(std::string_view kind);

// What an archive may unpack to. A runtime archive is a few dozen files and some MiB; anything far
// beyond is refused before it fills the disk.
struct ExtractionLimits {
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
  std::uint64_t max_entries = 10'000;
};

// Called after each entry (directories included) with the entries handled and the entries in all.
using ExtractionProgress = std::function<void(std::uint64_t handled, std::uint64_t total)>;

// Unpacks the archive into `dest` (created with its parents). A first pass reads every header and, for
// tar.gz, the whole gzip stream with its checks, and refuses before anything is written: a damaged or
// truncated archive, an entry whose name leaves `dest`, a link, device, FIFO or socket entry, an
// encrypted entry, or more entries or bytes than the limits allow. The second pass writes directories
// and regular files only, each file opened without following a link and truncating a file an earlier
// entry wrote, with 0755 when the archive gives it any executable bit and 0644 otherwise, flushed to
// disk before the next entry. A zip entry's CRC-32 is checked as its data ends. Nothing else of the
// archive's metadata is applied. The failure texts are the user's.
std::expected<void, std::string> extract_archive(const std::filesystem::path& archive, ArchiveFormat format,
                                                 const std::filesystem::path& dest, const ExtractionLimits& limits,
                                                 const ExtractionProgress& on_entry);

}  // namespace vantrel::download
