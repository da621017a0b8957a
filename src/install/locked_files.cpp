#include "install/locked_files.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

struct Candidate {
  fs::path path;
  FileId id;
  std::string resolved;  // the path the kernel shows for it in a process's mappings
};

// Files known by device and inode and by resolved path.
struct FileSet {
  std::set<FileId> ids;
  std::set<std::string> resolved;
};

std::vector<Candidate> regular_files(const fs::path& dir) {
  std::vector<Candidate> files;
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return files;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::error_code ignored;
    files.push_back({it->path(), {info.st_dev, info.st_ino}, fs::weakly_canonical(it->path(), ignored).string()});
  }
  return files;
}

bool is_pid(std::string_view name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

template <typename T>
bool parse_number(std::string_view text, T& value, int base) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

struct MappedFile {
  FileId id;
  std::string_view path;
};

// "address perms offset major:minor inode path": the file behind a mapping, when it has one.
std::optional<MappedFile> mapped_file(std::string_view line) {
  std::string_view fields[5];
  for (auto& field : fields) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    line.remove_prefix(start);
    const auto end = line.find(' ');
    field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  const auto colon = fields[3].find(':');
  unsigned major_number = 0;
  unsigned minor_number = 0;
  ino_t inode = 0;
  if (colon == std::string_view::npos || !parse_number(fields[3].substr(0, colon), major_number, 16) ||
      !parse_number(fields[3].substr(colon + 1), minor_number, 16) || !parse_number(fields[4], inode, 10) || inode == 0) {
    return std::nullopt;
  }
  const auto path_start = line.find_first_not_of(' ');
  std::string_view path = path_start == std::string_view::npos ? std::string_view{} : line.substr(path_start);
  if (path.ends_with(" (deleted)")) path.remove_suffix(10);
  return MappedFile{FileId{makedev(major_number, minor_number), inode}, path};
}

// Every file that one process has open or mapped, as far as we may read it.
// Mappings are matched by device and inode, and by path as well: on some stacked file systems the
// mapping shows the device of the layer beneath.
void collect_held(const fs::path& process, const FileSet& wanted, FileSet& held) {
  std::error_code error;
  for (fs::directory_iterator it(process / "fd", error); !error && it != fs::directory_iterator(); it.increment(error)) {
    struct stat info {};
    // The descriptor's link leads to the open file itself, even when it was renamed or deleted.
    if (::stat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (const FileId id{info.st_dev, info.st_ino}; wanted.ids.contains(id)) held.ids.insert(id);
  }
  std::ifstream maps(process / "maps");
  for (std::string line; std::getline(maps, line);) {
    const auto mapped = mapped_file(line);
    if (!mapped) continue;
    if (wanted.ids.contains(mapped->id)) held.ids.insert(mapped->id);
    if (const std::string path(mapped->path); wanted.resolved.contains(path)) held.resolved.insert(path);
  }
}

}  // namespace

std::optional<fs::path> find_locked_files(const fs::path& dir) {
  const auto files = regular_files(dir);
  if (files.empty()) return std::nullopt;
  FileSet wanted;
  for (const auto& file : files) {
    wanted.ids.insert(file.id);
    wanted.resolved.insert(file.resolved);
  }

  FileSet held;
  const std::string own = std::to_string(::getpid());
  std::error_code error;
  for (fs::directory_iterator it("/proc", error); !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!is_pid(name) || name == own) continue;
    collect_held(it->path(), wanted, held);
  }

  for (const auto& file : files) {
    if (held.ids.contains(file.id) || held.resolved.contains(file.resolved)) return file.path;
  }
  return std::nullopt;
}

}  // namespace vantrel::install
