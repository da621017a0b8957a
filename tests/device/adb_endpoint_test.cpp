#include "device/adb_endpoint.hpp"

#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

// The name labels the gtest instance through the generator at the end of the suite, so it must
// hold only letters, digits and underscores.
struct AddressCase {
  std::string name;
  platform::Environment::Variables env;
  std::string address;
};

// Lets gtest print only the case name in failure output instead of the struct's raw bytes.
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }

class AdbServerAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AdbServerAddress, FollowsTheEnvironment) {
  EXPECT_EQ(adb_server_address_from(platform::Environment(GetParam().env)), GetParam().address);
}

// Worked cases: "tcp:host:99999" has a port above 65535, so the socket variable is dropped and the
// address variable is used with port 5037. A port of "abc" discards the host as well, giving the
// full default. A valid "+6000" is kept exactly as written, and values that are not UTF-8 count as
// unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdbServerAddress,
    ::testing::Values(
        AddressCase{"Default", {}, "127.0.0.1:5037"},
        AddressCase{"ServerSocketTakenUnchanged", {{"ADB_SERVER_SOCKET", "tcp:localhost:6000"}}, "localhost:6000"},
        AddressCase{"ServerSocketBracketedIpv6", {{"ADB_SERVER_SOCKET", "tcp:[::1]:6000"}}, "[::1]:6000"},
        AddressCase{"ServerSocketBeatsOtherVariables",
                    {{"ADB_SERVER_SOCKET", "tcp:h:1"}, {"ANDROID_ADB_SERVER_PORT", "7000"}},
                    "h:1"},
        AddressCase{"ServerSocketEmptyHostFallsBack",
                    {{"ADB_SERVER_SOCKET", "tcp::6000"}, {"ANDROID_ADB_SERVER_PORT", "7000"}},
                    "127.0.0.1:7000"},
        AddressCase{"ServerSocketPortOutOfRangeFallsBack",
                    {{"ADB_SERVER_SOCKET", "tcp:host:99999"}, {"ANDROID_ADB_SERVER_ADDRESS", "10.0.0.2"}},
                    "10.0.0.2:5037"},
        AddressCase{"ServerSocketWithoutTcpFallsBack", {{"ADB_SERVER_SOCKET", "localhost:6000"}}, "127.0.0.1:5037"},
        AddressCase{"ServerSocketWithoutPortFallsBack", {{"ADB_SERVER_SOCKET", "tcp:localhost"}}, "127.0.0.1:5037"},
        AddressCase{"ServerSocketNotUtf8CountsAsUnset", {{"ADB_SERVER_SOCKET", "tcp:h\xff:6000"}}, "127.0.0.1:5037"},
        AddressCase{"Ipv6HostGetsBrackets", {{"ANDROID_ADB_SERVER_ADDRESS", "::1"}}, "[::1]:5037"},
        AddressCase{"BracketedHostKept",
                    {{"ANDROID_ADB_SERVER_ADDRESS", "[::1]"}, {"ANDROID_ADB_SERVER_PORT", "6000"}},
                    "[::1]:6000"},
        AddressCase{"BadPortIgnoresHostToo",
                    {{"ANDROID_ADB_SERVER_ADDRESS", "10.0.0.2"}, {"ANDROID_ADB_SERVER_PORT", "abc"}},
                    "127.0.0.1:5037"},
        AddressCase{"PortAboveRangeIgnoresHostToo",
                    {{"ANDROID_ADB_SERVER_ADDRESS", "10.0.0.2"}, {"ANDROID_ADB_SERVER_PORT", "65536"}},
                    "127.0.0.1:5037"},
        AddressCase{"EmptyVariablesCountAsUnset",
                    {{"ANDROID_ADB_SERVER_ADDRESS", ""}, {"ANDROID_ADB_SERVER_PORT", ""}},
                    "127.0.0.1:5037"},
        AddressCase{"PortTextKeptAsWritten", {{"ANDROID_ADB_SERVER_PORT", "+6000"}}, "127.0.0.1:+6000"},
        AddressCase{"HostNotUtf8CountsAsUnset",
                    {{"ANDROID_ADB_SERVER_ADDRESS", "h\xc3"}, {"ANDROID_ADB_SERVER_PORT", "6000"}},
                    "127.0.0.1:6000"}),
    [](const auto& info) { return info.param.name; });

// Accepted: at most one leading plus, then decimal digits only, with any number of leading zeros,
// and a value of at most 65535. The zero-padded 65535 passes while twenty nines fail, so the value
// is checked rather than the length, and a huge value must not wrap into range.
TEST(PortText, AcceptsUnsignedSixteenBitDecimalOnly) {
  const std::map<std::string, bool> cases = {
      {"0", true},     {"65535", true}, {"65536", false}, {"+1", true},     {"+", false},
      {"", false},     {"-1", false},   {"0005", true},   {"12a", false},   {" 1", false},
      {"1 ", false},   {"++1", false},  {"0000000000000000000065535", true}, {"99999999999999999999", false},
  };
  // The quoted text names the failing key, since the loop over the map gives no other hint of
  // which case failed.
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_port_text(text), valid) << '"' << text << '"';
}

}  // namespace
}  // namespace vantrel::device
