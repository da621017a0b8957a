/*
 * Tests for loading and saving the configuration file on disk. A missing file gets the factory
 * text, and a broken or oversized file is refused and left as it was. A save moves aside any file
 * it cannot load, follows symbolic links, and replaces the file atomically even if the process is
 * killed mid-save. KnownConfigFile lets a save skip reading the file again when this run already
 * loaded or wrote it. Tests that call init_logger share one log directory for the whole program,
 * so their log checks search text that earlier tests may also have written.
 */
#include "config/config_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "config/atomic_json_file.hpp"
#include "config/config_json.hpp"
#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "config/logger.hpp"
#include "support/file_contents.hpp"
#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;
using vantrel::testing::read_file_bytes;
using vantrel::testing::sorted_names_in;
using vantrel::testing::TempDir;
using vantrel::testing::write_file_bytes;

// The single file name given to remove_json_temp_leftovers, so only temporaries that belong to
// config.json are swept.
constexpr std::string_view kConfigFileNames[] = {kConfigFileName};

// The exact bytes a save of default_config() produces: two-space indentation, keys in record
// order, and null for absent optionals. Tests compare files byte for byte against it, so any
// change to the written format must be made here too.
constexpr std::string_view kFactoryFile = R"({
  "schemaVersion": 1,
  "scrcpyDir": null,
  "devices": [],
  "deviceList": {
    "sortMode": "manual",
    "directions": {
      "status": "asc",
      "name": "asc",
      "lastConnected": "desc"
    },
    "manualOrder": [],
    "revision": 0
  },
  "defaults": null,
  "overrides": {},
  "migrations": {},
  "channels": {
    "proxies": [
      "https://ghfast.top",
      "https://gh-proxy.com/"
    ]
  },
  "logging": {
    "retention": "7d"
  },
  "ui": {
    "language": "system",
    "theme": "system",
    "accent": "#6366f1",
    "uiScale": "100",
    "deviceListDensity": "detailed",
    "uiFont": null,
    "codeFont": null
  },
  "update": {
    "autoCheck": false,
    "frequency": "launch",
    "lastCheckedAt": null
  },
  "tray": {
    "iconStyle": "color",
    "closeToTray": false
  },
  "externalControl": {
    "tovuEnabled": false
  },
  "window": null
})";

// The first load creates the directory and writes the factory file. The second load must parse
// that file back into an equal value, which shows the written text and the reader agree.
TEST(LoadConfig, MissingFileGetsFactoryFileAndSecondLoadReadsItBack) {
  TempDir temp;
  // The Vantrel2 subdirectory does not exist yet, so load_config must create it before writing.
  const fs::path path = config_file_path_in(temp / "Vantrel2");
  const auto first = load_config(path);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, default_config());
  EXPECT_EQ(read_file_bytes(path), kFactoryFile);
  // No temporary file may be left beside the new one.
  EXPECT_EQ(sorted_names_in(temp / "Vantrel2"), std::vector<std::string>{"config.json"});

  const auto second = load_config(path);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, *first);
}

// A plain file stands where the directory should be, so creating the directory and writing the
// file both fail.
TEST(LoadConfig, MissingFileThatCannotBeWrittenGivesWriterError) {
  TempDir temp;
  write_file_bytes(temp / "not-a-dir", "x");
  const auto result = load_config(temp / "not-a-dir" / "config.json");
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().empty());
  // The failed write must not have touched the file that was in the way.
  EXPECT_EQ(read_file_bytes(temp / "not-a-dir"), "x");
}

// Load runs normalisation on what it reads: the manual order loses the unknown "x" and the second
// "b", then gains the missing "c". The accent and the font name are trimmed, and the accent is
// lowercased.
TEST(LoadConfig, ReadsAndNormalisesAStoredFile) {
  TempDir temp;
  // The stored file has no schemaVersion, so it parses as 0. Normalising raises that to 1, as the
  // assertion below checks.
  write_file_bytes(temp / "config.json", R"({"devices":[{"id":"a","alias":"A","kind":"usb","serial":"1","ip":"","port":0},
      {"id":"b","alias":"B","kind":"usb","serial":"2","ip":"","port":0},{"id":"c","alias":"C","kind":"usb","serial":"3","ip":"","port":0}],
      "deviceList":{"manualOrder":["b","x","a","b"]},"ui":{"accent":" #ABCDEF ","uiFont":" Sans "},"logging":{"retention":"14d"}})");
  const auto config = load_config(temp / "config.json");
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->schemaVersion, 1u);
  EXPECT_EQ(config->deviceList.manualOrder, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(config->ui.accent, "#abcdef");
  EXPECT_EQ(config->ui.uiFont, "Sans");
  // Retention is not one of the normalised fields, so "14d" passes through unchanged.
  EXPECT_EQ(config->logging.retention, "14d");
}

// One broken-file case: its test name, the bytes on disk, and the exact error text load_config
// must return.
struct BrokenFile {
  std::string name;
  std::string bytes;
  std::string error;
};

class LoadBrokenFile : public ::testing::TestWithParam<BrokenFile> {};

// A load that fails must leave the file byte for byte as it was and create nothing beside it. A
// later save relies on finding the original in order to keep it.
TEST_P(LoadBrokenFile, GivesErrorAndLeavesFileAsItWas) {
  TempDir temp;
  const fs::path path = temp / "config.json";
  write_file_bytes(path, GetParam().bytes);
  const auto result = load_config(path);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(read_file_bytes(path), GetParam().bytes);
  // No temporary file, backup, or factory file appears next to a file that failed to load.
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"config.json"});
}

// The errors are the reader's own parse messages passed through unchanged. A leading byte-order
// mark is not skipped; it fails at column 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadBrokenFile,
    ::testing::Values(BrokenFile{"Empty", "", "EOF while parsing a value at line 1 column 0"},
                      BrokenFile{"InvalidUtf8", "{\"devices\":[],\"scrcpyDir\":\"\xC3\x28\"}",
                                 "stream did not contain valid UTF-8"},
                      BrokenFile{"EncodedSurrogate", "{\"devices\":[],\"scrcpyDir\":\"\xED\xA0\x80\"}",
                                 "stream did not contain valid UTF-8"},
                      BrokenFile{"ByteOrderMark", "\xEF\xBB\xBF{\"devices\":[]}", "expected value at line 1 column 1"},
                      BrokenFile{"NoDevices", "{\"ui\":{}}", "missing field `devices` at line 1 column 9"},
                      BrokenFile{"Truncated", "{\n  \"devices\": [\n", "EOF while parsing a list at line 3 column 0"}),
    [](const auto& info) { return info.param.name; });

// A directory and a FIFO each sit at the config path, and each must give a read error while
// staying what it was.
TEST(LoadConfig, DirectoryOrFifoInPlaceOfFileIsAReadErrorAndStays) {
  TempDir temp;
  fs::create_directory(temp / "dir");
  fs::create_directory(temp / "dir" / "config.json");
  fs::create_directory(temp / "fifo");
  ASSERT_EQ(::mkfifo((temp / "fifo" / "config.json").c_str(), 0600), 0);
  for (const char* dir : {"dir", "fifo"}) {
    const fs::path path = temp / dir / "config.json";
    // The type is taken without following links, so the check after the load sees whether the
    // entry itself was replaced.
    const fs::file_type type = fs::symlink_status(path).type();
    // A FIFO with no writer must not hold up start-up.
    const auto result = load_config(path);
    ASSERT_FALSE(result.has_value()) << dir;
    EXPECT_FALSE(result.error().empty()) << dir;
    EXPECT_EQ(fs::symlink_status(path).type(), type) << dir;
  }
}

// A file far larger than any configuration is refused unread, like any unreadable one: the run goes on
// with the defaults and the first save keeps it beside the new file. (Sparse, so it costs no disk.)
TEST(LoadConfig, FileAboveTheSizeCapIsUnreadableAndKeptBeforeASave) {
  // Both sizes are above the 64 MiB cap: one byte over it, and 200 MiB.
  TempDir temp;
  const fs::path path = temp / "config.json";
  for (const std::uint64_t size : {std::uint64_t{64} * 1024 * 1024 + 1, std::uint64_t{200} * 1024 * 1024}) {
    write_file_bytes(path, "{\"devices\":[]}");
    // resize_file extends the file with a hole, so the file reports the large size without using
    // disk blocks.
    fs::resize_file(path, size);
    const auto result = load_config(path);
    ASSERT_FALSE(result.has_value()) << size;
    EXPECT_EQ(result.error(), "配置文件超过 64 MiB，不予读取") << size;
    // The refused file keeps its full size, so the load neither truncated nor rewrote it.
    EXPECT_EQ(fs::file_size(path), size);
  }
  // The second pass leaves the 200 MiB file in place, and it is the one this save moves aside
  // under a config.json.broken- name.
  ASSERT_TRUE(write_config_file(path, default_config()).has_value());
  const auto names = sorted_names_in(temp.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[1].starts_with("config.json.broken-")) << names[1];
  // 200 << 20 is 200 MiB, the same size the second pass set.
  EXPECT_EQ(fs::file_size(temp / names[1]), std::uint64_t{200} << 20);
  EXPECT_EQ(read_file_bytes(path), kFactoryFile);
}

// The process-wide logger writes into a directory that lives as long as the test program.
const fs::path& shared_log_dir() {
  static const TempDir dir;
  return dir.path();
}

// Joins every log file in the directory, because the logger may split or rotate output across
// several files.
std::string all_log_text(const fs::path& dir) {
  std::string text;
  for (const auto& entry : fs::directory_iterator(dir)) text += read_file_bytes(entry.path());
  return text;
}

// The unparseable file is kept under a name that starts with config.json.broken- and contains
// digits, and write_config_file reports that path. A warning naming the kept file is logged.
TEST(WriteConfigFile, FirstWriteOverUnloadableFileKeepsItBeside) {
  init_logger(shared_log_dir(), 7);
  TempDir temp;
  const fs::path path = temp / "config.json";
  const std::string users_file = "{\"devices\": [{\"id\": \"dev-1\", \"alias\": \"我的手机\"}], \"ui\": {";
  write_file_bytes(path, users_file);
  // Confirms the file really is unloadable, so the save that follows must keep it.
  ASSERT_FALSE(load_config(path).has_value());

  const auto first = write_config_file(path, default_config());
  ASSERT_TRUE(first.has_value());
  const auto names = sorted_names_in(temp.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "config.json");
  const std::string kept_name = names[1];
  EXPECT_EQ(first->kept_original, temp / kept_name);
  ASSERT_TRUE(kept_name.starts_with("config.json.broken-")) << kept_name;
  // Some digit must appear in the suffix.
  EXPECT_NE(kept_name.find_first_of("0123456789"), std::string::npos);
  EXPECT_EQ(read_file_bytes(temp / kept_name), users_file);
  EXPECT_EQ(read_file_bytes(path), kFactoryFile);

  // The kept file is no temporary leftover, and the file now loads, so later writes keep nothing more.
  remove_json_temp_leftovers(temp.path(), kConfigFileNames);
  // After the sweep, config.json loads, so this save has nothing to keep and reports no
  // kept_original.
  AppConfig next = default_config();
  next.ui.theme = "dark";
  const auto second = write_config_file(path, next);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->kept_original, std::nullopt);
  // The earlier kept file survives both the temporary-file sweep and the second save.
  EXPECT_EQ(sorted_names_in(temp.path()), (std::vector<std::string>{"config.json", kept_name}));

  const std::string log = all_log_text(shared_log_dir());
  EXPECT_NE(log.find("[WARN] [config]"), std::string::npos) << log;
  // The warning must name the kept file, so a user reading the log can find their old
  // configuration.
  EXPECT_NE(log.find(kept_name), std::string::npos) << log;
}

// A file that loads is replaced in place, and no copy of it is made.
TEST(WriteConfigFile, LoadableFileIsReplacedWithoutCopy) {
  TempDir temp;
  const fs::path path = temp / "config.json";
  ASSERT_TRUE(load_config(path).has_value());
  AppConfig changed = default_config();
  // The Device fields are id, alias, kind, serial, ip, port, and lastSessionStartedAt.
  changed.devices = {Device{"dev-1", "Phone", "usb", "S1", "", 0, std::nullopt}};
  ASSERT_TRUE(write_config_file(path, changed).has_value());
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"config.json"});
  EXPECT_EQ(load_config(path).value().devices, changed.devices);
}

// A save goes through links to the file they lead to, so a configuration kept elsewhere (dotfiles) stays
// linked; anything but a regular file at the end is left alone and the save refused.
TEST(WriteConfigFile, WritesThroughLinksAndRefusesWhatIsNoRegularFile) {
  init_logger(shared_log_dir(), 7);
  // Each case builds the entry at dir/config.json. The returned path is where the saved text must
  // end up, or nullopt when the save must be refused.
  struct Case {
    const char* name;
    // Puts something at dir/config.json; gives the file a save must land in, or nothing when refused.
    std::optional<fs::path> (*place)(const fs::path& dir);
  };
  const Case cases[] = {
      {"relative link", [](const fs::path& dir) -> std::optional<fs::path> {
         fs::create_directories(dir / "dotfiles");
         write_file_bytes(dir / "dotfiles" / "vantrel.json", std::string(kFactoryFile));
         // The relative target is resolved from the link's own directory, so the save must land in
         // dotfiles/vantrel.json and not be resolved from the working directory.
         fs::create_symlink("dotfiles/vantrel.json", dir / "config.json");
         return dir / "dotfiles" / "vantrel.json";
       }},
      {"chain of absolute links", [](const fs::path& dir) -> std::optional<fs::path> {
         fs::create_directories(dir / "a");
         fs::create_directories(dir / "b");
         // The final target holds broken text, so reaching it through two absolute links must
         // still end in a successful save.
         write_file_bytes(dir / "b" / "real.json", "{ broken");
         fs::create_symlink(dir / "b" / "real.json", dir / "a" / "hop.json");
         fs::create_symlink(dir / "a" / "hop.json", dir / "config.json");
         return dir / "b" / "real.json";
       }},
      {"link to a file not there yet", [](const fs::path& dir) -> std::optional<fs::path> {
         fs::create_directories(dir / "dotfiles");
         // A dangling link: the save creates the target file and keeps the link.
         fs::create_symlink(dir / "dotfiles" / "new.json", dir / "config.json");
         return dir / "dotfiles" / "new.json";
       }},
      {"fifo", [](const fs::path& dir) -> std::optional<fs::path> {
         ::mkfifo((dir / "config.json").c_str(), 0600);
         return std::nullopt;
       }},
      {"directory", [](const fs::path& dir) -> std::optional<fs::path> {
         fs::create_directory(dir / "config.json");
         return std::nullopt;
       }},
      {"link to a fifo", [](const fs::path& dir) -> std::optional<fs::path> {
         ::mkfifo((dir / "pipe").c_str(), 0600);
         fs::create_symlink("pipe", dir / "config.json");
         return std::nullopt;
       }},
      {"link loop", [](const fs::path& dir) -> std::optional<fs::path> {
         // The link points to itself, so resolving it never reaches a file and the save must be
         // refused.
         fs::create_symlink("config.json", dir / "config.json");
         return std::nullopt;
       }},
  };
  for (const Case& c : cases) {
    TempDir temp;
    const fs::path path = temp / "config.json";
    const auto lands_in = c.place(temp.path());
    // Taken without following links. After the save, a link must still be a link, and a FIFO or
    // directory must still be itself.
    const fs::file_type type_before = fs::symlink_status(path).type();
    AppConfig config = default_config();
    config.ui.theme = "dark";
    const auto written = write_config_file(path, config);

    EXPECT_EQ(fs::symlink_status(path).type(), type_before) << c.name;
    if (lands_in) {
      ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error();
      // The target holds exactly config_file_text(config), and a load through the link reads the
      // new theme.
      EXPECT_EQ(read_file_bytes(*lands_in), config_file_text(config)) << c.name;
      EXPECT_EQ(load_config(path).value().ui.theme, "dark") << c.name;
      // The temporary file was made beside the file it replaced and is gone.
      for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << c.name << ": " << entry.path();
      }
    } else {
      ASSERT_FALSE(written.has_value()) << c.name;
      EXPECT_FALSE(written.error().empty()) << c.name;
    }
  }
  const std::string log = all_log_text(shared_log_dir());
  // Among the refused cases, at least one must log the refusal text for an entry that is not a
  // regular file.
  EXPECT_NE(log.find("不是普通文件，不予替换"), std::string::npos) << log;
}

// After a run under sudo the file may belong to root and be closed to the user, who can then neither
// read, copy nor (hard links being protected) link it. Saves must still work: the file is moved aside,
// which needs only the directory, and is kept whole under that name.
TEST(WriteConfigFile, FileOfAnotherUserThatCannotBeCopiedIsMovedAside) {
  // other_user supplies an account other than the test process's own. When none is available, the
  // reason is filled in and the test is skipped.
  std::string why;
  const auto user = vantrel::testing::other_user(&why);
  if (!user) GTEST_SKIP() << why;
  TempDir temp;
  // The other user must be able to pass through the temporary directory to reach Vantrel2.
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const fs::path dir = temp / "Vantrel2";
  fs::create_directory(dir);
  // The other user owns the directory, so it may rename and create entries there even though it
  // cannot read the file.
  ASSERT_EQ(::chown(dir.c_str(), user->uid, user->gid), 0);
  const fs::path path = dir / "config.json";
  const std::string roots_file = R"({"devices": [], "ui": {"theme": "light"}})";
  write_file_bytes(path, roots_file);
  // With mode 0600 and a different owner, the other user can neither read nor copy the file.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

  // Two saves: the first moves the unreadable file aside, and the second finds the new file
  // loadable. The check below allows exactly one kept file.
  for (int save = 0; save < 2; ++save) {
    // run_as runs the lambda as the other user and returns its exit code, so 0 means the save
    // succeeded.
    const int code = vantrel::testing::run_as(*user, [&path] {
      AppConfig config = default_config();
      config.ui.theme = "dark";
      return write_config_file(path, config).has_value() ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "save " << save;
  }
  const auto names = sorted_names_in(dir);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(names[1].starts_with("config.json.broken-")) << names[1];
  // The moved-aside file is whole, not a partial copy.
  EXPECT_EQ(read_file_bytes(dir / names[1]), roots_file);
  EXPECT_EQ(load_config(path).value().ui.theme, "dark");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The new file belongs to the user who saved it, not to the former owner.
  EXPECT_EQ(info.st_uid, user->uid);
}

// Puts other bytes of the same length into the file without changing which file it is or its times: the
// one change a stamp cannot see, so the only way to show that a save did not read the file again.
void rewrite_in_place_unseen(const fs::path& path, char fill) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Same length as before, so the size part of a stamp cannot tell the change apart either.
  const std::string bytes(static_cast<std::size_t>(before.st_size), fill);
  {
    // Opened with "r+" so the existing file is overwritten in place and is not replaced or
    // truncated.
    std::FILE* file = std::fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
  }
  // Restores the access and modification times read before the write.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A save that trusted its record must not notice the rewrite, so no broken copy appears. Checked
// both when the load created the file and when it found one already there.
TEST(KnownConfigFile, FileThisRunLoadedOrWroteIsNotReadAgainBeforeASave) {
  init_logger(shared_log_dir(), 7);
  for (const bool existed : {false, true}) {
    TempDir temp;
    const fs::path path = temp / "config.json";
    if (existed) write_file_bytes(path, std::string(kFactoryFile));
    KnownConfigFile known;
    ASSERT_TRUE(load_config(path, &known).has_value());

    // '{' repeated is not valid JSON. A save that read the file would keep a broken copy and leave
    // two names.
    rewrite_in_place_unseen(path, '{');
    ASSERT_TRUE(write_config_file(path, default_config(), &known).has_value());
    EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"config.json"}) << "existed " << existed;

    // What it wrote is known too; without the record the broken file is found and kept.
    rewrite_in_place_unseen(path, '[');
    // The record from the previous save covers this rewrite too, so the count stays at 1.
    ASSERT_TRUE(write_config_file(path, default_config(), &known).has_value());
    EXPECT_EQ(sorted_names_in(temp.path()).size(), 1u);
    rewrite_in_place_unseen(path, '[');
    // No KnownConfigFile is passed, so the save reads the file, finds it broken, and keeps it.
    // That makes two names.
    ASSERT_TRUE(write_config_file(path, default_config()).has_value());
    EXPECT_EQ(sorted_names_in(temp.path()).size(), 2u);
  }
}

// The record is used only when it still matches: a visible change, a failed load, or another path
// each make the save check the file.
TEST(KnownConfigFile, FileChangedOrUnloadableIsCheckedAndKeptBeforeASave) {
  init_logger(shared_log_dir(), 7);
  const std::string broken = "{\"devices\": [";
  TempDir temp;
  const fs::path path = temp / "config.json";
  KnownConfigFile known;

  // Broken by hand after this run loaded it.
  ASSERT_TRUE(load_config(path, &known).has_value());
  // This write changes the size and times, so the stamp from the load no longer matches and the
  // save reads the file.
  write_file_bytes(path, broken);
  ASSERT_TRUE(write_config_file(path, default_config(), &known).has_value());
  auto names = sorted_names_in(temp.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(read_file_bytes(temp / names[1]), broken);

  // A load that failed leaves nothing known, even where something was known before.
  fs::remove(temp / names[1]);
  write_file_bytes(path, broken);
  // The failed load must clear the record that the earlier save left, or the next save would skip
  // the check.
  ASSERT_FALSE(load_config(path, &known).has_value());
  ASSERT_TRUE(write_config_file(path, default_config(), &known).has_value());
  names = sorted_names_in(temp.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(read_file_bytes(temp / names[1]), broken);

  // Another path is never taken for the known one.
  const fs::path other = temp / "sub" / "config.json";
  fs::create_directories(other.parent_path());
  write_file_bytes(other, broken);
  ASSERT_TRUE(write_config_file(other, default_config(), &known).has_value());
  EXPECT_EQ(sorted_names_in(other.parent_path()).size(), 2u);
}

// The program's writer over config_file_path: the application-data directory, or its failure text.
ConfigWriter writer_at(const platform::AppLocation& location, state::Guarded<AppConfig>& shared) {
  // location is captured by reference, so it must outlive the returned writer. The tests use the
  // writer within the same full expression.
  return ConfigWriter(shared, [&location] { return config_file_path(location); });
}

TEST(PersistConfig, WritesIntoTheApplicationDataDirectory) {
  TempDir temp;
  // With only XDG_DATA_HOME set, the application-data directory is that directory, and the file
  // sits under Vantrel2.
  const auto location = platform::app_location_from(platform::Environment({{"XDG_DATA_HOME", temp.path().string()}}));
  EXPECT_EQ(config_file_path(location).value(), temp / "Vantrel2" / "config.json");
  state::Guarded<AppConfig> shared(default_config());
  const auto result = writer_at(location, shared).save_config_file();
  ASSERT_TRUE(result.has_value()) << result.error().code;
  EXPECT_EQ(read_file_bytes(temp / "Vantrel2" / "config.json"), kFactoryFile);
}

TEST(PersistConfig, UnknownDataDirectoryIsLoggedAndReturned) {
  init_logger(shared_log_dir(), 7);
  // An empty environment leaves no data directory, so config_file_path fails. The save returns
  // that failure and logs it at ERROR level.
  const auto location = platform::app_location_from(platform::Environment());
  state::Guarded<AppConfig> shared(default_config());
  const auto result = writer_at(location, shared).save_config_file();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().detail, "unknown path");
  const std::string log = all_log_text(shared_log_dir());
  EXPECT_NE(log.find("[ERROR] [config] 写入配置失败：unknown path\n"), std::string::npos) << log;
}

// Builds a config with count devices numbered dev-0 upward, a manual order that lists them in the
// same order, and the given revision. The revision makes two such configs differ even at equal
// sizes.
AppConfig config_with_devices(std::size_t count, std::uint64_t revision) {
  AppConfig config = default_config();
  for (std::size_t i = 0; i < count; ++i) {
    config.devices.push_back(Device{"dev-" + std::to_string(i), "设备 " + std::to_string(i), "usb",
                                    "SERIAL" + std::to_string(i), "", 0, std::nullopt});
    config.deviceList.manualOrder.push_back(config.devices.back().id);
  }
  config.deviceList.revision = revision;
  return config;
}

// A child process saves in a loop and is killed at a random moment. The file that remains must
// always parse to one of the two complete configs, never a truncated mix and never nothing.
TEST(WriteConfigFile, ProcessKilledWhileSavingNeverLeavesPartialOrMissingFile) {
  TempDir temp;
  const fs::path path = temp / "config.json";
  const AppConfig small = config_with_devices(1, 1);
  // 5000 devices make the large text big enough that a kill often lands mid-write.
  const AppConfig large = config_with_devices(5000, 2);
  // Serialised once, so that nearly all of the child's time goes into replacing the file.
  const std::string texts[] = {config_file_text(large), config_file_text(small)};
  // The file starts out holding the small config, so it exists before the first round.
  ASSERT_TRUE(write_config_file(path, small).has_value());

  // fork copies this counter into each child, so every child starts numbering temporary names from
  // the same value.
  TempNameCounter counter{0};
  std::mt19937 random(std::random_device{}());
  // The kill comes 0 to 20 ms after the fork, which spreads the moment across the child's write
  // cycle.
  std::uniform_int_distribution<int> pause_us(0, 20000);
  for (int round = 0; round < 30; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The 20-second limit only ends the child if the parent never kills it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (std::uint64_t i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        (void)write_file_atomically(path, texts[i % 2], counter);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    // read_config_file is used rather than load_config, so no factory file could hide a missing
    // one and no normalising changes the value.
    const auto config = read_config_file(path);
    ASSERT_TRUE(config.has_value()) << "round " << round << ": " << config.error();
    EXPECT_TRUE(*config == small || *config == large) << "round " << round;
  }
  // Interrupted saves leave temporary files at most, which start-up removes.
  remove_json_temp_leftovers(temp.path(), kConfigFileNames);
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace vantrel::config
