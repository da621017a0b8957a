#pragma once

// Release archives made by the tests, hostile ones included: names, entry kinds and modes exactly as
// given, written with the archive library's own writer.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

struct ArchiveItem {
  enum class Kind { File, Directory, Symlink, Hardlink, CharDevice, BlockDevice, Fifo };

  std::string name{};
  std::string data{};
  Kind kind = Kind::File;
  unsigned mode = 0644;
  std::string link_target{};  // symbolic and hard links

  static ArchiveItem file(std::string name, std::string data, unsigned mode = 0644) {
    return {std::move(name), std::move(data), Kind::File, mode, {}};
  }
  static ArchiveItem directory(std::string name) { return {std::move(name), {}, Kind::Directory, 0755, {}}; }
  static ArchiveItem symlink(std::string name, std::string target) {
    return {std::move(name), {}, Kind::Symlink, 0777, std::move(target)};
  }
  static ArchiveItem hardlink(std::string name, std::string target) {
    return {std::move(name), {}, Kind::Hardlink, 0644, std::move(target)};
  }
  static ArchiveItem special(std::string name, Kind kind) { return {std::move(name), {}, kind, 0644, {}}; }
};

enum class ArchiveKind { Zip, StoredZip, TarGz };

// Writes the items in order; throws when the writer refuses one.
void write_archive(const std::filesystem::path& path, ArchiveKind kind, const std::vector<ArchiveItem>& items);

// The runtime layout of scrcpy's Linux release: one folder holding scrcpy, adb and scrcpy-server, the
// programs executable.
std::vector<ArchiveItem> runtime_items(const std::string& folder, const std::string& program_bytes = "#!program\n");

// Hand-made tar pieces, for header forms the library's writer never produces (a name holding NUL, bytes
// after a name's terminator). A ustar header of the given type and size (zero-padded name field, valid
// checksum), an entry (that header with its data padded to whole blocks), one pax record, and the end of
// the archive (two zero blocks).
std::string tar_header(std::string_view name, std::size_t size, char type = '0', unsigned mode = 0755);
std::string tar_entry(std::string_view name, std::string_view data, char type = '0', unsigned mode = 0755);
std::string pax_record(std::string_view key, std::string_view value);
std::string tar_end();
// The bytes gzip-compressed.
std::string gzip_bytes(std::string_view bytes);

}  // namespace vantrel::testing
