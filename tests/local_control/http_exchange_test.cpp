/*
 * Tests three helpers the local HTTP server uses on raw requests. One finds where a request head
 * ends, one removes Range headers from a head, and one spots a body length given in ways that may
 * disagree.
 */
#include "local_control/http_exchange.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::local_control {
namespace {

// The length runs through the blank CRLF line. For example, the 16 bytes of `GET / HTTP/1.1\r\n`
// plus 2 give 18, and pipelined input stops after the first request's 19 bytes. A head not yet
// complete gives `nullopt`.
TEST(RequestHeadLength, EndsAtTheFirstEmptyLineAfterTheRequestLine) {
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> length;
  } cases[] = {
      {"bare request", "GET / HTTP/1.1\r\n\r\n", 18},
      {"headers and a body", "POST /p HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 39},
      {"pipelined", "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", 19},
      // The server skips a line that ends in a bare line feed, so it does not end the head either.
      {"bare line feed line", "GET / HTTP/1.1\r\nX: y\n\r\n", 23},
      {"half a header", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad", std::nullopt},
      {"empty line still coming", "GET / HTTP/1.1\r\nHost: h\r\n\r", std::nullopt},
      {"no line yet", "GET / HTTP/1.1", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(request_head_length(c.bytes), c.length) << c.name;
}

// A line goes only if its name is exactly Range, in any letter case, and is followed straight by a
// colon. X-Range stays.
TEST(RangeHeaders, AreTakenOutOfTheHeadWhateverTheirLetterCase) {
  EXPECT_EQ(without_range_headers("GET /v1/state HTTP/1.1\r\nHost: h\r\nRange: bytes=0-4\r\nrAnGe: bytes=1-\r\n"
                                  "X-Range: kept\r\n\r\n"),
            "GET /v1/state HTTP/1.1\r\nHost: h\r\nX-Range: kept\r\n\r\n");
  // Only what the server itself would take for a Range header goes: not the request line, not a name
  // with a blank before its colon.
  EXPECT_EQ(without_range_headers("Range: bytes=0-1 HTTP/1.1\r\nRange : x\r\n\r\n"), "Range: bytes=0-1 HTTP/1.1\r\nRange : x\r\n\r\n");
}

// A conflict arises when both Content-Length and Transfer-Encoding appear, in any letter case. It
// also arises when Content-Length values differ as text, so 5 and 05 conflict while an identical
// repeat does not.
TEST(ConflictingBodyLength, OnlyTwoWaysOfSayingItThatMayDisagree) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* name;
    Headers headers;
    bool conflicting;
  } cases[] = {
      {"length alone", {{"Content-Length", "5"}}, false},
      {"coding alone", {{"Transfer-Encoding", "chunked"}}, false},
      {"the same length twice", {{"Content-Length", "5"}, {"content-length", "5"}}, false},
      {"neither", {{"Host", "h"}}, false},
      {"length and coding", {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, true},
      {"coding and length, other letter case", {{"transfer-encoding", "identity"}, {"CONTENT-LENGTH", "0"}}, true},
      {"two lengths", {{"Content-Length", "0"}, {"Content-Length", "5"}}, true},
      {"one length written two ways", {{"Content-Length", "5"}, {"Content-Length", "05"}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_conflicting_body_length(HttpRequestHead{"POST", "/", c.headers, false}), c.conflicting) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::local_control
