/*
 * Tests the shell opener's error texts, how each target kind is checked and turned into a URI, and
 * the real launches. The first three tests call the pure helpers directly. ShellOpenLaunchTest
 * points GIO at a private XDG layout whose only handler is a script that writes its arguments to a
 * file, so a launch shows up as that file appearing. Every failure text is expected to begin with
 * one shared prefix, followed by the reason in full-width parentheses.
 */
#include "shell/shell_open.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vantrel::shell {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// shell_open_error wraps a failure's reason text in the shared prefix and parentheses. For
// AccessDenied, the detail string follows the reason after a full-width colon. shell_open_reason
// returns the bare reason.
TEST(ShellOpenErrors, TextNamesTheReason) {
  EXPECT_EQ(shell_open_error(ShellOpenFailure::NoHandler, ""), "系统未能交给默认处理器（没有与该目标关联的处理器）");
  EXPECT_EQ(shell_open_error(ShellOpenFailure::AccessDenied, "Permission denied"),
            "系统未能交给默认处理器（访问被拒绝：Permission denied）");
  EXPECT_EQ(shell_open_reason(ShellOpenFailure::NotFound), "找不到指定的文件");
  EXPECT_EQ(shell_open_reason(ShellOpenFailure::PathNotFound), "找不到指定的路径");
  EXPECT_EQ(shell_open_reason(ShellOpenFailure::Unknown), "未知原因");
}

// Each target either comes back unchanged as its own URI or is refused with the shared prefix. The
// cases accept only http and https with a non-empty host and no space. The scheme matches in any
// letter case, and ports, queries and fragments are kept.
TEST(ShellOpenTargets, WebLinksMustBeHttpWithAHost) {
  struct Case {
    const char* target;
    bool accepted;
  };
  // Refused cases cover other schemes a desktop could still hand to a handler, a scheme with
  // nothing after it, an empty host before a path, a host containing a space, the empty string,
  // and plain paths, whether absolute or relative.
  const std::vector<Case> cases = {
      {"https://github.com/pelvar/Vantrel", true},
      {"https://github.com/pelvar/Vantrel/blob/main/LICENSE", true},
      {"http://127.0.0.1:43210/api-docs", true},
      {"http://localhost:8080/api-docs?x=1#top", true},
      {"HTTPS://example.org/", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org/file", false},
      {"mailto:someone@example.org", false},
      {"vnd.custom-handler:run", false},
      {"https://", false},
      {"https:///only/a/path", false},
      {"http://exa mple.org/", false},
      {"", false},
      // Paths are no links, however they are written.
      {"/bin/sh", false},
      {"/usr/share/applications/org.example.desktop", false},
      {"relative/file.txt", false},
  };
  for (const auto& c : cases) {
    auto uri = shell_target_uri(ShellTarget::WebLink, c.target);
    EXPECT_EQ(uri.has_value(), c.accepted) << c.target;
    if (c.accepted && uri) {
      EXPECT_EQ(*uri, c.target);
    } else if (!uri) {
      EXPECT_THAT(uri.error(), StartsWith("系统未能交给默认处理器（")) << c.target;
    }
  }
}

// Folder and Path targets become file URIs whose path is percent-encoded as UTF-8: the space
// becomes %20 and each CJK character becomes three escaped bytes. base is concatenated unescaped
// into the expected text, so the temp path must contain no character that needs escaping.
TEST(ShellOpenTargets, PathsMustBeAbsoluteAndExist) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "日志 dir");
  std::ofstream(dir / "update.deb") << "package";
  const std::string base = dir.path().string();

  struct Case {
    ShellTarget kind;
    std::string target;
    std::string expected;  // a URI, or the error text
  };
  // Folder accepts only an existing directory and reports a file, a missing path and a link alike
  // as path not found. Path accepts files and directories, reports a missing one as file not
  // found, and gives a relative path and a link their own reasons.
  const std::vector<Case> cases = {
      {ShellTarget::Folder, base + "/日志 dir", "file://" + base + "/%E6%97%A5%E5%BF%97%20dir"},
      {ShellTarget::Path, base + "/update.deb", "file://" + base + "/update.deb"},
      {ShellTarget::Path, base + "/日志 dir", "file://" + base + "/%E6%97%A5%E5%BF%97%20dir"},
      {ShellTarget::Folder, base + "/update.deb", "系统未能交给默认处理器（找不到指定的路径）"},
      {ShellTarget::Folder, base + "/missing", "系统未能交给默认处理器（找不到指定的路径）"},
      {ShellTarget::Folder, "https://example.org/", "系统未能交给默认处理器（找不到指定的路径）"},
      {ShellTarget::Path, base + "/missing.deb", "系统未能交给默认处理器（找不到指定的文件）"},
      {ShellTarget::Path, "update.deb", "系统未能交给默认处理器（目标不受支持：不是绝对路径）"},
      {ShellTarget::Path, "https://example.org/", "系统未能交给默认处理器（目标不受支持：不是本地路径）"},
  };
  for (const auto& c : cases) {
    auto uri = shell_target_uri(c.kind, c.target);
    // Comparing either the URI or the error text against one expected string lets a single table
    // hold both outcomes. A case that should fail but succeeds shows up as a URI mismatch.
    EXPECT_EQ(uri ? *uri : uri.error(), c.expected) << c.target;
  }
}

// Valid UTF-8 passes through unchanged, and the byte 0xFF, which cannot start a UTF-8 sequence,
// becomes U+FFFD instead of making the call fail.
TEST(ShellOpenTargets, PathTextReplacesInvalidBytes) {
  EXPECT_EQ(path_to_lossy_text("/tmp/ok/目录"), "/tmp/ok/目录");
  EXPECT_EQ(path_to_lossy_text("/tmp/bad\xff"), "/tmp/bad\uFFFD");
}

// The desktop's defaults, replaced for this process: a handler for web links and directories whose
// program records its arguments into the file named by VANTREL_TEST_RECORD. Files of other types have no
// handler. GIO reads these directories once per process, so the layout is shared by the suite.
class ShellOpenLaunchTest : public ::testing::Test {
 protected:
  // Runs once before the suite. It builds data, config and an empty directory under one temp root,
  // writes the recording script and its desktop entry, and makes that entry the default for http,
  // https and directories. It then points all four XDG variables at this root so that no
  // system-wide handler can be found.
  static void SetUpTestSuite() {
    desktop_ = std::make_unique<testing::TempDir>();
    const auto& root = desktop_->path();
    std::filesystem::create_directories(root / "data/applications");
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "empty");

    const auto script = root / "record.sh";
    // The script writes to a .part file and renames it only when done, so recorded() never sees a
    // half-written record, because the rename within one directory happens in a single step.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VANTREL_TEST_RECORD.part\" && "
                             "mv \"$VANTREL_TEST_RECORD.part\" \"$VANTREL_TEST_RECORD\"\n";
    // owner_all gives the owner the read, write and execute bits the Exec line needs, and sets no
    // group or other bits.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // NoDisplay keeps the entry out of menus but still usable as a default. %u passes one URI, so
    // the script receives the target as a single argument.
    std::ofstream(root / "data/applications/vantrel-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;\n";
    std::ofstream(root / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=vantrel-recorder.desktop\n"
           "x-scheme-handler/https=vantrel-recorder.desktop\ninode/directory=vantrel-recorder.desktop\n";

    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // The system-wide lists point at the empty directory instead of being unset, because unset
    // XDG_DATA_DIRS and XDG_CONFIG_DIRS fall back to the system directories under the XDG base
    // directory rules.
    setenv("XDG_DATA_DIRS", (root / "empty").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "empty").c_str(), 1);
    // With no current desktop named, no desktop-specific mimeapps list is consulted, so the single
    // mimeapps.list above decides.
    unsetenv("XDG_CURRENT_DESKTOP");
    // GIO announces launches on the session bus; a bus that is not there keeps it from starting one.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), 1);
  }

  // Removes the shared root only after every test in the suite has run.
  static void TearDownTestSuite() { desktop_.reset(); }

  // Each test gets a fresh dir_, so the script writes to a record file no earlier test could have
  // left behind. The variable must be set before the launch, because the handler reads it from its
  // environment.
  void SetUp() override { setenv("VANTREL_TEST_RECORD", record_.c_str(), 1); }

  // The handler's arguments, one per line, once it has run.
  std::string recorded() const {
    // Polls every 10 ms for up to 10 s, because the handler runs as a separate process after the
    // open call has returned. On time-out the missing file reads as an empty string, which then
    // fails the caller's comparison.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(record_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(record_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static inline std::unique_ptr<testing::TempDir> desktop_;
  testing::TempDir dir_;
  // Relies on dir_ being declared first, since members are initialized in declaration order.
  std::filesystem::path record_ = dir_ / "record.txt";
};

TEST_F(ShellOpenLaunchTest, WebLinkGoesToTheDefaultBrowserAsOneArgument) {
  // The link carries an escaped space, escaped quotes, a semicolon and $(id). The record must
  // equal it exactly plus one newline, which shows it reached the handler as one unaltered
  // argument with no shell expansion.
  const std::string escaped = "https://example.org/a%20b?q=%22x%22;$(id)";
  auto opened = shell_open_str(escaped);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(recorded(), escaped + "\n");
}

TEST_F(ShellOpenLaunchTest, DirectoryGoesToTheFileManager) {
  std::filesystem::create_directories(dir_ / "logs");
  // The inode/directory default set up for the suite routes the folder to the recording script.
  auto opened = shell_explore_path(dir_ / "logs");
  ASSERT_TRUE(opened) << opened.error();
  // GIO hands a local directory over as its path or as its file URI.
  const std::string logs = (dir_ / "logs").string();
  EXPECT_THAT(recorded(), AnyOf(Eq(logs + "\n"), Eq("file://" + logs + "\n")));
}

// Each opener takes its own kind of target only: a link never starts a local file or folder, and the
// path opener never hands a link to a browser.
TEST_F(ShellOpenLaunchTest, OpenersRefuseTheOtherKindWithoutLaunchingAnything) {
  std::filesystem::create_directories(dir_ / "folder");
  // tool.desktop is a valid application entry whose Exec is true, so opening it would start a
  // program; the link opener must still refuse it.
  std::ofstream(dir_ / "tool.desktop") << "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n";
  struct Case {
    const char* opener;
    // The lambdas capture nothing, so each converts to this plain function pointer, which gives
    // all three openers one signature in the table.
    std::expected<void, std::string> (*open)(const std::string&);
    std::string target;
  };
  const std::vector<Case> cases = {
      {"link", [](const std::string& t) { return shell_open_str(t); }, (dir_ / "folder").string()},
      {"link", [](const std::string& t) { return shell_open_str(t); }, (dir_ / "tool.desktop").string()},
      {"link", [](const std::string& t) { return shell_open_str(t); }, "/bin/sh"},
      {"path", [](const std::string& t) { return shell_open_path(t); }, "https://example.org/"},
      {"folder", [](const std::string& t) { return shell_explore_path(t); }, "https://example.org/"},
  };
  for (const auto& c : cases) {
    auto opened = c.open(c.target);
    ASSERT_FALSE(opened) << c.opener << " " << c.target;
    EXPECT_THAT(opened.error(), StartsWith("系统未能交给默认处理器（")) << c.opener << " " << c.target;
  }
  // A handler that was started writes its record within moments.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

// No desktop entry claims the type of package.bin, so the path opener must fail with the
// no-handler reason from the first test, and the recorder must not run in its place.
TEST_F(ShellOpenLaunchTest, FileWithoutAHandlerIsReported) {
  std::ofstream(dir_ / "package.bin") << "data";
  auto opened = shell_open_path(dir_ / "package.bin");
  ASSERT_FALSE(opened);
  EXPECT_THAT(opened.error(), StartsWith("系统未能交给默认处理器（"));
  EXPECT_THAT(opened.error(), HasSubstr("没有与该目标关联的处理器"));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
}  // namespace vantrel::shell
