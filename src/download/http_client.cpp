/*
 * Fetches one URL over HTTP or HTTPS with curl by driving a single easy handle through a multi
 * handle, so the loop can notice cancellations, channel switches and read stalls between bursts of
 * network work. fetch follows redirects itself, one exchange per hop, and every hop shares one
 * total deadline. exchange points curl's header and body callbacks at a per-request Exchange
 * record. on_header passes a 2xx response to the sink and stops the transfer on any other final
 * status. A stop recorded in the Exchange outranks curl's own result when the outcome becomes a
 * FetchError, and get_bytes reuses fetch with a size-capped in-memory sink.
 */
#include "download/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/deadline.hpp"

namespace vantrel::download {
namespace {

using Clock = std::chrono::steady_clock;

// Large pieces keep the per-piece work small on fast links.
constexpr long kReceiveBufferSize = 512 * 1024;
// The longest the transfer loop sleeps before it looks at its clocks again; wake-ups cut it short.
constexpr std::chrono::milliseconds kLongestPoll{1'000};

// These deleters let unique_ptr release each kind of curl handle with its matching cleanup call.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// curl_global_init runs once per process, even when clients are built from several threads. Every
// later call returns the result of that first attempt, so a failed init is never retried.
CURLcode init_curl_once() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

// These are the redirect codes this client follows itself. A 300 or a 304 ends in on_header as a
// failed status.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string lower_scheme(std::string_view url) {
  const auto end = url.find("://");
  std::string scheme(url.substr(0, end == std::string_view::npos ? 0 : end));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

// Matches a line whose name equals `name` without regard to case and is followed directly by a
// colon. "Location: /x" matches "location", but "Location-X: y" and a bare "Location" do not.
bool header_named(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  return std::ranges::equal(line.substr(0, name.size()), name, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Strips leading spaces and tabs and trailing spaces, tabs, CR and LF. A header line thus loses
// its line break, and the blank line that ends a block becomes empty.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// How one request without following redirects ended: its body delivered to the sink, a redirect to
// follow, or a failure or interruption that ends the fetch.
struct Delivered {};
struct Redirect {
  std::string location;  // as the response gave it, maybe relative to the request
};
using ExchangeEnd = std::variant<Delivered, Redirect, FetchError>;

// The state of one request and its response while curl runs it.
struct Exchange {
  // This is the handle running the request; on_header asks it for the announced length.
  CURL* easy = nullptr;
  BodySink* sink = nullptr;

  long status = 0;
  // It is cleared at each status line, so only the Location of the final header block counts.
  std::optional<std::string> location;
  // The final response's headers are in and its body is being delivered.
  bool body_started = false;
  // Every header and body callback bumps this time, and exchange measures the read timeout from
  // it.
  Clock::time_point last_activity = Clock::now();

  // Records why a callback or the loop stopped the transfer. None leaves the outcome to curl's own
  // result.
  enum class Stop { None, Redirect, Status, Sink, ReadTimeout, Interrupted };
  Stop stop = Stop::None;
  std::string sink_error;
  // Read only when stop is Interrupted.
  Interruption interruption = Interruption::Cancel;
};

// curl calls this once per header line, including status lines and the blank line that ends each
// block. Returning fewer bytes than given aborts the transfer, so a failed status, a redirect or a
// sink refusal stops curl before any body is read.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  exchange.last_activity = Clock::now();
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    exchange.status = 0;
    exchange.location.reset();
    // "HTTP/1.1 200 OK", "HTTP/2 404"; a malformed line leaves status 0, which reads as a failed status.
    if (const auto space = line.find(' '); space != std::string_view::npos && line.size() >= space + 4) {
      const auto code = line.substr(space + 1, 3);
      if (std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; })) {
        // For "HTTP/2 404" the first space is at index 6, the code is "404", and status becomes
        // 4*100 + 0*10 + 4 = 404.
        exchange.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
      }
    }
    return length;
  }
  const std::string_view content = trim_blanks(line);
  if (!content.empty()) {
    // substr(9) skips "location:" (eight letters and the colon) before the value is trimmed.
    if (header_named(content, "location")) exchange.location = std::string(trim_blanks(content.substr(9)));
    return length;
  }
  // The end of a header block.
  if (exchange.status >= 100 && exchange.status < 200) return length;
  // A 1xx block, such as 100 Continue, returns above and another status line follows. A 2xx block
  // hands the sink the status and the announced length; curl's -1 means no length was announced.
  if (exchange.status >= 200 && exchange.status < 300) {
    curl_off_t announced = -1;
    curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    ResponseHead head{exchange.status, announced >= 0 ? std::optional<std::uint64_t>(announced) : std::nullopt};
    // This is set before begin, so on_body accepts pieces only from here on. It also makes a later
    // failure count as a body failure.
    exchange.body_started = true;
    if (auto begun = exchange.sink->begin(head); !begun) {
      exchange.stop = Exchange::Stop::Sink;
      exchange.sink_error = std::move(begun.error());
      return 0;
    }
    return length;
  }
  // Any other final status stops here. A redirect status without a Location header counts as a
  // failed status, not as a redirect.
  exchange.stop = is_followed_redirect(exchange.status) && exchange.location ? Exchange::Stop::Redirect
                                                                              : Exchange::Stop::Status;
  return 0;
}

// Body pieces reach the sink only after a 2xx header block has started it. A piece that arrives
// otherwise aborts the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  exchange.last_activity = Clock::now();
  if (!exchange.body_started) return 0;
  if (auto written = exchange.sink->write({data, length}); !written) {
    exchange.stop = Exchange::Stop::Sink;
    exchange.sink_error = std::move(written.error());
    return 0;
  }
  return length;
}

// A curl timeout stays Timeout. Name lookup, connect and TLS failures become Connect, and
// everything else becomes Other.
RequestError::Kind classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return RequestError::Kind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return RequestError::Kind::Connect;
    default:
      return RequestError::Kind::Other;
  }
}

// Collects a small body in memory, refusing it past the cap.
class MemorySink final : public BodySink {
 public:
  // write checks each piece against cap_ - body_.size(), which cannot underflow because every
  // append keeps the size within the cap.
  explicit MemorySink(std::size_t cap) : cap_(cap) {}

  std::expected<void, std::string> begin(const ResponseHead& head) override {
    // Clearing first keeps a body from an earlier attempt out of this one. An announced length
    // above the cap is refused before any byte arrives.
    body_.clear();
    if (head.content_length && *head.content_length > cap_) return std::unexpected(body_too_large_text(cap_));
    return {};
  }
  std::expected<void, std::string> write(std::span<const char> piece) override {
    // With a cap of 100 and 90 bytes held, a piece of 11 bytes is refused and a piece of 10 is
    // taken.
    if (piece.size() > cap_ - body_.size()) return std::unexpected(body_too_large_text(cap_));
    body_.append(piece.data(), piece.size());
    return {};
  }
  std::string take() { return std::move(body_); }

 private:
  std::size_t cap_;
  std::string body_;
};

}  // namespace

// Holds everything one client owns: the settings, the reused easy and multi handles, the header
// list the easy handle points at, and curl's error buffer. curl fills the buffer on failure, and
// exchange clears it before each request.
struct HttpClient::Handles {
  HttpClientSettings settings;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  // Takes a pending request of the run; a switch counts only where it may end the transfer.
  std::optional<Interruption> interruption(const FetchControl& control) const {
    // A program stop wins over any job request. take_request consumes the job's request, so a
    // switch taken while switch_interrupts is false is dropped, not deferred.
    if (control.stop.stop_requested()) return Interruption::Cancel;
    if (control.job == nullptr) return std::nullopt;
    switch (control.job->take_request()) {
      case JobRequest::Cancel:
        return Interruption::Cancel;
      case JobRequest::SwitchChannel:
        if (control.switch_interrupts) return Interruption::SwitchChannel;
        return std::nullopt;
      case JobRequest::None:
        break;
    }
    return std::nullopt;
  }

  // One request and its response, without following a redirect.
  ExchangeEnd exchange(const std::string& url, Clock::time_point deadline, BodySink& sink, const FetchControl& control) {
    // Every hop reuses the same easy handle and changes only the URL, the timeout and the callback
    // data. The curl timeout is the time left to the shared deadline, so redirects spend from one
    // budget.
    CURL* handle = easy.get();
    const auto remaining = platform::time_left(deadline);
    // With no time left, the fetch ends as a timeout before any request is sent.
    if (remaining.count() <= 0) return FetchError(describe_request_error({RequestError::Kind::Timeout, {}}, true));

    // state lives in this stack frame and its address goes to curl as callback data. The handle
    // therefore leaves the multi handle before this function returns.
    Exchange state;
    state.easy = handle;
    state.sink = &sink;
    error_buffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);

    if (const auto added = curl_multi_add_handle(multi.get(), handle); added != CURLM_OK) {
      return FetchError(FetchFailure{network_error_text({RequestError::Kind::Other, curl_multi_strerror(added)}), false});
    }
    std::optional<CURLMcode> multi_failure;
    bool request_sent = false;
    // Each turn lets curl work, then checks for a stop in this order: a callback stop or the end
    // of the transfer, then a pending interruption, then the read timeout. It then sleeps in
    // curl_multi_poll until socket activity, a wake-up from fetch, or the computed wait.
    for (;;) {
      int running = 0;
      if (const auto performed = curl_multi_perform(multi.get(), &running); performed != CURLM_OK) {
        multi_failure = performed;
        break;
      }
      if (state.stop != Exchange::Stop::None || running == 0) break;
      if (const auto interrupted = interruption(control)) {
        state.stop = Exchange::Stop::Interrupted;
        state.interruption = *interrupted;
        break;
      }
      const auto now = Clock::now();
      // The read timer starts only once curl reports a pre-transfer time, that is, once connecting
      // and any TLS handshake are done. Until then the connect timeout governs.
      if (!request_sent) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer > 0) {
          request_sent = true;
          state.last_activity = std::max(state.last_activity, now);
        }
      }
      auto wait = kLongestPoll;
      if (request_sent) {
        // Example: with a read limit of 10 000 ms and 9 400 ms idle, wait is min(1 000, 601) = 601
        // ms. The next turn then finds idle at the limit and stops.
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - state.last_activity);
        if (idle >= settings.limits.read) {
          state.stop = Exchange::Stop::ReadTimeout;
          break;
        }
        wait = std::min(wait, settings.limits.read - idle + std::chrono::milliseconds(1));
      } else {
        // Until the request is sent, the loop polls every 50 ms so it notices the pre-transfer
        // point soon.
        wait = std::min(wait, std::chrono::milliseconds(50));
      }
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }

    std::optional<CURLcode> result;
    int queued = 0;
    // Drains every queued message, but only a DONE for this handle gives curl's result. No result
    // means curl had not finished when the loop broke.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle) result = message->data.result;
    }
    curl_multi_remove_handle(multi.get(), handle);

    // A stop recorded by the loop or a callback decides the outcome before curl's result, because
    // curl then reports the abort as an error of its own.
    switch (state.stop) {
      case Exchange::Stop::Interrupted:
        return FetchError(state.interruption);
      case Exchange::Stop::Sink:
        return FetchError(FetchFailure{std::move(state.sink_error), false});
      case Exchange::Stop::Status:
        return FetchError(FetchFailure{http_status_text(state.status), false});
      case Exchange::Stop::Redirect:
        return Redirect{std::move(*state.location)};
      case Exchange::Stop::ReadTimeout:
        return FetchError(describe_request_error({RequestError::Kind::Timeout, {}}, !state.body_started));
      case Exchange::Stop::None:
        break;
    }
    if (multi_failure) {
      return FetchError(
          FetchFailure{network_error_text({RequestError::Kind::Other, curl_multi_strerror(*multi_failure)}), false});
    }
    if (!result) return FetchError(FetchFailure{network_error_text({RequestError::Kind::Other, "传输未完成"}), false});
    if (*result == CURLE_OK) return Delivered{};

    auto kind = classify(*result);
    // Once the body has started, any failure other than a timeout is reported as a body error. The
    // text in curl's error buffer is preferred over the generic text for the code.
    if (state.body_started && kind != RequestError::Kind::Timeout) kind = RequestError::Kind::Body;
    std::string description = error_buffer[0] != '\0' ? std::string(error_buffer.data()) : curl_easy_strerror(*result);
    return FetchError(describe_request_error({kind, std::move(description)}, !state.body_started));
  }
};

HttpClient::HttpClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

// Fails with the build text if curl's global init, handle creation or the header list fails, or if
// any option is refused.
std::expected<HttpClient, std::string> HttpClient::build(HttpClientSettings settings) {
  if (const auto initialised = init_curl_once(); initialised != CURLE_OK) {
    return std::unexpected(client_build_failed_text(curl_easy_strerror(initialised)));
  }
  auto handles = std::make_unique<Handles>();
  handles->settings = std::move(settings);
  handles->easy.reset(curl_easy_init());
  handles->multi.reset(curl_multi_init());
  if (!handles->easy || !handles->multi) return std::unexpected(client_build_failed_text("无法创建 curl 句柄"));
  handles->headers.reset(curl_slist_append(nullptr, "Accept: */*"));
  if (!handles->headers) return std::unexpected(client_build_failed_text("内存不足"));

  CURL* easy = handles->easy.get();
  const auto& limits = handles->settings.limits;
  CURLcode failed = CURLE_OK;
  // Options are applied in order, and the first failure skips the rest, so the reported text is
  // that first failing option's result.
  const auto set = [&](CURLoption option, auto value) {
    if (failed == CURLE_OK) failed = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, handles->error_buffer.data());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, "Vantrel");
  set(CURLOPT_HTTPHEADER, handles->headers.get());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  // Without a CA file, curl uses its default trust store.
  if (handles->settings.ca_file) set(CURLOPT_CAINFO, handles->settings.ca_file->c_str());
  if (failed != CURLE_OK) return std::unexpected(client_build_failed_text(curl_easy_strerror(failed)));
  return HttpClient(std::move(handles));
}

std::expected<HttpClient, std::string> build_http_client(HttpClientSettings settings) {
  return HttpClient::build(std::move(settings));
}

// For the whole fetch, a job request or a program stop calls curl_multi_wakeup. This cuts
// curl_multi_poll short so exchange sees the interruption at once. Both registrations end when the
// listener and the stop_callback go out of scope.
std::expected<void, FetchError> HttpClient::fetch(std::string_view url, BodySink& sink, const FetchControl& control) {
  Handles& handles = *handles_;
  CURLM* multi = handles.multi.get();
  InstallJob::Listener listener;
  if (control.job != nullptr) listener = control.job->listen([multi] { curl_multi_wakeup(multi); });
  std::stop_callback on_stop(control.stop, [multi] { curl_multi_wakeup(multi); });

  // One deadline covers every hop and the body.
  const auto deadline = Clock::now() + handles.settings.limits.total;
  std::string current(url);
  // Each turn checks for an interruption and runs one exchange. On a redirect it resolves the next
  // URL.
  for (int redirects = 0;; ++redirects) {
    if (const auto interrupted = handles.interruption(control)) return std::unexpected(*interrupted);
    auto ended = handles.exchange(current, deadline, sink, control);
    if (std::holds_alternative<Delivered>(ended)) return {};
    if (auto* error = std::get_if<FetchError>(&ended)) return std::unexpected(std::move(*error));

    const std::string& location = std::get<Redirect>(ended).location;
    const int limit = handles.settings.limits.max_redirects;
    // With max_redirects at 10, the 11th redirect (redirects == 10) fails. A limit of 0 refuses
    // any redirect.
    if (redirects + 1 > limit) return std::unexpected(FetchFailure{too_many_redirects_text(limit), false});
    // The Location is resolved against the current URL by curl's URL parser, so a relative "/a" or
    // "../b" becomes absolute.
    std::unique_ptr<CURLU, UrlDeleter> resolver(curl_url());
    char* resolved = nullptr;
    if (!resolver || curl_url_set(resolver.get(), CURLUPART_URL, current.c_str(), 0) != CURLUE_OK ||
        curl_url_set(resolver.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK ||
        curl_url_get(resolver.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
      return std::unexpected(
          FetchFailure{network_error_text({RequestError::Kind::Other, "重定向地址无效"}), false});
    }
    std::string next(resolved);
    curl_free(resolved);
    // An https URL may redirect only to https, while an http URL may redirect to either scheme.
    if (lower_scheme(current) == "https" && lower_scheme(next) != "https") {
      return std::unexpected(FetchFailure{insecure_redirect_text(), false});
    }
    current = std::move(next);
  }
}

std::expected<std::string, FetchError> HttpClient::get_bytes(std::string_view url, const FetchControl& control,
                                                              std::size_t cap) {
  MemorySink sink(cap);
  if (auto fetched = fetch(url, sink, control); !fetched) return std::unexpected(std::move(fetched.error()));
  return sink.take();
}

}  // namespace vantrel::download
