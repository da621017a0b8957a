#include "support/loopback_release_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vantrel::testing {
namespace {

// A piece is at most 256 KiB when the route plans none.
constexpr std::size_t kDefaultPiece = 256 * 1024;

// A socket bound to an ephemeral loopback port, listening when asked; gives the port.
int bound_loopback_socket(bool listening, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Without listen, the port is bound but refuses connections; with listen, connections wait in a
  // 128-slot queue and are never accepted.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      (listening && ::listen(fd, 128) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("binding a loopback port failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

std::string lower(std::string text) {
  // Each character goes through unsigned char because std::tolower is undefined for negative
  // values other than EOF.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// How many bytes to send from `offset`: the route's piece plan, cut at the stall and truncation points.
std::size_t next_piece(const Route& route, std::size_t offset, std::size_t left) {
  // With pieces {100, 50}, offset 120 and 1000 bytes left: 120 is past the first piece, so start
  // becomes 100; it falls inside the second piece, so the piece is 150 - 120 = 30. Offsets beyond
  // the plan get the 256 KiB default.
  std::size_t piece = std::min(left, kDefaultPiece);
  std::size_t start = 0;
  for (std::size_t planned : route.pieces) {
    if (offset < start + planned) {
      piece = std::min(left, start + planned - offset);
      break;
    }
    start += planned;
  }
  // Cutting here makes a write end exactly at stall_after, so the provider's offset == stall_after
  // check can match. truncate_after is cut the same way, so the next call can stop there.
  if (route.stall_after && offset < *route.stall_after) piece = std::min(piece, *route.stall_after - offset);
  if (route.truncate_after && offset < *route.truncate_after) piece = std::min(piece, *route.truncate_after - offset);
  return piece;
}

}  // namespace

struct LoopbackReleaseServer::Listener {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
};

// dir_ is declared before certificates_, so the directory exists when the certificates are written
// into it.
LoopbackReleaseServer::LoopbackReleaseServer()
    : certificates_(make_test_certificates(dir_.path())),
      http_(std::make_unique<Listener>()),
      https_(std::make_unique<Listener>()) {
  http_->server = std::make_unique<httplib::Server>();
  // Held through the Server pointer, so start and the destructor treat both listeners alike.
  https_->server = std::make_unique<httplib::SSLServer>(certificates_.server_certificate.c_str(),
                                                        certificates_.server_key.c_str());
  if (!https_->server->is_valid()) throw std::runtime_error("the HTTPS listener could not load its certificate");
  // These sockets stay open until destruction, so their ports stay reserved and keep refusing or
  // ignoring connections.
  refused_socket_ = bound_loopback_socket(false, refused_port_);
  silent_socket_ = bound_loopback_socket(true, silent_port_);
  start(*http_, "http");
  start(*https_, "https");
}

LoopbackReleaseServer::~LoopbackReleaseServer() {
  // Wakes any handler blocked in a pause first, so the stop and join below are not held up by a
  // stall.
  release_stalls();
  for (Listener* listener : {http_.get(), https_.get()}) {
    listener->server->stop();
    if (listener->thread.joinable()) listener->thread.join();
  }
  ::close(refused_socket_);
  ::close(silent_socket_);
}

void LoopbackReleaseServer::start(Listener& listener, const std::string& scheme) {
  httplib::Server& server = *listener.server;
  server.Get(".*", [this, scheme](const httplib::Request& request, httplib::Response& response) {
    handle(scheme, request, response);
  });
  listener.port = server.bind_to_any_port("127.0.0.1");
  if (listener.port <= 0) throw std::runtime_error("binding the release server failed");
  // The thread holds server by reference; the Listener owns the server, and the destructor joins
  // the thread before either goes away.
  listener.thread = std::thread([&server] { server.listen_after_bind(); });
  // Polls for up to 500 × 10 ms, about 5 s, for the listen loop to start.
  for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!server.is_running()) throw std::runtime_error("the release server did not start");
}

std::string LoopbackReleaseServer::http_base() const { return "http://127.0.0.1:" + std::to_string(http_->port); }

std::string LoopbackReleaseServer::https_base() const {
  return "https://127.0.0.1:" + std::to_string(https_->port);
}

std::string LoopbackReleaseServer::refused_base() const {
  return "http://127.0.0.1:" + std::to_string(refused_port_);
}

std::string LoopbackReleaseServer::silent_base(std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(silent_port_);
}

void LoopbackReleaseServer::route(std::string path, Route response) {
  std::lock_guard lock(mutex_);
  // Replaces any route with that path; responses already in flight keep the previous Route through
  // their own shared_ptr.
  routes_[std::move(path)] = std::make_shared<const Route>(std::move(response));
}

void LoopbackReleaseServer::serve(std::string path, std::string body, std::string content_type) {
  route(std::move(path), Route{.body = std::move(body), .content_type = std::move(content_type)});
}

void LoopbackReleaseServer::status(std::string path, int status) {
  route(std::move(path), Route{.status = status, .body = "status " + std::to_string(status)});
}

void LoopbackReleaseServer::redirect(std::string path, std::string location, int status) {
  route(std::move(path), Route{.status = status, .body = "moved", .location = std::move(location)});
}

void LoopbackReleaseServer::redirect_chain(const std::string& path, int hops, const std::string& final_location) {
  std::string from = path;
  // With hops 3 and path "/a": /a → /a-hop1 → /a-hop2 → final_location, three redirects in all. A
  // hops of 1 or less gives a single redirect.
  for (int hop = 1; hop < hops; ++hop) {
    std::string next = path + "-hop" + std::to_string(hop);
    redirect(from, next);
    from = std::move(next);
  }
  redirect(from, final_location);
}

std::string LoopbackReleaseServer::mirror_path(std::string_view mirror_prefix_path, std::string_view url) {
  return std::string(mirror_prefix_path) + "/" + std::string(url);
}

std::vector<RecordedRequest> LoopbackReleaseServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackReleaseServer::hits(std::string_view path) const {
  std::lock_guard lock(mutex_);
  // Counts exact path matches over both schemes.
  return static_cast<std::size_t>(
      std::ranges::count_if(requests_, [&](const RecordedRequest& request) { return request.path == path; }));
}

void LoopbackReleaseServer::release_stalls() {
  {
    std::lock_guard lock(mutex_);
    // released_ is never reset, so every later pause returns at once.
    released_ = true;
  }
  released_signal_.notify_all();
}

std::size_t LoopbackReleaseServer::pauses_begun() const {
  std::lock_guard lock(mutex_);
  return pauses_begun_;
}

bool LoopbackReleaseServer::pause(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Counted before waiting, so pauses_begun() can tell a test that its client is already being
  // held.
  ++pauses_begun_;
  // wait_for with a predicate returns true once released_ is set, so the negation is true only
  // when the whole limit passed.
  return !released_signal_.wait_for(lock, limit, [this] { return released_; });
}

void LoopbackReleaseServer::handle(const std::string& scheme, const httplib::Request& request,
                                   httplib::Response& response) {
  std::shared_ptr<const Route> found;
  {
    std::lock_guard lock(mutex_);
    // Each request is recorded before the lookup, so hits() also counts requests for paths with no
    // route.
    RecordedRequest recorded{scheme, request.path, {}};
    for (const auto& [name, value] : request.headers) {
      // The server library adds the peer's addresses as pseudo-headers; they never came over the wire.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      // For a repeated header name, the later value overwrites the earlier one.
      recorded.headers[lower(name)] = value;
    }
    requests_.push_back(std::move(recorded));
    if (auto it = routes_.find(request.path); it != routes_.end()) found = it->second;
  }
  if (!found) {
    response.status = 404;
    response.set_content("no such route", "text/plain");
    return;
  }
  const Route& route = *found;
  // The pause result is ignored: a release just lets the answer go out early.
  if (route.stall_before_headers.count() > 0) pause(route.stall_before_headers);
  response.status = route.status;
  if (route.location) response.set_header("Location", *route.location);

  const bool plain = route.pieces.empty() && route.piece_pause.count() == 0 && !route.stall_after &&
                     !route.truncate_after && route.announce_length;
  // Only a fault-free body of at most one default piece is handed over whole; everything else is
  // streamed.
  if (plain && route.body.size() <= kDefaultPiece) {
    response.set_content(route.body, route.content_type);
    return;
  }
  // The lambda holds the shared_ptr, which keeps the Route alive while the library calls the
  // provider after handle has returned.
  auto provide = [this, found](std::size_t offset, httplib::DataSink& sink) {
    const Route& served = *found;
    if (offset >= served.body.size()) {
      sink.done();
      return true;
    }
    // Returning false aborts the transfer, so a client told the full length receives fewer bytes.
    if (served.truncate_after && offset >= *served.truncate_after) return false;
    if (served.stall_after && offset == *served.stall_after && served.stall.count() > 0) pause(served.stall);
    const std::size_t piece = next_piece(served, offset, served.body.size() - offset);
    // A failed write, such as to a client that has gone, ends the transfer.
    if (!sink.write(served.body.data() + offset, piece)) return false;
    // No pause follows the last piece.
    if (served.piece_pause.count() > 0 && offset + piece < served.body.size()) pause(served.piece_pause);
    return true;
  };
  if (route.announce_length) {
    response.set_content_provider(route.body.size(), route.content_type,
                                  [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    return provide(offset, sink);
                                  });
  } else {
    // Without a length, the body goes out chunked and the same provider serves it.
    response.set_chunked_content_provider(route.content_type, provide);
  }
}

}  // namespace vantrel::testing
