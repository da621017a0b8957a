#pragma once

#include <filesystem>

namespace vantrel::install {

// Deletes a directory with everything in it, ignoring every error.
void remove_tree_quietly(const std::filesystem::path& dir);

// Owns a staging directory until it is handed on: deletes it when destroyed unless released first.
class StagingDirGuard {
 public:
  explicit StagingDirGuard(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~StagingDirGuard();
  StagingDirGuard(const StagingDirGuard&) = delete;
  StagingDirGuard& operator=(const StagingDirGuard&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  // The receiver owns the directory from now on.
  void release() { armed_ = false; }

 private:
  std::filesystem::path dir_;
  bool armed_ = true;
};

}  // namespace vantrel::install
