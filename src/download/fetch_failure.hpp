#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::download {

// The failure of one request through one channel.
struct FetchFailure {
  // For the user and the log.
  std::string message{};
  // Set only when the request itself failed (before any response) with a time-out or a failure to
  // connect; the channel is then left out for the rest of the run.
  bool channel_failed = false;

  bool operator==(const FetchFailure&) const = default;
};

// What went wrong on the wire, as the client classifies it.
struct RequestError {
  enum class Kind {
    Timeout,     // connect, read or total time-out
    Connect,     // name lookup, TCP connect or TLS handshake failed
    Body,        // the response body could not be read
    Other,
  };
  Kind kind = Kind::Other;
  // The client's own description, used for Other.
  std::string description{};
};

// "请求超时", "无法建立连接", "响应内容读取失败" or "网络错误：" and the description.
std::string network_error_text(const RequestError& error);
// A failure of the request can mark the channel; a failure while reading a body never does.
FetchFailure describe_request_error(const RequestError& error, bool can_mark_channel);

// "HTTP {status}" with "（可能被限流）" for 403 and 429, "（资产不存在）" for 404.
std::string http_status_text(long status);

// "初始化网络客户端失败：" and the client library's description.
std::string client_build_failed_text(std::string_view description);

// Feeds and checksum lists are small; a larger body is refused rather than held in memory.
inline constexpr std::size_t kSmallBodyCap = 4 * 1024 * 1024;
std::string body_too_large_text(std::size_t cap);

// The generic network texts of the client's own refusals.
std::string too_many_redirects_text(int limit);
std::string insecure_redirect_text();

}  // namespace vantrel::download
