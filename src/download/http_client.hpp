#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "download/fetch_failure.hpp"
#include "download/install_job.hpp"

namespace vantrel::download {

struct HttpLimits {
  // Name lookup, TCP connect and TLS handshake together.
  std::chrono::milliseconds connect{5'000};
  // The response must start within this time of the request, and the body may not pause longer.
  std::chrono::milliseconds read{10'000};
  // The whole request, redirects and body included.
  std::chrono::milliseconds total{900'000};
  int max_redirects = 10;
};

struct HttpClientSettings {
  HttpLimits limits;
  // The trusted certificate authorities; the system store when unset. Tests trust their own CA here;
  // production never fills it from outside input.
  std::optional<std::filesystem::path> ca_file{};
};

// Why a transfer stopped before it delivered: the run asked to move on or to stop.
enum class Interruption { SwitchChannel, Cancel };
using FetchError = std::variant<FetchFailure, Interruption>;

// What a running transfer listens to besides the network.
struct FetchControl {
  // Requests are taken from the job while the transfer runs; a wake-up interrupts a stall at once.
  InstallJob* job = nullptr;
  // When false, a switch request is taken without effect (the checksum fetch).
  bool switch_interrupts = true;
  // Program stop: ends the transfer as a cancellation.
  std::stop_token stop{};
};

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length{};  // as announced
};

// Receives the body of a successful (2xx) response. An error text ends the transfer as a failure that
// never marks the channel.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual std::expected<void, std::string> begin(const ResponseHead& head) = 0;
  virtual std::expected<void, std::string> write(std::span<const char> piece) = 0;
};

// One client per fetch operation; owns its curl handles. Sends "User-Agent: Vantrel" and "Accept: */*"
// and nothing else, honours the usual proxy environment variables, verifies TLS, follows at most
// `max_redirects` redirects and never one from https to http. Not for use by two threads at once.
class HttpClient {
 public:
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // The client, or "初始化网络客户端失败：{}".
  static std::expected<HttpClient, std::string> build(HttpClientSettings settings = {});

  // GETs the URL and streams a 2xx body into the sink. A status outside 200..299 is a failure with its
  // status text; the body is then not read.
  std::expected<void, FetchError> fetch(std::string_view url, BodySink& sink, const FetchControl& control = {});

  // The whole body in memory, refused past `cap` bytes.
  std::expected<std::string, FetchError> get_bytes(std::string_view url, const FetchControl& control = {},
                                                   std::size_t cap = kSmallBodyCap);

 private:
  struct Handles;
  explicit HttpClient(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

std::expected<HttpClient, std::string> build_http_client(HttpClientSettings settings = {});

}  // namespace vantrel::download
