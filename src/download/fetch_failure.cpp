/*
 * Builds the user-facing texts for network failures and decides whether a failed request marks its
 * channel.
 */
#include "download/fetch_failure.hpp"

#include <fmt/format.h>

namespace vantrel::download {

std::string network_error_text(const RequestError& error) {
  switch (error.kind) {
    case RequestError::Kind::Timeout:
      return "请求超时";
    case RequestError::Kind::Connect:
      return "无法建立连接";
    case RequestError::Kind::Body:
      return "响应内容读取失败";
    case RequestError::Kind::Other:
      // Other breaks out of the switch, so it ends with the description, as does any value outside
      // the enum.
      break;
  }
  return fmt::format("网络错误：{}", error.description);
}

FetchFailure describe_request_error(const RequestError& error, bool can_mark_channel) {
  // A Timeout or Connect marks the channel only when can_mark_channel is true; Body and Other
  // never do.
  const bool marks = can_mark_channel &&
                     (error.kind == RequestError::Kind::Timeout || error.kind == RequestError::Kind::Connect);
  return FetchFailure{network_error_text(error), marks};
}

std::string http_status_text(long status) {
  std::string_view hint;
  if (status == 403 || status == 429) {
    hint = "（可能被限流）";
  } else if (status == 404) {
    hint = "（资产不存在）";
  }
  return fmt::format("HTTP {}{}", status, hint);
}

std::string client_build_failed_text(std::string_view description) {
  return fmt::format("初始化网络客户端失败：{}", description);
}

std::string body_too_large_text(std::size_t cap) {
  // Gives whole MiB rounded down: kSmallBodyCap gives 4.
  return fmt::format("响应内容超过 {} MiB 上限，已停止读取", cap / (1024 * 1024));
}

std::string too_many_redirects_text(int limit) {
  // Built as an Other error so that it shares the "网络错误：" prefix.
  return network_error_text({RequestError::Kind::Other, fmt::format("重定向超过 {} 次", limit)});
}

std::string insecure_redirect_text() {
  return network_error_text({RequestError::Kind::Other, "拒绝从 https 重定向到 http"});
}

}  // namespace vantrel::download
