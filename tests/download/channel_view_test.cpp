#include "download/channel_view.hpp"

#include <gtest/gtest.h>

namespace vantrel::download {
namespace {

using nlohmann::ordered_json;

TEST(ChannelViewTest, JoinsAPrefixAndAUrlWithExactlyOneSlash) {
  const struct {
    const char* prefix;
    const char* url;
    const char* joined;
  } cases[] = {
      {"https://m.example", "https://github.com/a", "https://m.example/https://github.com/a"},
      {"https://m.example///", "///https://github.com/a", "https://m.example/https://github.com/a"},
      {"http://m.example/gh", "/x", "http://m.example/gh/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxied_url(ChannelView::proxy(c.prefix), c.url), c.joined);
  EXPECT_EQ(proxied_url(ChannelView::official(), "/unchanged/"), "/unchanged/");
}

TEST(ChannelViewTest, EqualityIsByteForByteOnThePrefix) {
  EXPECT_EQ(ChannelView::official(), ChannelView::official());
  EXPECT_EQ(ChannelView::proxy("https://m"), ChannelView::proxy("https://m"));
  EXPECT_NE(ChannelView::proxy("https://m"), ChannelView::proxy("https://M"));
  EXPECT_NE(ChannelView::proxy("https://m"), ChannelView::official());
}

TEST(ChannelViewTest, HidesAMirrorLoginWhereverItIsShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://u:pw@m.example", "https://***@m.example"},
      {"https://u:p@ss@m.example/gh", "https://***@m.example/gh"},
      {"http://token@m.example:8080/x", "http://***@m.example:8080/x"},
      {"https://m.example/path@not-a-login", "https://m.example/path@not-a-login"},
      {"https://m.example", "https://m.example"},
  };
  for (const auto& [stored, shown] : cases) {
    const auto channel = ChannelView::proxy(stored);
    EXPECT_EQ(redact_user_info(stored), shown);
    EXPECT_EQ(channel_label(channel), std::string("代理 ") + shown);
    EXPECT_EQ(ordered_json(channel).dump(), ordered_json({{"kind", "proxy"}, {"url", shown}}).dump());
  }
  // The request itself still carries the login.
  EXPECT_EQ(proxied_url(ChannelView::proxy("https://u:pw@m"), "https://h/a"), "https://u:pw@m/https://h/a");
}

TEST(ChannelViewTest, WritesItsJsonForms) {
  EXPECT_EQ(ordered_json(ChannelView::official()).dump(), R"({"kind":"official"})");
  EXPECT_EQ(channel_view_json(std::nullopt).dump(), "null");
  EXPECT_EQ(channel_label(ChannelView::official()), "GitHub 直连");
}

}  // namespace
}  // namespace vantrel::download
