/*
 * Exercises the runtime install against a real adb server rather than a fake one. The test copies
 * the system adb into the runtime directory and starts that copy's server on its own loopback
 * port, with an isolated home. It then checks that the server listens and that find_locked_files
 * reports the adb as held. Next it runs install_scrcpy_zip with the server's environment. Finally
 * it checks that the replace event flags the adb stop, that the port closes, and that adb now
 * holds the new bytes.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>

#include <gtest/gtest.h>

#include "install/locked_files.hpp"
#include "install/runtime_install.hpp"
#include "platform/file_io.hpp"
#include "support/fake_adb_server.hpp"
#include "support/real_adb_server.hpp"
#include "support/runtime_install_rig.hpp"

namespace vantrel::install {
namespace {

namespace fs = std::filesystem;

bool accepts_connections(std::uint16_t port) {
  platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// The adb server started from a runtime directory's own adb, on a loopback port of its own; stopped at
// the end whatever the test did.
struct RuntimeAdbServer {
  // A port of its own, so the test never touches an adb server already on the default port.
  std::uint16_t port = testing::unused_loopback_port();
  std::vector<platform::EnvOverride> env;

  RuntimeAdbServer(const fs::path& adb, const fs::path& home) {
    fs::create_directories(home);
    // HOME, TMPDIR and ANDROID_USER_HOME all point into the test's home, so adb keeps its files
    // inside the test directory.
    env = {{"ANDROID_ADB_SERVER_PORT", std::to_string(port)},
           {"HOME", home.string()},
           {"TMPDIR", home.string()},
           {"ANDROID_USER_HOME", home.string()}};
    const auto started = platform::run_captured(options(adb, "start-server"), std::chrono::seconds(20));
    // Throws so the test stops before any assertion about a server that never came up.
    if (!started || started->exit_code != 0) throw std::runtime_error("the runtime's adb server did not start");
  }
  platform::SpawnOptions options(const fs::path& adb, const char* command) const {
    platform::SpawnOptions spawn;
    spawn.program = adb;
    spawn.args = {command};
    spawn.env = env;
    return spawn;
  }
  // The program's environment as it would resolve it at start with these variables set.
  platform::Environment environment() const {
    // insert_or_assign lets each override replace a variable the process already has.
    auto variables = platform::Environment::of_process().variables();
    for (const auto& variable : env) variables.insert_or_assign(variable.name, variable.value);
    return platform::Environment(std::move(variables));
  }
  // Uses the system adb with the same port variable, because by now the runtime's adb file may
  // hold other bytes. The result is ignored, since the install may already have stopped the
  // server.
  ~RuntimeAdbServer() {
    (void)platform::run_captured(options(testing::kSystemAdb, "kill-server"), std::chrono::seconds(5));
  }
};

TEST(RuntimeInstallRealAdbTest, TheRuntimesOwnAdbServerIsStoppedAndTheInstallGoesOn) {
  testing::RuntimeInstallRig rig;
  const fs::path dir = rig.default_dir();
  fs::create_directories(dir);
  // canonical resolves a symlinked system adb, so a real binary is copied rather than a link.
  fs::copy_file(fs::canonical(testing::kSystemAdb), dir / "adb");
  std::ofstream(dir / "scrcpy") << "old";
  const RuntimeAdbServer server(dir / "adb", rig.base / "home");
  ASSERT_TRUE(accepts_connections(server.port));
  // Precondition: the running server holds dir/adb open, so the install cannot replace it without
  // stopping the server first.
  ASSERT_EQ(find_locked_files(dir), dir / "adb");

  // Gives the install the same port, so its kill-server reaches this server.
  rig.context.adb.environment = server.environment();
  const auto installed = install_scrcpy_zip(rig.context, rig.staged_archive(testing::runtime_items("root", "new")));
  ASSERT_TRUE(installed.has_value()) << installed.error();

  const auto replacing = rig.events_of("replace");
  ASSERT_EQ(replacing.size(), 1u);
  EXPECT_EQ(replacing[0]["replaceStoppingAdb"], true);
  // A closed port shows the install stopped the server itself.
  EXPECT_FALSE(accepts_connections(server.port));
  EXPECT_EQ(testing::read_file_bytes(dir / "adb"), "new");
}

}  // namespace
}  // namespace vantrel::install
