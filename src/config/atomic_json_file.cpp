#include "config/atomic_json_file.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "platform/clock.hpp"
#include "platform/file_io.hpp"

namespace vantrel::config {

namespace {

using namespace std::chrono_literals;

constexpr int kRenameTries = 3;
constexpr auto kRenamePause = 20ms;
constexpr std::array kKinds = {JsonFileKind::Config, JsonFileKind::ExternalControl, JsonFileKind::Discovery};

// One counter per kind of file for the whole process, so two writes never share a temporary name.
std::array<std::atomic<std::uint64_t>, kKinds.size()> temp_counters{};

std::atomic<std::uint64_t>& counter_of(JsonFileKind kind) { return temp_counters[static_cast<std::size_t>(kind)]; }

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::string_view json_file_name(JsonFileKind kind) {
  switch (kind) {
    case JsonFileKind::Config:
      return "config.json";
    case JsonFileKind::ExternalControl:
      return "external-control.json";
    case JsonFileKind::Discovery:
      return "tovu-local.json";
  }
  return "config.json";
}

std::string temp_file_name(std::string_view target_name, std::uint64_t pid, std::uint64_t unix_ns,
                           std::uint64_t counter) {
  return fmt::format("{}.{}-{}-{}.tmp", target_name, pid, unix_ns, counter);
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                       JsonFileKind kind) {
  const std::filesystem::path dir = target.parent_path();
  if (!dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(platform::error_text(error));
  }

  const std::string target_name = target.has_filename() ? target.filename().string() : std::string(json_file_name(kind));
  const std::uint64_t counter = counter_of(kind).fetch_add(1);
  const std::filesystem::path temp =
      dir / temp_file_name(target_name, static_cast<std::uint64_t>(::getpid()), platform::now_unix_ns(), counter);
  const std::filesystem::path final_target = target.has_filename() ? target : dir / target_name;

  auto file = platform::create_new_private_file(temp);
  if (!file) return std::unexpected(platform::error_text(file.error()));
  std::error_code error = platform::write_all(*file, contents);
  if (!error) error = platform::sync_file(*file);
  if (!error) error = file->close();
  if (error) {
    file->close();
    remove_quietly(temp);
    return std::unexpected(platform::error_text(error));
  }

  for (int attempt = 1; attempt <= kRenameTries; ++attempt) {
    error = platform::rename_file(temp, final_target);
    if (!error) {
      // Makes the rename itself durable; the new file is in place either way.
      platform::sync_directory(dir.empty() ? std::filesystem::path(".") : dir);
      return {};
    }
    if (attempt < kRenameTries) std::this_thread::sleep_for(kRenamePause);
  }
  remove_quietly(temp);
  return std::unexpected(platform::error_text(error));
}

void remove_json_temp_leftovers(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".tmp")) continue;
    for (const JsonFileKind kind : kKinds) {
      const std::string prefix = fmt::format("{}.", json_file_name(kind));
      std::error_code status_error;
      if (name.starts_with(prefix) && !entry.is_directory(status_error)) {
        remove_quietly(entry.path());
        break;
      }
    }
  }
}

}  // namespace vantrel::config
