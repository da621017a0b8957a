/*
 * Walks one level of a directory with the non-throwing iterator calls, stops at the first error
 * from opening or stepping, and returns that error.
 */
#include "platform/directory_entries.hpp"

namespace vantrel::platform {

std::error_code for_each_directory_entry(const std::filesystem::path& dir,
                                         const std::function<void(const std::filesystem::directory_entry&)>& visit) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  // visit runs only at a valid position; an error from increment ends the loop before the next
  // dereference.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) visit(*entries);
  return error;
}

}  // namespace vantrel::platform
