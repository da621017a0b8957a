/*
 * Tidies the runtimes' parent directory at start-up in one pass over its entries. Staging
 * directories are removed at once, and backup directories are grouped by the name of the runtime
 * directory they were made from. Each group is then sorted newest first by the number after the
 * last dash of its name. The newest backup is the one moved back when its runtime directory is
 * gone, and every other listed backup is removed.
 */
#include "install/runtime_leftovers.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>


namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingPrefix = ".staging-scrcpy-";
constexpr std::string_view kBackupMarker = "-backup-";

struct Backup {
  fs::path path;
  std::uint64_t nanoseconds = 0;  // from the suffix "{pid}-{ns}"; 0 when it does not read
};

// The runtime directory name of a backup: ".{name}-backup-{suffix}" with a name beginning "scrcpy-".
std::string_view backed_up_name(std::string_view name) {
  if (!name.starts_with(".scrcpy-")) return {};
  const auto marker = name.rfind(kBackupMarker);
  if (marker == std::string_view::npos) return {};
  // For example, ".scrcpy-a-backup-12-99" gives "scrcpy-a"; rfind means the last marker is the one
  // that counts.
  return name.substr(1, marker - 1);
}

std::uint64_t suffix_nanoseconds(std::string_view name) {
  const auto dash = name.rfind('-');
  std::uint64_t value = 0;
  if (dash == std::string_view::npos) return 0;
  const auto digits = name.substr(dash + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // For example, a name ending "-12-99" gives 99; an empty, non-numeric or overflowing tail gives
  // 0.
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

void clean_runtime_leftovers(const fs::path& dir) {
  std::map<std::string, std::vector<Backup>> backups;  // by runtime directory name
  std::error_code error;
  fs::directory_iterator it(dir, error);
  // A listing error ends the pass with whatever was gathered so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code kind_error;
    // is_directory follows links, so the symlink test is what keeps linked directories out; an
    // entry whose kind cannot be read is skipped.
    if (!it->is_directory(kind_error) || it->is_symlink(kind_error)) continue;
    const std::string name = it->path().filename().string();
    if (name.starts_with(kStagingPrefix)) {
      remove_tree(it->path());
      continue;
    }
    const std::string_view runtime_name = backed_up_name(name);
    if (runtime_name.empty()) continue;
    backups[std::string(runtime_name)].push_back({it->path(), suffix_nanoseconds(name)});
  }

  for (auto& [runtime_name, found] : backups) {
    // Backups whose suffix does not read carry 0 and so sort last.
    std::ranges::sort(found, std::ranges::greater{}, &Backup::nanoseconds);
    const fs::path runtime = dir / runtime_name;
    std::error_code status_error;
    // symlink_status is used so that even a dangling link at the runtime name counts as present
    // and blocks the restore.
    if (!fs::exists(fs::symlink_status(runtime, status_error))) {
      std::error_code restore_error;
      fs::rename(found.front().path, runtime, restore_error);
      if (!restore_error) found.erase(found.begin());
    }
    for (const auto& backup : found) remove_tree(backup.path);
  }
}

}  // namespace vantrel::install
