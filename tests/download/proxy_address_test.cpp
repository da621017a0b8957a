/*
 * Tests validate_proxy_address, valid_proxies and proxy_list. Validation trims surrounding
 * whitespace, ASCII and Unicode alike, strips trailing slashes and then applies ordered checks
 * with their own texts: empty, scheme, host, blank inside. valid_proxies turns the valid entries
 * into channels after the direct one, while proxy_list returns the stored entries unchanged.
 */
#include "download/proxy_address.hpp"

#include <gtest/gtest.h>

namespace vantrel::download {
namespace {

TEST(ProxyAddressTest, ValidatesAndNormalisesInTheGivenOrder) {
  const struct {
    std::string address;
    std::expected<std::string, std::string> result;
  } cases[] = {
      {"  https://m.example///  ", "https://m.example"},
      {"\xE3\x80\x80http://m.example/gh/\t", "http://m.example/gh"},  // ideographic space around
      {"https:///m.example", "https:///m.example"},
      {"", std::unexpected("地址不能为空")},
      {" \xC2\xA0 ", std::unexpected("地址不能为空")},
      {"ftp://m.example", std::unexpected("地址必须以 http:// 或 https:// 开头")},
      {"HTTPS://m.example", std::unexpected("地址必须以 http:// 或 https:// 开头")},
      {"m.example", std::unexpected("地址必须以 http:// 或 https:// 开头")},
      {"https://", std::unexpected("地址缺少主机名")},
      {"https:////", std::unexpected("地址缺少主机名")},
      {"https://m.example/a b", std::unexpected("地址中不能包含空格")},
      {"https://m\xE2\x80\x83" "example", std::unexpected("地址中不能包含空格")},  // em space inside
      // The host check comes before the blank check.
      {"https:// / ", std::unexpected("地址中不能包含空格")},
      {"https:// ", std::unexpected("地址缺少主机名")},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_proxy_address(c.address), c.result) << c.address;
}

TEST(ProxyAddressTest, ChannelsAreTheDirectLinkThenEachValidMirror) {
  const auto channels = valid_proxies({"not a url", "https://a.example/", "https://a.example", "http://b.example"});
  EXPECT_EQ(channels, (std::vector<ChannelView>{ChannelView::official(), ChannelView::proxy("https://a.example"),
                                                ChannelView::proxy("https://a.example"),
                                                ChannelView::proxy("http://b.example")}));
  EXPECT_EQ(valid_proxies({}), std::vector<ChannelView>{ChannelView::official()});
}

TEST(ProxyAddressTest, TheProxyListKeepsEntriesAsStored) {
  config::AppConfig config;
  config.channels.proxies = {"not a url", "https://u:pw@m.example/"};
  state::Guarded<config::AppConfig> guarded(config);
  // Entries are returned as stored, invalid ones and login parts included, and serialise with
  // direct before proxies.
  const auto list = proxy_list(guarded, OfficialEndpoints{});
  EXPECT_EQ(nlohmann::ordered_json(list).dump(),
            R"({"direct":"https://github.com/Genymobile/scrcpy/releases/","proxies":["not a url","https://u:pw@m.example/"]})");
}

}  // namespace
}  // namespace vantrel::download
