/*
 * Tests has_render_node and choose_web_painting against temporary directories laid out from one
 * shared table. A GPU counts as present only when the directory holds an entry such as renderD128
 * or renderD129. A missing or empty directory, card-only entries, or a name that merely contains
 * renderD after other text all count as no GPU. choose_web_painting sets the CPU-painting variable
 * to "1" only in the no-GPU cases and leaves a value that is already set alone.
 */
#include "shell/drawing_policy.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

struct Case {
  const char* what;
  bool make_dir;
  std::vector<std::string> entries;
  bool gpu;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"no DRM directory at all (a container, a virtual machine)", false, {}, false},
      {"an empty DRM directory", true, {}, false},
      {"a display-only device without a render node", true, {"card0", "by-path"}, false},
      {"a name that only contains the prefix", true, {"card0", "not-renderD128"}, false},
      {"a GPU's render node", true, {"card0", "renderD128"}, true},
      {"a second GPU's render node alone", true, {"renderD129"}, true},
  };
  return table;
}

// Skipping the directory covers the container case; each entry is a one-byte file, because only
// its name matters.
void lay_out(const testing::TempDir& dir, const Case& c) {
  if (!c.make_dir) return;
  std::filesystem::create_directory(dir / "dri");
  for (const auto& name : c.entries) std::ofstream(dir / "dri" / name).put('\n');
}

TEST(WebPainting, FindsAGpuByItsRenderNode) {
  for (const auto& c : cases()) {
    testing::TempDir dir;
    lay_out(dir, c);
    EXPECT_EQ(has_render_node(dir / "dri"), c.gpu) << c.what;
  }
}

// Without a GPU the web process paints on the CPU; with one, WebKit's own choice stands.
TEST(WebPainting, PaintsOnTheCpuOnlyWithoutAGpu) {
  for (const auto& c : cases()) {
    testing::TempDir dir;
    lay_out(dir, c);
    // The variable is unset for each case, so a "1" left by an earlier case cannot pass the check.
    testing::ScopedEnv unset(kCpuPainting, nullptr);
    choose_web_painting(dir / "dri");
    const char* value = std::getenv(kCpuPainting);
    EXPECT_EQ(value != nullptr, !c.gpu) << c.what;
    if (value != nullptr) {
      EXPECT_STREQ(value, "1") << c.what;
    }
  }
}

TEST(WebPainting, KeepsTheUsersOwnChoice) {
  testing::TempDir dir;
  testing::ScopedEnv users(kCpuPainting, "0");
  // The "no-dri" directory does not exist, which is the no-GPU path, yet the user's "0" must
  // survive.
  choose_web_painting(dir / "no-dri");
  EXPECT_STREQ(std::getenv(kCpuPainting), "0");
}

}  // namespace
}  // namespace vantrel::shell
