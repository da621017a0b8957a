/*
 * Tests the pure pieces of the adb host protocol: building request frames, taking reply frames off
 * a receive buffer, classifying socket errors, wording errors, and parsing device lists and server
 * versions. A frame is a four-digit hex length followed by that many payload bytes.
 * parse_frame_length consumes whole frames from the front of a buffer that the caller keeps
 * filling. truncated_frame_error reports whatever a closed connection left behind.
 */
#include "device/adb_protocol.hpp"

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

// Expected error text for every reply header that is refused.
const std::string kBadLength = "adb 服务端返回了无法解析的帧长度";

// Lengths are written as four lowercase hex digits, so 0xffff is the longest request; one byte
// more yields no frame at all.
TEST(RequestFrame, PrefixesLowercaseHexLength) {
  EXPECT_EQ(adb_request_frame("host:version"), "000chost:version");
  EXPECT_EQ(adb_request_frame("host:track-devices"), "0012host:track-devices");
  EXPECT_EQ(adb_request_frame(""), "0000");
  EXPECT_EQ(adb_request_frame(std::string(0xab, 'x'))->substr(0, 4), "00ab");
  EXPECT_EQ(adb_request_frame(std::string(0xffff, 'x'))->substr(0, 4), "ffff");
  EXPECT_FALSE(adb_request_frame(std::string(0x10000, 'x')));
}

// One reply buffer and what a single parse call must make of it.
struct FrameCase {
  std::string name;
  std::string buffer;
  enum Outcome { Payload, NeedMore, Error } outcome;
  std::string payload;
  std::string left;  // the buffer afterwards
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class ReplyFrame : public ::testing::TestWithParam<FrameCase> {};

// The result has three layers: an error, an empty optional meaning more bytes are needed, or the
// payload. Every case also checks the buffer afterwards: a taken frame is removed, an incomplete
// one stays untouched, and a refused header leaves the buffer empty.
TEST_P(ReplyFrame, TakesOneFrameFromTheFront) {
  const FrameCase& c = GetParam();
  std::string buffer = c.buffer;
  const auto result = parse_frame_length(buffer);
  switch (c.outcome) {
    case FrameCase::Payload:
      ASSERT_TRUE(result.has_value());
      ASSERT_TRUE(result->has_value());
      EXPECT_EQ(**result, c.payload);
      break;
    case FrameCase::NeedMore:
      ASSERT_TRUE(result.has_value());
      EXPECT_FALSE(result->has_value());
      break;
    case FrameCase::Error:
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), kBadLength);
      break;
  }
  EXPECT_EQ(buffer, c.left);
}

// The largest accepted reply payload is 0x8000 (32768) bytes.
const std::string kLongest = "8000" + std::string(0x8000, 'a');

// Replies accept uppercase hex even though requests are written lowercase. "ffff" is refused with
// only the header buffered, so the limit is checked before the payload is waited for. A leading
// sign or blank is refused outright. Each invalid UTF-8 byte in a payload becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyFrame,
    ::testing::Values(
        FrameCase{"Empty", "", FrameCase::NeedMore, "", ""},
        FrameCase{"PartialLength", "000", FrameCase::NeedMore, "", "000"},
        FrameCase{"EmptyPayload", "0000", FrameCase::Payload, "", ""},
        FrameCase{"Whole", "0005hello", FrameCase::Payload, "hello", ""},
        FrameCase{"PartialPayloadKept", "0005hel", FrameCase::NeedMore, "", "0005hel"},
        FrameCase{"RestStaysBuffered", "0003abc0002", FrameCase::Payload, "abc", "0002"},
        FrameCase{"UppercaseHex", "000Aabcdefghij", FrameCase::Payload, "abcdefghij", ""},
        FrameCase{"LongestAccepted", kLongest, FrameCase::Payload, std::string(0x8000, 'a'), ""},
        FrameCase{"OneAboveLongestRefused", "8001abc", FrameCase::Error, "", ""},
        FrameCase{"HugeRefusedBeforeReading", "ffff", FrameCase::Error, "", ""},
        FrameCase{"NotHex", "zzzzabc", FrameCase::Error, "", ""},
        FrameCase{"SignNotAccepted", "+fff", FrameCase::Error, "", ""},
        FrameCase{"BlankNotAccepted", " 123", FrameCase::Error, "", ""},
        FrameCase{"InvalidUtf8Replaced", "0002\xff\xfe", FrameCase::Payload, "\xEF\xBF\xBD\xEF\xBF\xBD", ""}),
    [](const auto& info) { return info.param.name; });

// The trailing "0001" header stays buffered because its one payload byte has not arrived.
TEST(ReplyFrame, ConsecutiveFramesComeOutInOrder) {
  std::string buffer = "0002R10002R20001";
  EXPECT_EQ(parse_frame_length(buffer)->value(), "R1");
  EXPECT_EQ(parse_frame_length(buffer)->value(), "R2");
  EXPECT_FALSE(parse_frame_length(buffer)->has_value());
  EXPECT_EQ(buffer, "0001");
}

// The count is of every byte still buffered, header included: 4 + 5 = 9. An empty buffer means the
// connection ended on a frame boundary, which is no error.
TEST(TruncatedFrame, CountsBufferedBytesAndEmptiesBuffer) {
  std::string buffer = "0010hello";
  EXPECT_EQ(truncated_frame_error(buffer), "连接在帧中途结束（已读 9 字节）");
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(truncated_frame_error(buffer), std::nullopt);
}

// EAGAIN, EWOULDBLOCK and EINTR mean "try the read again". A reset or ETIMEDOUT is a real failure,
// and a code from another category such as io_errc::stream never matches.
TEST(TimeoutError, OnlyTimeOutsWouldBlockAndInterruptsRepeat) {
  EXPECT_TRUE(is_timeout_error({EAGAIN, std::system_category()}));
  EXPECT_TRUE(is_timeout_error({EWOULDBLOCK, std::system_category()}));
  EXPECT_TRUE(is_timeout_error({EINTR, std::system_category()}));
  EXPECT_TRUE(is_timeout_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
  EXPECT_FALSE(is_timeout_error({ECONNRESET, std::system_category()}));
  EXPECT_FALSE(is_timeout_error({ETIMEDOUT, std::system_category()}));
  EXPECT_FALSE(is_timeout_error(std::make_error_code(std::io_errc::stream)));
}

// The unknown status is quoted, a newline is escaped as \n, and an invalid byte becomes U+FFFD.
TEST(StatusAnswer, UnrecognisedBytesShownQuotedAndEscaped) {
  EXPECT_EQ(unrecognised_status_error("WHAT"), "adb 服务端返回了无法识别的应答：\"WHAT\"");
  EXPECT_EQ(unrecognised_status_error(std::string("OK\n\xff", 4)),
            "adb 服务端返回了无法识别的应答：\"OK\\n\xEF\xBF\xBD\"");
}

// A network serial is host:port (IPv6 in brackets) or an mDNS service name ending in
// "._adb-tls-connect._tcp" or "._adb._tcp". "adb._tcp.R58M" fails, so the suffix must end the
// serial, and "emulator-5554" is not taken as a port.
TEST(NetworkSerial, AddressesAndServiceNamesOnly) {
  EXPECT_TRUE(is_network_serial("192.168.1.5:5555"));
  EXPECT_TRUE(is_network_serial("[fe80::1]:5555"));
  EXPECT_TRUE(is_network_serial("adb-XYZ._adb-tls-connect._tcp"));
  EXPECT_TRUE(is_network_serial("adb-XYZ._adb._tcp"));
  EXPECT_FALSE(is_network_serial("R58M"));
  EXPECT_FALSE(is_network_serial("emulator-5554"));
  EXPECT_FALSE(is_network_serial("adb._tcp.R58M"));
}

// The header line is skipped. State "device" puts a serial in online, while offline, unauthorized,
// recovery, sideload, bootloader, rescue and "no permissions" put it in notReady. Network serials
// never enter notReady, and "authorizing", uppercase "DEVICE" and a line without a tab land in
// neither set. Blanks and a trailing \r around serial and state are trimmed, and a last line
// without a newline still counts.
TEST(DeviceList, SortsSerialsByReadiness) {
  const std::string text =
      "List of devices attached\n"
      "R58M\tdevice\n"
      "192.168.1.5:5555\tdevice product:x model:y\n"
      "U1\toffline\n"
      "U2\tunauthorized\n"
      "U3\trecovery\n"
      "U4\tsideload\n"
      "U5\tbootloader\n"
      "U6\trescue\n"
      "U7\tno permissions (user in plugdev group; see [http://developer.android.com/tools/device.html])\n"
      "192.168.1.6:5555\toffline\n"
      "adb-XYZ._adb-tls-connect._tcp\toffline\n"
      "svc._adb._tcp\tunauthorized\n"
      "X1\tauthorizing\n"
      "X2\tDEVICE\n"
      "lonely\n"
      "\n"
      "   \n"
      "W1 \t  device\r\n"
      "W2\tdevice";
  const TransportLists lists = parse_device_list(text);
  EXPECT_EQ(lists.online, (std::set<std::string>{"R58M", "192.168.1.5:5555", "W1", "W2"}));
  EXPECT_EQ(lists.notReady, (std::set<std::string>{"U1", "U2", "U3", "U4", "U5", "U6", "U7"}));
}

// Blank lines alone produce lists equal to default-constructed ones.
TEST(DeviceList, EmptyTextHasNoDevices) {
  EXPECT_EQ(parse_device_list(""), TransportLists{});
  EXPECT_EQ(parse_device_list("\n\n"), TransportLists{});
}

// The version is bare hex with surrounding whitespace trimmed, and anything below 0x1f is too old.
// An old version is shown as four lowercase digits, so "0" appears as "0000". Unparsable text,
// including a "0x" prefix or a value wider than 32 bits, is quoted and escaped.
TEST(ServerVersion, AcceptsCurrentAndRefusesOldOrUnreadable) {
  EXPECT_EQ(parse_server_version("0029"), 0x29u);
  EXPECT_EQ(parse_server_version(" 001f\n"), 0x1fu);
  EXPECT_EQ(parse_server_version("001E").error(), "adb 服务端协议版本过旧（001e）");
  EXPECT_EQ(parse_server_version("0").error(), "adb 服务端协议版本过旧（0000）");
  EXPECT_EQ(parse_server_version("zz\n").error(), "adb 服务端返回的协议版本无法解析：\"zz\\n\"");
  EXPECT_EQ(parse_server_version("").error(), "adb 服务端返回的协议版本无法解析：\"\"");
  EXPECT_EQ(parse_server_version("0x29").error(), "adb 服务端返回的协议版本无法解析：\"0x29\"");
  EXPECT_EQ(parse_server_version("1ffffffff").error(), "adb 服务端返回的协议版本无法解析：\"1ffffffff\"");
}

}  // namespace
}  // namespace vantrel::device
