/*
 * Builds archives for tests from ArchiveItem lists. It writes zip, stored-zip and tar.gz files
 * with libarchive's writer, and it also assembles raw ustar headers, entries, pax records and end
 * blocks by hand, and gzips loose bytes. Every library result goes through check, which turns
 * failures into exceptions. The unique_ptr deleters free the writer and each entry on any exit,
 * including a throw.
 */
#include "support/archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <stdexcept>

#include <fmt/format.h>

namespace vantrel::testing {
namespace {

struct WriterDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// Only results below ARCHIVE_WARN (failed or fatal) throw; warnings pass. The message is prefixed
// with the step, and "?" stands in when the writer has no error text.
void check(archive* writer, int result, const std::string& what) {
  if (result < ARCHIVE_WARN) {
    const char* text = archive_error_string(writer);
    throw std::runtime_error(what + ": " + (text != nullptr ? text : "?"));
  }
}

}  // namespace

void write_archive(const std::filesystem::path& path, ArchiveKind kind, const std::vector<ArchiveItem>& items) {
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
  archive* w = writer.get();
  if (kind == ArchiveKind::TarGz) {
    check(w, archive_write_set_format_pax_restricted(w), "tar format");
    check(w, archive_write_add_filter_gzip(w), "gzip filter");
  } else {
    check(w, archive_write_set_format_zip(w), "zip format");
    // StoredZip differs from Zip only in this option, which writes entries uncompressed.
    if (kind == ArchiveKind::StoredZip) check(w, archive_write_set_options(w, "zip:compression=store"), "store");
  }
  check(w, archive_write_open_filename(w, path.c_str()), "open");
  for (const auto& item : items) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry* e = entry.get();
    // The raw form: the writer's UTF-8 conversion fails in the C locale.
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, item.mode);
    // A fixed mtime keeps the archive bytes independent of the clock.
    archive_entry_set_mtime(e, 1'700'000'000, 0);
    switch (item.kind) {
      case ArchiveItem::Kind::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveItem::Kind::Directory:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case ArchiveItem::Kind::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, item.link_target.c_str());
        break;
      case ArchiveItem::Kind::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, item.link_target.c_str());
        break;
      case ArchiveItem::Kind::CharDevice:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdev(e, makedev(1, 3));
        break;
      case ArchiveItem::Kind::BlockDevice:
        archive_entry_set_filetype(e, AE_IFBLK);
        archive_entry_set_rdev(e, makedev(7, 0));
        break;
      case ArchiveItem::Kind::Fifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
    }
    check(w, archive_write_header(w, e), "header " + item.name);
    if (item.kind == ArchiveItem::Kind::File && !item.data.empty()) {
      // A negative return carries no status of its own, so ARCHIVE_FATAL is passed to make check
      // throw with the writer's error text.
      if (archive_write_data(w, item.data.data(), item.data.size()) < 0) check(w, ARCHIVE_FATAL, "data " + item.name);
    }
  }
  // Closing finishes and flushes the archive, so a failure here throws like any other step.
  check(w, archive_write_close(w), "close");
}

std::vector<ArchiveItem> runtime_items(const std::string& folder, const std::string& program_bytes) {
  return {
      ArchiveItem::directory(folder + "/"),
      ArchiveItem::file(folder + "/scrcpy", program_bytes, 0755),
      ArchiveItem::file(folder + "/adb", program_bytes, 0755),
      ArchiveItem::file(folder + "/scrcpy-server", "server bytes"),
  };
}

std::string tar_header(std::string_view name, std::size_t size, char type, unsigned mode) {
  // A name of exactly 100 bytes fills the field with no terminator.
  if (name.size() > 100) throw std::invalid_argument("a ustar name field holds 100 bytes");
  std::string block(512, '\0');
  const auto put = [&](std::size_t at, std::string_view text) { block.replace(at, text.size(), text); };
  // Zero-padded octal, e.g. mode 0755 with 7 digits gives "0000755". The untouched byte after it
  // stays NUL as the terminator.
  const auto octal = [](unsigned long long value, int digits) { return fmt::format("{:0{}o}", value, digits); };
  put(0, name);
  put(100, octal(mode, 7));
  put(108, octal(0, 7));
  put(116, octal(0, 7));
  put(124, octal(size, 11));
  put(136, octal(1'700'000'000, 11));
  // The checksum is summed with its own field counted as eight spaces, as ustar requires.
  put(148, "        ");
  block[156] = type;
  // The explicit length keeps the NUL between the "ustar" magic and the "00" version.
  put(257, std::string_view("ustar\0" "00", 8));
  unsigned sum = 0;
  for (const char c : block) sum += static_cast<unsigned char>(c);
  // Six digits, then a NUL at 154; byte 155 keeps its space from the placeholder.
  put(148, octal(sum, 6));
  block[154] = '\0';
  return block;
}

std::string tar_entry(std::string_view name, std::string_view data, char type, unsigned mode) {
  std::string entry = tar_header(name, data.size(), type, mode);
  entry += data;
  // This pads to a whole block: 700 bytes give (512-188)%512 = 324 NULs, and empty data gives
  // (512-0)%512 = 0.
  entry.append((512 - data.size() % 512) % 512, '\0');
  return entry;
}

std::string pax_record(std::string_view key, std::string_view value) {
  // The length counts its own digits.
  const std::string body = " " + std::string(key) + "=" + std::string(value) + "\n";
  std::size_t length = body.size();
  // This repeats until the length prefix matches the record size. For key "path" and value "a",
  // the body is 8 bytes; "8"+body is 9, so the next try with "9"+body is 9 and returns "9
  // path=a\n".
  for (;;) {
    const std::string record = std::to_string(length) + body;
    if (record.size() == length) return record;
    length = record.size();
  }
}

// Two 512-byte zero blocks.
std::string tar_end() { return std::string(1024, '\0'); }

std::string gzip_bytes(std::string_view bytes) {
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
  archive* w = writer.get();
  // The raw format writes the one entry's data with no archive headers, so only a gzip stream
  // comes out.
  check(w, archive_write_set_format_raw(w), "raw format");
  check(w, archive_write_add_filter_gzip(w), "gzip filter");
  // The memory writer cannot grow this buffer, so the compressed output must fit within the input
  // size plus 4096.
  std::string out(bytes.size() + 4096, '\0');
  std::size_t used = 0;
  check(w, archive_write_open_memory(w, out.data(), out.size(), &used), "open");
  std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
  check(w, archive_write_header(w, entry.get()), "raw header");
  if (!bytes.empty() && archive_write_data(w, bytes.data(), bytes.size()) < 0) check(w, ARCHIVE_FATAL, "raw data");
  check(w, archive_write_close(w), "close");
  // After close, used holds the number of bytes written, so the tail is cut off.
  out.resize(used);
  return out;
}

}  // namespace vantrel::testing
