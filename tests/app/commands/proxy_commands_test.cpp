/*
 * Tests the proxy list commands against the rig's in-memory configuration and its saved file. The
 * list answer pairs the direct releases page with the stored proxies. Adding trims the address,
 * drops trailing slashes, checks it and refuses duplicates. Removing matches stored entries
 * exactly. A failed save leaves the in-memory list unchanged.
 */
#include "app/commands/proxy_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download/release_endpoints.hpp"
#include "support/command_rig.hpp"

namespace vantrel::app::commands {
namespace {

using nlohmann::json;
using testing::CommandRig;
using testing::ok;
using testing::user_error;

class ProxyCommands : public ::testing::Test {
 protected:
  json list_of(std::vector<std::string> proxies) {
    // Builds the answer expected from every list command: the direct link for the rig's endpoints,
    // plus the given proxies in order.
    return json{{"direct", download::scrcpy_releases_page(rig_.releases.endpoints)}, {"proxies", proxies}};
  }
  std::vector<std::string> stored() { return rig_.config.copy().channels.proxies; }
  testing::CommandAnswer call(const std::string& name, json args = json::object()) {
    // The edits run on the blocking pool; the rig waits for their answer.
    return rig_.call(name, std::move(args));
  }

  CommandRig rig_;
};

TEST_F(ProxyCommands, TheDirectLinkIsTheReleasesPageWithItsFinalSlash) {
  // Empty endpoints fall back to the default releases page, which keeps its final slash.
  EXPECT_EQ(download::scrcpy_releases_page({}), "https://github.com/Genymobile/scrcpy/releases/");
  EXPECT_EQ(call("get_proxy_list"), ok(list_of({})));
}

TEST_F(ProxyCommands, AddStoresTheNormalisedAddressAndRefusesDuplicates) {
  // The surrounding spaces are trimmed and all three trailing slashes dropped, so only the bare
  // path is stored and saved.
  EXPECT_EQ(call("add_proxy_address", {{"url", "  https://mirror.example/gh///  "}}),
            ok(list_of({"https://mirror.example/gh"})));
  EXPECT_EQ(rig_.saved_config().channels.proxies, std::vector<std::string>{"https://mirror.example/gh"});
  // The single trailing slash normalises away, so this address equals the stored entry and is
  // refused as a duplicate.
  EXPECT_EQ(call("add_proxy_address", {{"url", "https://mirror.example/gh/"}}), user_error("proxy.duplicate"));
  EXPECT_EQ(call("add_proxy_address", {{"url", "https:///third.example"}}),
            ok(list_of({"https://mirror.example/gh", "https:///third.example"})));
  // Proxy edits leave the device-list revision at 0.
  EXPECT_EQ(rig_.config.copy().deviceList.revision, 0u);
}

TEST_F(ProxyCommands, AddRefusesAddressesThatFailTheCheck) {
  // Each case pairs an input with the detail it is refused with. The uppercase scheme shows the
  // prefix check is case-sensitive.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"   ", "地址不能为空"},
      {"ftp://mirror.example", "地址必须以 http:// 或 https:// 开头"},
      {"HTTPS://mirror.example", "地址必须以 http:// 或 https:// 开头"},
      {"https://", "地址缺少主机名"},
      {"http:////", "地址缺少主机名"},
      {"https://mirror example", "地址中不能包含空格"},
  };
  for (const auto& [url, detail] : cases) {
    EXPECT_EQ(call("add_proxy_address", {{"url", url}}), user_error("proxy.invalid", detail)) << url;
  }
  EXPECT_TRUE(stored().empty());
  // No config file exists afterwards, so a refused add never writes one.
  EXPECT_FALSE(std::filesystem::exists(rig_.config_path()));
}

TEST_F(ProxyCommands, RemoveMatchesStoredEntriesByteForByte) {
  // Duplicates are seeded directly into the config, since add would refuse them.
  rig_.config.with([](config::AppConfig& held) {
    held.channels.proxies = {"https://a.example/", "https://b.example", "https://a.example/", "https://c.example"};
  });
  // Remove does not normalise: a missing trailing slash, or a leading space, gives no match.
  EXPECT_EQ(call("remove_proxy_address", {{"url", "https://a.example"}}), user_error("proxy.notFound"));
  EXPECT_EQ(call("remove_proxy_address", {{"url", " https://b.example"}}), user_error("proxy.notFound"));
  // Both copies of the matching entry are removed, and the others keep their order.
  EXPECT_EQ(call("remove_proxy_address", {{"url", "https://a.example/"}}),
            ok(list_of({"https://b.example", "https://c.example"})));
  EXPECT_EQ(rig_.saved_config().channels.proxies, (std::vector<std::string>{"https://b.example", "https://c.example"}));
}

TEST_F(ProxyCommands, AFailedSaveLeavesTheListAsItWas) {
  // Creating a directory under the config path makes that path a directory, so writing the config
  // file there fails.
  std::filesystem::create_directories(rig_.config_path() / "in the way");
  const auto answer = call("add_proxy_address", {{"url", "https://mirror.example"}});
  EXPECT_EQ(answer.value["code"], "config.saveFailed");
  // The list is still empty, so the add was rolled back along with the failed save.
  EXPECT_EQ(call("get_proxy_list"), ok(list_of({})));
}

}  // namespace
}  // namespace vantrel::app::commands
