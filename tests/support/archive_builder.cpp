#include "support/archive_builder.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <stdexcept>

namespace vantrel::testing {
namespace {

struct WriterDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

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
    if (kind == ArchiveKind::StoredZip) check(w, archive_write_set_options(w, "zip:compression=store"), "store");
  }
  check(w, archive_write_open_filename(w, path.c_str()), "open");
  for (const auto& item : items) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry* e = entry.get();
    // The raw form: the writer's UTF-8 conversion fails in the C locale.
    archive_entry_set_pathname(e, item.name.c_str());
    archive_entry_set_perm(e, item.mode);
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
      if (archive_write_data(w, item.data.data(), item.data.size()) < 0) check(w, ARCHIVE_FATAL, "data " + item.name);
    }
  }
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

}  // namespace vantrel::testing
