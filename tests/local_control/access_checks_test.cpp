/*
 * Checks the request gatekeeping of the local control server with table-driven cases.
 * check_host_origin is probed with spellings of Host and Origin, and has_query_component with
 * paths that do or do not contain '?'. bearer_token_of is probed with Authorization values. Every
 * refused Host or Origin must come back as ApiErrorKind::Forbidden.
 */
#include "local_control/access_checks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::local_control {
namespace {

// The port the checks are told the server is bound to; Host and Origin must carry exactly this
// number.
constexpr std::uint16_t kPort = 47811;

struct HostCase {
  const char* name;
  // std::nullopt stands for a header that is absent, which is different from a header that is
  // present but wrong.
  std::optional<std::string> host;
  std::optional<std::string> origin;
  bool accepted;
};

TEST(HostOriginCheck, AcceptsOnlyTheTwoLoopbackNamesWithTheBoundPort) {
  const HostCase cases[] = {
      {"127.0.0.1 with the port", "127.0.0.1:47811", std::nullopt, true},
      {"localhost with the port", "localhost:47811", std::nullopt, true},
      {"localhost host, 127.0.0.1 origin", "localhost:47811", "http://127.0.0.1:47811", true},
      {"127.0.0.1 host, localhost origin", "127.0.0.1:47811", "http://localhost:47811", true},
      {"same origin", "127.0.0.1:47811", "http://127.0.0.1:47811", true},
      {"no Host", std::nullopt, std::nullopt, false},
      {"LOCALHOST", "LOCALHOST:47811", std::nullopt, false},
      {"no port", "localhost", std::nullopt, false},
      {"another port", "127.0.0.1:47812", std::nullopt, false},
      {"port with a leading zero", "127.0.0.1:047811", std::nullopt, false},
      {"another address", "192.168.1.2:47811", std::nullopt, false},
      {"another name", "evil.example:47811", std::nullopt, false},
      {"leading blank", " 127.0.0.1:47811", std::nullopt, false},
      {"trailing blank", "127.0.0.1:47811 ", std::nullopt, false},
      {"control byte", "127.0.0.1:47811\x01", std::nullopt, false},
      {"byte above ASCII", "127.0.0.1:47811\xc3\xa9", std::nullopt, false},
      {"rebinding: trailing dot", "127.0.0.1.:47811", std::nullopt, false},
      {"rebinding: localhost trailing dot", "localhost.:47811", std::nullopt, false},
      {"rebinding: short form", "127.1:47811", std::nullopt, false},
      {"rebinding: IPv6 loopback", "[::1]:47811", std::nullopt, false},
      {"rebinding: hexadecimal", "0x7f000001:47811", std::nullopt, false},
      {"rebinding: user info", "127.0.0.1:47811@evil", std::nullopt, false},
      {"rebinding: percent-encoded colon", "127.0.0.1%3A47811", std::nullopt, false},
      {"https origin", "127.0.0.1:47811", "https://127.0.0.1:47811", false},
      {"foreign origin", "127.0.0.1:47811", "http://evil.example", false},
      {"null origin", "127.0.0.1:47811", "null", false},
      {"origin with a path", "127.0.0.1:47811", "http://127.0.0.1:47811/", false},
      {"origin with another port", "127.0.0.1:47811", "http://127.0.0.1:1", false},
      {"origin with a control byte", "127.0.0.1:47811", "http://127.0.0.1:47811\n", false},
  };
  for (const HostCase& c : cases) {
    // The views point into the case's own strings, which outlive the call because the array lives
    // for the whole test.
    const auto host = c.host ? std::optional<std::string_view>(*c.host) : std::nullopt;
    const auto origin = c.origin ? std::optional<std::string_view>(*c.origin) : std::nullopt;
    const auto result = check_host_origin(kPort, host, origin);
    // The case name is streamed in so that a failing row identifies itself.
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    if (!result) {
      EXPECT_EQ(result.error(), ApiErrorKind::Forbidden) << c.name;
    }
  }
}

// Any literal '?' counts, even one before further path segments. A percent-encoded %3F is not
// treated as a query.
TEST(QueryRefusal, AnyQuestionMarkStartsAQuery) {
  EXPECT_TRUE(has_query_component("/v1/state?"));
  EXPECT_TRUE(has_query_component("/v1/state?a=1"));
  EXPECT_TRUE(has_query_component("/v1/devices/x?/connect"));
  EXPECT_FALSE(has_query_component("/v1/state"));
  EXPECT_FALSE(has_query_component("/v1/devices/a%3Fb/connect"));
}

struct TokenCase {
  const char* name;
  std::optional<std::string> authorization;
  std::optional<std::string> token;
};

TEST(BearerScheme, TakesTheTokenAfterTheFirstBlankOfABearerValue) {
  // The scheme word is matched without regard to case, and exactly one space must follow it.
  // Everything after that space is the token, kept as is. An empty remainder, a tab separator or a
  // control byte yields no token.
  const TokenCase cases[] = {
      {"plain", "Bearer abc", "abc"},
      {"lower-case scheme", "bearer abc", "abc"},
      {"mixed-case scheme", "BeArEr abc", "abc"},
      {"token kept untrimmed", "Bearer abc ", "abc "},
      {"two blanks: the token starts with one", "Bearer  abc", " abc"},
      {"missing", std::nullopt, std::nullopt},
      {"scheme alone", "Bearer", std::nullopt},
      {"scheme and a blank", "Bearer ", std::nullopt},
      {"another scheme", "Basic abc", std::nullopt},
      {"tab instead of blank", "Bearer\tabc", std::nullopt},
      {"control byte", "Bearer ab\x01", std::nullopt},
  };
  for (const TokenCase& c : cases) {
    const auto value = c.authorization ? std::optional<std::string_view>(*c.authorization) : std::nullopt;
    const auto token = bearer_token_of(value);
    // ASSERT rather than EXPECT, so a row with no token never reaches the dereference below.
    ASSERT_EQ(token.has_value(), c.token.has_value()) << c.name;
    if (token) {
      EXPECT_EQ(*token, *c.token) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantrel::local_control
