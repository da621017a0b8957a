#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/app_config.hpp"
#include "device/adb_endpoint.hpp"
#include "device/adb_protocol.hpp"
#include "device/adb_socket.hpp"
#include "platform/app_paths.hpp"
#include "platform/environment.hpp"
#include "state/guarded.hpp"

namespace vantrel::device {

struct AdbTimeouts {
  // Bounds each connect attempt, so an address that drops packets cannot hold a caller.
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds receive{500};
  // Waiting for a status or one reply frame.
  std::chrono::milliseconds response{5000};
  // Pauses before each new connect attempt after this client started the server.
  std::vector<std::chrono::milliseconds> server_start_retries{std::chrono::milliseconds(50),
                                                              std::chrono::milliseconds(100),
                                                              std::chrono::milliseconds(200),
                                                              std::chrono::milliseconds(400)};
};

// The runtime directory whose adb starts the server, or the text of why it cannot be had.
using RuntimeDirResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

// Where the adb server is and how to start it. Production code takes adb_server_access(); tests give
// their own environment, runtime directory and time limits.
struct AdbServerAccess {
  platform::Environment env;
  RuntimeDirResolver runtime_dir;
  AdbTimeouts timeouts;
  // Ends the server start and its retries at once (kAdbWaitStopped).
  std::stop_token stop;
};

// The program's environment and the current runtime directory; location and config must outlive it.
AdbServerAccess adb_server_access(const platform::AppLocation& location, state::Guarded<config::AppConfig>& config);

// Frames and sends one request; EMSGSIZE when the payload cannot be framed.
std::expected<void, std::error_code> send_adb_request(AdbSocket& socket, std::string_view payload);

// Nothing on "OKAY"; the server's reason after "FAIL"; a time-out, closed or unreadable answer.
std::expected<void, std::string> read_adb_status(AdbSocket& socket,
                                                 std::chrono::milliseconds limit = AdbTimeouts{}.response);
// The payload of one reply frame.
std::expected<std::string, std::string> read_adb_reply(AdbSocket& socket,
                                                       std::chrono::milliseconds limit = AdbTimeouts{}.response);

// On an open connection: receive time-out, request, status and reply payload.
std::expected<std::string, std::string> exchange_host_request(AdbSocket& socket, std::string_view request,
                                                              const AdbTimeouts& timeouts);

// Starts the server through the runtime directory's adb ("start-server", else "devices") in the given
// environment (the program's as resolved at start); a stop request kills the running adb and gives
// kAdbWaitStopped.
std::expected<void, std::string> start_adb_server(const std::filesystem::path& runtime_dir,
                                                  const platform::Environment& environment,
                                                  std::stop_token stop = {});

// Runs the runtime directory's adb with "connect" and the address ("ip:port") in the given environment
// (the program's as resolved at start): its output, or why the run failed. Whether the device joined is
// for the caller to judge.
std::expected<std::string, std::string> adb_connect(const std::filesystem::path& runtime_dir,
                                                    std::string_view address,
                                                    const platform::Environment& environment);

// A connection to the server, starting it when nothing answers.
std::expected<AdbSocket, std::string> connect_adb_server(const AdbServerAccess& access);

// One "host:devices" exchange, never starting the server.
std::expected<TransportLists, std::string> query_host_devices(const AdbServerAccess& access);

// The online serials, starting the server once when the first query fails.
std::expected<std::set<std::string>, std::string> list_transports(const AdbServerAccess& access);

// "host:version" on a fresh connection (starting the server when needed): the server's protocol
// version, refused when unreadable or too old.
std::expected<std::uint32_t, std::string> query_server_version(const AdbServerAccess& access);

// What one wait on a device-change subscription brought.
struct DeviceChangeEvent {
  enum class Kind { Lists, Silence, Closed };
  Kind kind = Kind::Silence;
  std::vector<TransportLists> lists;  // Lists: one per complete frame, in order
  std::string closed_error;           // Closed: why the subscription ended
};

// A "host:track-devices" subscription: the server sends the whole device list as one frame at first
// and after every change, for as long as the connection stays open.
class DeviceChangeSubscription {
 public:
  // Connects (starting the server when needed), sets the receive time-out and sends the request.
  static std::expected<DeviceChangeSubscription, std::string> open(const AdbServerAccess& access);

  // The server's answer to the request.
  std::expected<void, std::string> read_status();

  // Waits for the next complete frames. Silence when none completed within the receive time-out;
  // Closed when the server ended the connection; an error for a failed read or a malformed frame
  // (after the frames that came before it have been handed out).
  std::expected<DeviceChangeEvent, std::string> next();

  void close() { socket_.close(); }

 private:
  DeviceChangeSubscription(AdbSocket socket, AdbTimeouts timeouts)
      : socket_(std::move(socket)), timeouts_(timeouts) {}

  AdbSocket socket_;
  AdbTimeouts timeouts_;
  std::string buffer_;
  std::string pending_error_;
};

}  // namespace vantrel::device
