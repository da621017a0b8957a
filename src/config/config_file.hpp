#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_io.hpp"

namespace vantrel::config {

// The configuration file as this run last loaded or wrote it successfully. A save over that very file,
// unchanged since (same path, same file, size and modification time), need not read it again to know
// that it loads; any other file is checked before it is replaced. Kept beside the configuration by its
// owner and used under the same lock.
class KnownConfigFile {
 public:
  bool still_holds(const std::filesystem::path& path) const;
  void remember(std::filesystem::path path, platform::FileStamp stamp);
  void forget();

 private:
  std::filesystem::path path_;
  std::optional<platform::FileStamp> stamp_;
};

// A configuration is a few kilobytes; a file above this is not read (it would stall the start and the
// exit) but treated as unreadable, and so kept beside a new one before it is replaced.
inline constexpr std::uint64_t kMaxConfigFileBytes = std::uint64_t{64} << 20;

// "config.json" in the application-data directory, or that directory's failure text ("unknown path").
std::expected<std::filesystem::path, std::string> config_file_path(const platform::AppLocation& location);
std::filesystem::path config_file_path_in(const std::filesystem::path& app_data_dir);

// The configuration of the file at `path`, read leniently and normalised. A missing file is created
// with the factory configuration, which is returned. A file that cannot be read or parsed gives the error
// text and is left as it is. Writes no log lines. `known`, when given, then holds the file loaded or
// written, or nothing after a failure.
std::expected<AppConfig, std::string> load_config(const std::filesystem::path& path,
                                                  KnownConfigFile* known = nullptr);

// Reads and normalises an existing file; never writes.
std::expected<AppConfig, std::string> read_config_file(const std::filesystem::path& path);

// What a successful write did besides writing: the copy it kept of an unloadable file it replaced, or
// found kept by an earlier write that then failed.
struct WrittenConfig {
  std::optional<std::filesystem::path> kept_original;
};

// The copy a write kept of the file it was to replace, whether that write then succeeded or failed, and
// which version of the file it holds. Kept by the file's owner from one write to the next, under the
// same lock as its KnownConfigFile.
struct KeptConfigCopy {
  std::filesystem::path copy;
  std::filesystem::path file;
  platform::FileStamp file_stamp;  // of the file when it was kept
};

// Which file in place a write keeps beside the new one before it replaces it.
enum class KeepOriginal {
  // One that does not load (the one a failed start left alone, or one broken since).
  IfUnloadable,
  // Whatever it holds: the file a failed start left alone may have been repaired by hand meanwhile, and
  // it is still the user's, not this run's.
  Always,
};

// Writes the whole configuration through a temporary file (see write_file_atomically); a target without
// a file name means "config.json" in that directory. The file it replaces is first kept beside it, as
// `keep` says, as "<name>.broken-<milliseconds since 1970>" with a WARN line under "config", and the copy
// is on disk before the new file takes its place; if it cannot be kept the write fails, so nothing of the
// user's file is ever lost. A file moved aside (one that could be neither linked nor copied) is moved
// back when the write then fails. For IfUnloadable the file is read for that check unless `known` still
// holds it; after a successful write `known` holds the new file. `kept`, when given, holds the copy an
// earlier write kept: while that copy is there and the file in place is the version it was taken of, the
// write uses it instead of keeping the file again. Afterwards `kept` holds the copy this write kept or
// used, even when the write failed, or nothing.
std::expected<WrittenConfig, std::string> write_config_file(const std::filesystem::path& target,
                                                            const AppConfig& config, KnownConfigFile* known = nullptr,
                                                            KeepOriginal keep = KeepOriginal::IfUnloadable,
                                                            std::optional<KeptConfigCopy>* kept = nullptr);

}  // namespace vantrel::config
