#pragma once

// A release server on the loopback interface for the download tests and benchmarks: feeds, archives
// and checksum lists over HTTP and HTTPS, with the faults real hosts and mirrors show.
//
// Start one per test:
//
//   LoopbackReleaseServer server;              // HTTP and HTTPS on 127.0.0.1, ephemeral ports
//   server.serve("/feed", R"({"tag_name":"v5.1"})");
//   server.route("/big", {.body = bytes, .stall_after = 1000, .stall = 30s});
//   fetch(server.https_base() + "/feed") with server.ca_file() as the trusted CA file
//
// Every route answers on both schemes. A mirror is just a path prefix: a channel "http://127.0.0.1:P/m"
// requests "/m/https://127.0.0.1:Q/feed", so `mirror_path("/m", url)` gives the path to route.
//
// Faults of a route (fields of `Route`; they combine):
//   status             any status, e.g. 403, 404, 429, 500; `location` makes a redirect (3xx)
//   stall_before_headers  wait this long before answering at all
//   stall_after / stall   after `stall_after` body bytes, pause this long (mid-body stall)
//   truncate_after     announce the whole length, send this many bytes, then drop the connection
//   announce_length    false sends the body chunked, without a length
//   pieces / piece_pause  send the body in these piece sizes, pausing between pieces
// Oversized bodies are simply large bodies. `redirect_chain` registers a chain of redirects, and
// `refused_base()` / `silent_base()` give addresses where nothing listens (connection refused) and where
// connections are accepted by the kernel but never answered (a TLS handshake there times out on connect;
// a plain request gets no answer).
//
// Every wait inside the server ends at once when `release_stalls()` is called or the server is
// destroyed, so no test waits out a stall. `requests()` records what arrived (scheme, path, headers).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_certificates.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace vantrel::testing {

struct Route {
  int status = 200;
  std::string body{};
  std::string content_type = "application/octet-stream";
  std::optional<std::string> location{};
  bool announce_length = true;
  std::vector<std::size_t> pieces{};
  std::chrono::milliseconds piece_pause{0};
  std::chrono::milliseconds stall_before_headers{0};
  std::optional<std::size_t> stall_after{};
  std::chrono::milliseconds stall{0};
  std::optional<std::size_t> truncate_after{};
};

struct RecordedRequest {
  std::string scheme{};  // "http" or "https"
  std::string path{};
  std::map<std::string, std::string> headers{};  // names in lower case
};

class LoopbackReleaseServer {
 public:
  LoopbackReleaseServer();
  ~LoopbackReleaseServer();
  LoopbackReleaseServer(const LoopbackReleaseServer&) = delete;
  LoopbackReleaseServer& operator=(const LoopbackReleaseServer&) = delete;

  std::string http_base() const;   // "http://127.0.0.1:P"
  std::string https_base() const;  // "https://127.0.0.1:Q"
  // The CA that signed the HTTPS certificate (PEM); clients trust it instead of the system store.
  const std::filesystem::path& ca_file() const { return certificates_.ca_certificate; }
  // "http://127.0.0.1:R": a bound port that does not listen.
  std::string refused_base() const;
  // "{scheme}://127.0.0.1:S": a listening port whose connections are never accepted or answered.
  std::string silent_base(std::string_view scheme) const;

  void route(std::string path, Route response);
  // A 200 answer with these bytes.
  void serve(std::string path, std::string body, std::string content_type = "application/octet-stream");
  void status(std::string path, int status);
  void redirect(std::string path, std::string location, int status = 302);
  // `path` redirects through `hops` - 1 intermediate paths to `final_location`: `hops` redirects in all.
  void redirect_chain(const std::string& path, int hops, const std::string& final_location);

  static std::string mirror_path(std::string_view mirror_prefix_path, std::string_view url);

  std::vector<RecordedRequest> requests() const;
  std::size_t hits(std::string_view path) const;
  // How many stalls and pauses have begun so far: once one has, its client is waiting in the transfer.
  std::size_t pauses_begun() const;

  // Ends every stall and pause now and from now on.
  void release_stalls();

 private:
  struct Listener;
  void handle(const std::string& scheme, const httplib::Request& request, httplib::Response& response);
  // Waits up to `limit`; false when the stalls were released meanwhile.
  bool pause(std::chrono::milliseconds limit);
  void start(Listener& listener, const std::string& scheme);

  TempDir dir_;
  TestCertificates certificates_;

  mutable std::mutex mutex_;
  std::condition_variable released_signal_;
  bool released_ = false;
  std::size_t pauses_begun_ = 0;
  std::map<std::string, std::shared_ptr<const Route>> routes_;
  std::vector<RecordedRequest> requests_;

  std::unique_ptr<Listener> http_{};
  std::unique_ptr<Listener> https_{};
  int refused_socket_ = -1;
  int refused_port_ = 0;
  int silent_socket_ = -1;
  int silent_port_ = 0;
};

}  // namespace vantrel::testing
