/*
 * Tests parse_mdns_services on the text answer to host:mdns:services, and query_mdns_services
 * against a fake adb server. The parser keeps a line only if it has exactly three
 * whitespace-separated fields. The service type must be a lowercase adb type, with trailing dots
 * allowed. The address must be four dotted decimal parts of at most 255, followed by a port from 0
 * to 65535. Every other line, including the header and blank lines, is skipped without an error.
 */
#include "device/mdns_services.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_adb_server.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdbServer;
using testing::FakeAdbStep;
using Kind = MdnsServiceKind;

MdnsService service(std::string instance, Kind kind, std::string ip, std::uint16_t port) {
  return {std::move(instance), kind, std::move(ip), port};
}

TEST(MdnsServices, ParsesTheServersListAndSkipsWhatDoesNotQualify) {
  // The rejected lines include two or four fields, a printer type, IPv6 forms, a missing or empty
  // port, ports 65536 and -1, three or five parts, a part of 256, an empty part, a host name and
  // an uppercase type. Leading zeros are kept as written, and port 0 passes. A CRLF ending and the
  // last line without a newline both parse.
  const std::string reply =
      "List of discovered mdns services\n"
      "adb-R58M-Ab12\t_adb-tls-connect._tcp.\t192.168.1.5:37215\n"
      "adb-R58M-Ab12\t_adb-tls-pairing._tcp\t192.168.1.5:41023\r\n"
      "  pixel   _adb._tcp   10.0.0.7:5555  \n"
      "\n"
      "two-fields 192.168.1.6:5555\n"
      "a b _adb._tcp 192.168.1.6:5555\n"
      "x _printer._tcp 192.168.1.6:631\n"
      "x _adb._tcp fe80::1:5555\n"
      "x _adb._tcp [fe80::1]:5555\n"
      "x _adb._tcp 192.168.1.6\n"
      "x _adb._tcp 192.168.1.6:\n"
      "x _adb._tcp 192.168.1.6:65536\n"
      "x _adb._tcp 192.168.1.6:-1\n"
      "x _adb._tcp 192.168.1:5555\n"
      "x _adb._tcp 192.168.1.256:5555\n"
      "x _adb._tcp 1.2.3.4.5:5555\n"
      "x _adb._tcp 1.2.3.:5555\n"
      "x _adb._tcp host.local:5555\n"
      "x _ADB._TCP 192.168.1.6:5555\n"
      "zero _adb._tcp.. 192.168.001.020:0\n"
      "last _adb-tls-connect._tcp 172.16.0.1:65535";
  EXPECT_EQ(parse_mdns_services(reply),
            (std::vector<MdnsService>{
                service("adb-R58M-Ab12", Kind::Connect, "192.168.1.5", 37215),
                service("adb-R58M-Ab12", Kind::Pairing, "192.168.1.5", 41023),
                service("pixel", Kind::Adb, "10.0.0.7", 5555),
                service("zero", Kind::Adb, "192.168.001.020", 0),
                service("last", Kind::Connect, "172.16.0.1", 65535),
            }));
}

// No usable line gives an empty list, not a failure.
TEST(MdnsServices, HeaderOrNothingIsAnEmptyList) {
  EXPECT_TRUE(parse_mdns_services("").empty());
  EXPECT_TRUE(parse_mdns_services("List of discovered mdns services\n").empty());
  EXPECT_TRUE(parse_mdns_services("\n\r\n  \n").empty());
}

// The env points the adb client at the fake server's port. The short timeouts keep the failing
// cases quick.
AdbServerAccess access_to(std::uint16_t port) {
  AdbServerAccess access;
  access.env = testing::adb_server_env(port);
  access.timeouts = {.connect = 2000ms, .receive = 100ms, .response = 400ms};
  return access;
}

TEST(MdnsServices, AsksTheServerOnceAndGivesItsServicesOrItsError) {
  FakeAdbServer server;
  // The three replies are queued and served one per request, in order.
  server.on("host:mdns:services", {FakeAdbStep::send(FakeAdbServer::okay("d _adb._tcp 192.168.1.9:5555\n"))});
  server.on("host:mdns:services", {FakeAdbStep::send(FakeAdbServer::fail("unknown host service"))});
  // The length field announces 16 bytes, but only four follow before the reply ends.
  server.on("host:mdns:services", {FakeAdbStep::send("OKAY0010List")});

  const auto first = query_mdns_services(access_to(server.port()));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, std::vector<MdnsService>{service("d", Kind::Adb, "192.168.1.9", 5555)});

  const auto refused = query_mdns_services(access_to(server.port()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "adb 服务端拒绝了请求：unknown host service");

  const auto truncated = query_mdns_services(access_to(server.port()));
  ASSERT_FALSE(truncated.has_value());
  EXPECT_EQ(truncated.error(), "连接在帧中途结束（已读 8 字节）");
  // Each query sends the request exactly once, with no retry after a refusal or a cut-off reply.
  EXPECT_EQ(server.requests(), std::vector<std::string>(3, "host:mdns:services"));
}

}  // namespace
}  // namespace vantrel::device
