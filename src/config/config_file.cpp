#include "config/config_file.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "config/atomic_json_file.hpp"
#include "config/config_json.hpp"
#include "config/config_normalize.hpp"
#include "config/config_reader.hpp"
#include "config/logger.hpp"
#include "platform/clock.hpp"
#include "platform/file_io.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::config {

namespace {

namespace fs = std::filesystem;

// The temporary names of configuration writes, counted for the whole process.
TempNameCounter config_temp_names{0};

// The file's configuration and the stamp of what was read.
std::expected<std::pair<AppConfig, platform::FileStamp>, std::string> read_stamped_config(const fs::path& path) {
  auto read = platform::read_whole_file_stamped(path, kMaxConfigFileBytes);
  if (!read && read.error() == std::errc::file_too_large) {
    return std::unexpected(fmt::format("配置文件超过 {} MiB，不予读取", kMaxConfigFileBytes >> 20));
  }
  if (!read) return std::unexpected(platform::error_text(read.error()));
  if (!platform::is_valid_utf8(read->bytes)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  auto config = parse_config_text(read->bytes);
  if (!config) return std::unexpected(config.error());
  normalize_config(*config);
  return std::pair{std::move(*config), read->stamp};
}

// Where a save of `path` lands: the path itself, or, when it is a symbolic link (a configuration kept with
// the user's dotfiles), the file the links lead to, so the link stays a link. Anything but a regular
// file there (a directory, a FIFO, a device) is refused.
std::expected<fs::path, std::string> save_destination(const fs::path& path) {
  // The kernel's own bound on links in one lookup.
  constexpr int kMaxLinks = 40;
  fs::path file = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found) return file;
    if (error) return std::unexpected(fmt::format("{}: {}", file.string(), platform::error_text(error)));
    if (status.type() == fs::file_type::regular) return file;
    if (status.type() != fs::file_type::symlink) {
      return std::unexpected(fmt::format("{} 不是普通文件，不予替换", file.string()));
    }
    const fs::path next = fs::read_symlink(file, error);
    if (error) return std::unexpected(fmt::format("{}: {}", file.string(), platform::error_text(error)));
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  return std::unexpected(fmt::format("{}: {}", path.string(), platform::error_text(ELOOP)));
}

// How a file was kept beside itself: under a second name, as a copy of its bytes, or moved aside.
enum class KeptBy { Link, Copy, Move };

// The copy of the file in place that a write keeps before it replaces the file.
struct KeptFile {
  fs::path path;
  KeptBy by = KeptBy::Link;
  // Of the file in place when it was kept.
  platform::FileStamp file_stamp;
  // Made by this write, which logs it; not the copy an earlier write made.
  bool made_now = false;
  bool unloadable = false;
};

// Keeps the file at `target` under a name of its own beside it, without changing it: a hard link or a
// copy. When neither works (a file of another user that cannot be read, where hard links are protected)
// it is moved aside, which needs only the directory; the new file then takes its place.
std::expected<std::pair<fs::path, KeptBy>, std::string> keep_beside(const fs::path& target) {
  const std::string base = fmt::format("{}.broken-{}", target.filename().string(), platform::now_unix_ms());
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path kept = target.parent_path() / (attempt == 0 ? base : fmt::format("{}-{}", base, attempt));
    fs::create_hard_link(target, kept, error);
    if (!error) return std::pair{kept, KeptBy::Link};
    if (error == std::errc::file_exists) continue;
    // Hard links are not everywhere; a copy does as well.
    std::error_code copy_error;
    if (fs::copy_file(target, kept, fs::copy_options::none, copy_error)) return std::pair{kept, KeptBy::Copy};
    if (copy_error == std::errc::file_exists) continue;
    // The name is free (or holds what the failed copy left of this very file).
    const std::error_code move_error = platform::rename_file(target, kept);
    if (!move_error) return std::pair{kept, KeptBy::Move};
    return std::unexpected(platform::error_text(move_error));
  }
  return std::unexpected(platform::error_text(std::make_error_code(std::errc::file_exists)));
}

// A regular file at `target` is kept before it is replaced, when `keep` asks for it; gives the copy. A
// copy that a failed write made of the file as it still is serves again: a second would be named nowhere.
std::expected<std::optional<KeptFile>, std::string> keep_original(const fs::path& target, KeepOriginal keep,
                                                                  const std::optional<KeptConfigCopy>& earlier) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (error) return std::unexpected(platform::error_text(error));
  if (status.type() != fs::file_type::regular) return std::nullopt;
  const auto stamp = platform::regular_file_stamp(target);
  if (!stamp) return std::unexpected(platform::error_text(stamp.error()));
  if (earlier && earlier->file == target && earlier->file_stamp == *stamp) {
    if (const auto copy = platform::regular_file_stamp(earlier->copy)) {
      const bool linked = copy->device == stamp->device && copy->inode == stamp->inode;
      return KeptFile{.path = earlier->copy, .by = linked ? KeptBy::Link : KeptBy::Copy, .file_stamp = *stamp};
    }
  }
  const bool unloadable = !read_config_file(target);
  if (keep == KeepOriginal::IfUnloadable && !unloadable) return std::nullopt;
  auto kept = keep_beside(target);
  if (!kept) return std::unexpected(kept.error());
  return KeptFile{.path = std::move(kept->first),
                  .by = kept->second,
                  .file_stamp = *stamp,
                  .made_now = true,
                  .unloadable = unloadable};
}

void log_kept(const KeptFile& kept) {
  if (kept.unloadable) {
    log_warn("config", fmt::format("原配置文件无法读取，覆盖前已另存为 {}", kept.path.string()));
  } else {
    log_warn("config", fmt::format("启动时无法读取的配置文件已被修改，覆盖前已另存为 {}", kept.path.string()));
  }
}

// The copy and its name are on disk before the file it copies is replaced, so that a crash never leaves
// the new file beside an empty or missing copy. A link or a moved file has no bytes of its own to write.
std::error_code put_on_disk(const KeptFile& kept) {
  if (kept.by == KeptBy::Copy) {
    if (const std::error_code error = platform::sync_file_at(kept.path)) return error;
  }
  return platform::sync_directory(kept.path.parent_path());
}

// After a write that failed, the file moved aside goes back to its place, but never over a file that has
// taken the name meanwhile: the copy is then where the user's file is.
bool move_back(const KeptFile& moved, const fs::path& file) {
  if (platform::rename_file_no_replace(moved.path, file)) return false;
  // The file is back either way; this makes it durable.
  (void)platform::sync_directory(file.parent_path());
  return true;
}

}  // namespace

std::filesystem::path config_file_path_in(const std::filesystem::path& app_data_dir) {
  return app_data_dir / kConfigFileName;
}

std::expected<std::filesystem::path, std::string> config_file_path(const platform::AppLocation& location) {
  if (!location.app_data_dir) return std::unexpected(location.app_data_dir.error());
  return config_file_path_in(*location.app_data_dir);
}

bool KnownConfigFile::still_holds(const std::filesystem::path& path) const {
  if (!stamp_ || path != path_) return false;
  const auto now = platform::regular_file_stamp(path);
  return now && *now == *stamp_;
}

void KnownConfigFile::remember(std::filesystem::path path, platform::FileStamp stamp) {
  path_ = std::move(path);
  stamp_ = stamp;
}

void KnownConfigFile::forget() {
  path_.clear();
  stamp_.reset();
}

std::expected<AppConfig, std::string> read_config_file(const std::filesystem::path& path) {
  auto read = read_stamped_config(path);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::move(read->first);
}

std::expected<AppConfig, std::string> load_config(const std::filesystem::path& path, KnownConfigFile* known) {
  if (known) known->forget();
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    AppConfig config = default_config();
    auto written = write_config_file(path, config, known);
    if (!written) return std::unexpected(written.error());
    return config;
  }
  // A file whose presence cannot be told is reported, never overwritten.
  if (error) return std::unexpected(platform::error_text(error));
  auto read = read_stamped_config(path);
  if (!read) return std::unexpected(std::move(read.error()));
  if (known) {
    // Known under the name a save writes to.
    if (auto destination = save_destination(path)) known->remember(std::move(*destination), read->second);
  }
  return std::move(read->first);
}

std::expected<WrittenConfig, std::string> write_config_file(const std::filesystem::path& target,
                                                            const AppConfig& config, KnownConfigFile* known,
                                                            KeepOriginal keep, std::optional<KeptConfigCopy>* kept) {
  auto destination = save_destination(target.has_filename() ? target : target / kConfigFileName);
  if (!destination) {
    log_warn("config", fmt::format("配置未写入：{}", destination.error()));
    return std::unexpected(std::move(destination.error()));
  }
  const fs::path& file = *destination;
  std::optional<KeptConfigCopy> earlier;
  if (kept) earlier = std::exchange(*kept, std::nullopt);
  std::optional<KeptFile> original;
  if (keep == KeepOriginal::Always || known == nullptr || !known->still_holds(file)) {
    auto found = keep_original(file, keep, earlier);
    if (!found) return std::unexpected(std::move(found.error()));
    original = std::move(*found);
  }
  if (original && kept) *kept = KeptConfigCopy{original->path, file, original->file_stamp};

  std::expected<platform::FileStamp, std::string> written;
  if (const std::error_code error = original ? put_on_disk(*original) : std::error_code()) {
    written = std::unexpected(platform::error_text(error));
  } else {
    // Written as it is made, like a plain dump to the file: the whole text is never held.
    written = write_file_atomically(
        file, [&config](const std::function<void(std::string_view)>& put) { write_config_file_text(config, put); },
        config_temp_names);
  }
  if (!written && original && original->by == KeptBy::Move && move_back(*original, file)) {
    original.reset();
    if (kept) kept->reset();
  }
  if (original && original->made_now) log_kept(*original);
  if (!written) return std::unexpected(std::move(written.error()));
  if (known) known->remember(file, *written);
  return WrittenConfig{original ? std::optional(original->path) : std::nullopt};
}

}  // namespace vantrel::config
