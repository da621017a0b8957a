#include "install/archive_extraction.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "install/archive_entry_path.hpp"
#include "install/gzip_stream.hpp"
#include "install/tar_header_names.hpp"
#include "platform/file_io.hpp"
#include "platform/printable_text.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBufferSize = 256 * 1024;
constexpr std::size_t kZipReadBlock = 64 * 1024;

std::string errno_text(int error_number) {
  return platform::error_text(std::error_code(error_number, std::generic_category()));
}

// Entry names reach messages the user sees and the log: control characters are shown escaped.
std::string printable_path(const fs::path& path) { return platform::printable_text(path.string()); }

std::string parse_failed(std::string_view reason) {
  return fmt::format("压缩包无法解析（可能下载不完整）：{}", reason);
}
std::string entry_failed(std::string_view reason) { return fmt::format("读取压缩包条目失败：{}", reason); }
std::string write_failed(const fs::path& target, std::string_view reason) {
  return fmt::format("解压写入失败（{}）：{}", printable_path(target), reason);
}
std::string directory_failed(std::string_view reason) { return fmt::format("创建目录失败：{}", reason); }
std::string too_many_entries(std::uint64_t limit) {
  return fmt::format("压缩包条目数超过上限（{} 个），已放弃本次安装", limit);
}
std::string too_many_bytes(std::uint64_t limit) {
  return fmt::format("压缩包解压后的大小超过上限（{} 字节），已放弃本次安装", limit);
}

struct ArchiveDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveDeleter>;

std::string archive_error(archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? platform::printable_text(text) : std::string("未知错误");
}

// libarchive reads a tar.gz through this, so that the gzip checks it skips are made. The tar bytes it
// hands over are kept until the reader is past them, so that an entry's headers can be read as stored.
struct GzipSource {
  explicit GzipSource(int fd) : stream(fd) {}
  GzipStream stream;
  std::optional<std::string> failure;
  std::string kept;
  std::uint64_t kept_from = 0;  // the tar stream's offset of kept[0]

  void forget_before(std::uint64_t offset) {
    if (offset <= kept_from) return;
    const std::uint64_t drop = std::min<std::uint64_t>(offset - kept_from, kept.size());
    kept.erase(0, static_cast<std::size_t>(drop));
    kept_from += drop;
  }

  std::optional<std::string_view> kept_between(std::uint64_t from, std::uint64_t to) const {
    if (from < kept_from || to < from || to - kept_from > kept.size()) return std::nullopt;
    return std::string_view(kept).substr(static_cast<std::size_t>(from - kept_from),
                                         static_cast<std::size_t>(to - from));
  }
};

la_ssize_t read_gzip(archive* handle, void* data, const void** buffer) {
  auto& source = *static_cast<GzipSource*>(data);
  auto got = source.stream.read();
  if (!got) {
    source.failure = got.error();
    archive_set_error(handle, EIO, "%s", got.error().c_str());
    return -1;
  }
  source.kept.append(got->data(), got->size());
  *buffer = got->data();
  return static_cast<la_ssize_t>(got->size());
}

// One pass over the archive: the file, the library's reader and, for tar.gz, the checked gzip stream.
class ArchivePass {
 public:
  static std::expected<ArchivePass, std::string> open(const fs::path& path, ArchiveFormat format) {
    ArchivePass pass;
    pass.file_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!pass.file_) return std::unexpected(fmt::format("打开压缩包失败：{}", errno_text(errno)));
    struct stat info {};
    if (::fstat(pass.file_.get(), &info) != 0) return std::unexpected(fmt::format("打开压缩包失败：{}", errno_text(errno)));
    pass.size_ = static_cast<std::uint64_t>(info.st_size);
    pass.reader_.reset(archive_read_new());
    if (!pass.reader_) return std::unexpected(parse_failed("内存不足"));
    archive* reader = pass.reader_.get();
    int opened = ARCHIVE_OK;
    if (format == ArchiveFormat::Zip) {
      archive_read_support_format_zip_seekable(reader);
      opened = archive_read_open_fd(reader, pass.file_.get(), kZipReadBlock);
    } else {
      archive_read_support_format_tar(reader);
      pass.gzip_ = std::make_unique<GzipSource>(pass.file_.get());
      opened = archive_read_open(reader, pass.gzip_.get(), nullptr, &read_gzip, nullptr);
    }
    if (opened != ARCHIVE_OK) return std::unexpected(parse_failed(archive_error(reader)));
    return pass;
  }

  archive* reader() const { return reader_.get(); }

  // Whether the gzip stream under a tar.gz was found damaged, and why.
  bool stream_failed() const { return gzip_ && gzip_->failure; }
  std::string stream_error() const { return gzip_ && gzip_->failure ? *gzip_->failure : std::string(); }

  // How far a tar.gz has been read, by its compressed bytes.
  unsigned percent_read() const {
    if (!gzip_ || size_ == 0) return 0;
    return static_cast<unsigned>(std::min<std::uint64_t>(gzip_->stream.compressed_bytes_read() * 100 / size_, 100));
  }

  // The next header, nothing at the end, or the library's text.
  std::expected<archive_entry*, std::string> next() {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(reader_.get(), &entry);
    if (result == ARCHIVE_EOF) return nullptr;
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return std::unexpected(archive_error(reader_.get()));
    return entry;
  }

  // A tar entry's headers are checked for a name holding a NUL, which the library's names stop at
  // (a zip's are not): the refusal's text, or nothing. Call right after next().
  std::optional<std::string> refuse_hidden_name() {
    if (!gzip_) return std::nullopt;
    // The entry's headers run from where it began to where its data begins.
    const auto begin = static_cast<std::uint64_t>(archive_read_header_position(reader_.get()));
    const auto end = static_cast<std::uint64_t>(archive_filter_bytes(reader_.get(), 0));
    const auto headers = gzip_->kept_between(begin, end);
    if (!headers) return entry_failed("条目头无法核对");
    auto found = tar_name_holding_nul(*headers);
    gzip_->forget_before(end);
    if (!found) return std::nullopt;
    return fmt::format("压缩包内含非法路径：{}", platform::printable_text(*found));
  }

  // Drops the tar bytes the reader has gone past.
  void forget_read() {
    if (gzip_) gzip_->forget_before(static_cast<std::uint64_t>(archive_filter_bytes(reader_.get(), 0)));
  }

  // The tar reader stops at its end marker; the rest of the gzip stream is read so that its trailer is
  // checked too.
  std::expected<void, std::string> drain() {
    if (!gzip_) return {};
    for (;;) {
      auto got = gzip_->stream.read();
      if (!got) return std::unexpected(got.error());
      if (got->empty()) return {};
    }
  }

 private:
  ArchivePass() = default;
  // Destroyed in reverse: the reader before the source it reads from, the source before the file.
  platform::UniqueFd file_;
  std::uint64_t size_ = 0;
  std::unique_ptr<GzipSource> gzip_;
  ArchiveHandle reader_;
};

struct EntryPlan {
  std::string name;  // as stored, for messages
  fs::path relative;
  bool directory = false;
  bool executable = false;
  std::uint64_t declared_size = 0;
};

std::optional<std::string_view> refused_kind(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return "硬链接";
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return std::nullopt;
    case AE_IFLNK:
      return "符号链接";
    case AE_IFCHR:
    case AE_IFBLK:
      return "设备文件";
    case AE_IFIFO:
      return "命名管道";
    case AE_IFSOCK:
      return "套接字";
    default:
      return "未知类型";
  }
}

std::expected<EntryPlan, std::string> plan_entry(archive_entry* entry) {
  EntryPlan plan;
  const char* raw_name = archive_entry_pathname(entry);
  const std::string_view name = raw_name != nullptr ? std::string_view(raw_name) : std::string_view{};
  plan.name = platform::printable_text(name);

  auto relative = raw_name != nullptr ? enclosed_entry_path(name) : std::nullopt;
  if (!relative) return std::unexpected(fmt::format("压缩包内含非法路径：{}", plan.name));
  if (const auto kind = refused_kind(entry)) {
    return std::unexpected(fmt::format("压缩包内含不允许的条目类型（{}）：{}", *kind, plan.name));
  }
  if (archive_entry_is_encrypted(entry)) return std::unexpected(entry_failed(fmt::format("{} 已加密", plan.name)));

  plan.relative = std::move(*relative);
  plan.directory = archive_entry_filetype(entry) == AE_IFDIR || names_directory(name);
  plan.executable = (archive_entry_perm(entry) & 0111) != 0;
  if (!plan.directory && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
    plan.declared_size = static_cast<std::uint64_t>(archive_entry_size(entry));
  }
  return plan;
}

// Adds without overflowing; true while the sum stays within the limit.
bool add_within(std::uint64_t& sum, std::uint64_t amount, std::uint64_t limit) {
  if (amount > limit || sum > limit - amount) return false;
  sum += amount;
  return true;
}

// A zip lists its entries up front: every header is read and checked before anything is written, which
// costs only seeks. Gives the entry count.
std::expected<std::uint64_t, std::string> survey_zip(const fs::path& archive, const ExtractionLimits& limits) {
  auto pass = ArchivePass::open(archive, ArchiveFormat::Zip);
  if (!pass) return std::unexpected(pass.error());
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
  for (;;) {
    auto entry = pass->next();
    if (!entry) return std::unexpected(parse_failed(entry.error()));
    if (*entry == nullptr) break;
    auto plan = plan_entry(*entry);
    if (!plan) return std::unexpected(plan.error());
    if (++entries > limits.max_entries) return std::unexpected(too_many_entries(limits.max_entries));
    if (!add_within(bytes, plan->declared_size, limits.max_total_bytes)) {
      return std::unexpected(too_many_bytes(limits.max_total_bytes));
    }
    if (archive_read_data_skip(pass->reader()) != ARCHIVE_OK) {
      return std::unexpected(parse_failed(archive_error(pass->reader())));
    }
  }
  return entries;
}

std::expected<void, std::string> make_directories(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return std::unexpected(directory_failed(fmt::format("{}（{}）", platform::error_text(error), printable_path(dir))));
  return {};
}

std::expected<void, std::string> write_file(ArchivePass& pass, const EntryPlan& plan, const fs::path& target,
                                            std::uint64_t& written, const ExtractionLimits& limits,
                                            std::vector<char>& buffer) {
  platform::UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(write_failed(target, errno_text(errno)));
  if (::fchmod(file.get(), plan.executable ? 0755 : 0644) != 0) {
    return std::unexpected(write_failed(target, errno_text(errno)));
  }
  for (;;) {
    const la_ssize_t got = archive_read_data(pass.reader(), buffer.data(), buffer.size());
    pass.forget_read();
    if (got < 0) return std::unexpected(write_failed(target, archive_error(pass.reader())));
    if (got == 0) break;
    if (!add_within(written, static_cast<std::uint64_t>(got), limits.max_total_bytes)) {
      return std::unexpected(too_many_bytes(limits.max_total_bytes));
    }
    if (const auto error = platform::write_all(file, {buffer.data(), static_cast<std::size_t>(got)})) {
      return std::unexpected(write_failed(target, platform::error_text(error)));
    }
  }
  // The write-back starts now and overlaps the next entries; finish_on_disk waits for it.
  ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (const auto error = file.close()) return std::unexpected(write_failed(target, platform::error_text(error)));
  return {};
}

// Waits until every written file is on disk, before anything is moved into place.
std::expected<void, std::string> finish_on_disk(const std::vector<fs::path>& files) {
  for (const auto& file : files) {
    platform::UniqueFd opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) return std::unexpected(write_failed(file, errno_text(errno)));
    if (const auto error = platform::sync_file(opened)) return std::unexpected(write_failed(file, platform::error_text(error)));
  }
  return {};
}

}  // namespace

std::expected<ArchiveFormat, std::string> archive_format_for(std::string_view kind) {
  if (kind == "zip") return ArchiveFormat::Zip;
  if (kind == "tar.gz") return ArchiveFormat::TarGz;
  return std::unexpected(fmt::format("不支持的压缩格式：{}", kind));
}

std::expected<void, std::string> extract_archive(const fs::path& archive, ArchiveFormat format, const fs::path& dest,
                                                 const ExtractionLimits& limits, const ExtractionProgress& on_entry) {
  std::optional<std::uint64_t> total;
  if (format == ArchiveFormat::Zip) {
    auto listed = survey_zip(archive, limits);
    if (!listed) return std::unexpected(listed.error());
    total = *listed;
  }

  auto pass = ArchivePass::open(archive, format);
  if (!pass) return std::unexpected(pass.error());
  std::error_code error;
  fs::create_directories(dest, error);
  if (error) return std::unexpected(fmt::format("创建解压目录失败：{}", platform::error_text(error)));

  std::vector<char> buffer(kCopyBufferSize);
  std::uint64_t handled = 0;
  std::uint64_t written = 0;
  std::vector<fs::path> files;
  for (;;) {
    auto entry = pass->next();
    // Without a list up front, a header that cannot be read is the archive that cannot be parsed.
    if (!entry) return std::unexpected(total ? entry_failed(entry.error()) : parse_failed(entry.error()));
    if (*entry == nullptr) break;
    if (auto refused = pass->refuse_hidden_name()) return std::unexpected(std::move(*refused));
    auto plan = plan_entry(*entry);
    if (!plan) return std::unexpected(plan.error());
    if (++handled > limits.max_entries) return std::unexpected(too_many_entries(limits.max_entries));
    if (total && handled > *total) return std::unexpected(entry_failed("压缩包在两次读取之间发生了变化"));

    if (std::uint64_t projected = written; !add_within(projected, plan->declared_size, limits.max_total_bytes)) {
      return std::unexpected(too_many_bytes(limits.max_total_bytes));
    }

    const fs::path target = plan->relative.empty() ? dest : dest / plan->relative;
    if (plan->directory) {
      if (auto made = make_directories(target); !made) return made;
    } else {
      if (auto made = make_directories(target.parent_path()); !made) return made;
      if (auto wrote = write_file(*pass, *plan, target, written, limits, buffer); !wrote) {
        // A tar.gz damaged inside an entry's data is an archive that cannot be parsed, not a write fault.
        if (!total && pass->stream_failed()) return std::unexpected(parse_failed(pass->stream_error()));
        return wrote;
      }
      files.push_back(target);
    }
    if (on_entry) {
      on_entry(ExtractionStep{handled, total, total ? static_cast<unsigned>(handled * 100 / *total) : pass->percent_read()});
    }
  }
  if (auto drained = pass->drain(); !drained) return std::unexpected(parse_failed(drained.error()));
  return finish_on_disk(files);
}

}  // namespace vantrel::install
