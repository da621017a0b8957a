/*
 * Speaks the adb host protocol over AdbSocket. Each request is framed and sent, and the server
 * answers with a four-byte status and, for host queries, one length-prefixed reply frame read
 * until a deadline. Connecting tries the address from the environment first. Only when a runtime
 * directory resolver is given does it start the server through that directory's adb and retry
 * after each server_start_retries delay. The subscription keeps a byte buffer across next calls so
 * partial frames carry over, and holds back a parse error until the frames read before it have
 * been handed out.
 */
#include "device/adb_client.hpp"

#include <array>

#include <fmt/format.h>

#include "runtime/adb_tool.hpp"
#include "runtime/runtime_dir.hpp"
#include "runtime/runtime_names.hpp"
#include "platform/stoppable_wait.hpp"

namespace vantrel::device {
namespace {

using runtime::adb_connect_command;
using runtime::adb_devices_command;
using runtime::adb_program;
using runtime::adb_start_server_command;
using runtime::kAdbProgramName;
using runtime::kAdbWaitStopped;
using runtime::run_adb_with_timeout;

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kStatusLength = 4;

const std::string kResponseTimedOut = "等待 adb 服务端响应超时";
const std::string kClosedBeforeResponse = "adb 服务端在响应前关闭了连接";

std::string read_failed(std::error_code error) {
  return fmt::format("读取 adb 服务端响应失败：{}", error.message());
}

std::string cannot_connect(std::string_view address, std::string_view error) {
  return fmt::format("无法连接 adb 服务端（{}）：{}", address, error);
}

std::string adb_missing_error() {
  return fmt::format("运行环境内未找到 {}，设备状态暂不可用", kAdbProgramName);
}

bool adb_present(const std::filesystem::path& program) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(program, ignored);
}

constexpr std::string_view kSendFailed = "向 adb 服务端发送请求失败：";
constexpr std::string_view kSubscribeFailed = "订阅设备变化失败：";

// Receive time-out and request on a fresh connection; send_failed leads the text of a failed send.
std::expected<void, std::string> prepare(AdbSocket& socket, std::string_view request, const AdbTimeouts& timeouts,
                                         std::string_view send_failed) {
  // The receive time-out makes a quiet receive return an EAGAIN-style error, which the read loops
  // take as a chance to check their deadline.
  if (auto set = socket.set_receive_timeout(timeouts.receive); !set) {
    return std::unexpected(fmt::format("设置读超时失败：{}", set.error().message()));
  }
  if (auto sent = send_adb_request(socket, request); !sent) {
    return std::unexpected(fmt::format("{}{}", send_failed, sent.error().message()));
  }
  return {};
}

}  // namespace

AdbServerAccess adb_server_access(const platform::AppLocation& location, state::Guarded<config::AppConfig>& config) {
  AdbServerAccess access;
  access.env = location.env;
  // The lambda captures by reference, so location and config are read at each call, not now.
  access.runtime_dir = [&location, &config] { return runtime::current_scrcpy_dir(location, config); };
  return access;
}

std::expected<void, std::error_code> send_adb_request(AdbSocket& socket, std::string_view payload) {
  // Fails only for payloads longer than 0xFFFF bytes, which four hex digits cannot express.
  const auto frame = adb_request_frame(payload);
  if (!frame) return std::unexpected(std::make_error_code(std::errc::message_size));
  return socket.send_all(*frame);
}

std::expected<void, std::string> read_adb_status(AdbSocket& socket, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::array<char, kStatusLength> status{};
  std::size_t have = 0;
  // Receives into the unread tail, so a status split across reads, e.g. "OK" then "AY", still
  // assembles to four bytes.
  while (have < status.size()) {
    // Checked before each receive, so the loop ends at the first receive after limit has passed.
    if (Clock::now() >= deadline) return std::unexpected(kResponseTimedOut);
    const auto got = socket.receive(std::span(status).subspan(have));
    if (!got) {
      if (is_timeout_error(got.error())) continue;
      return std::unexpected(read_failed(got.error()));
    }
    if (*got == 0) return std::unexpected(kClosedBeforeResponse);
    have += *got;
  }

  const std::string_view answer(status.data(), status.size());
  if (answer == "OKAY") return {};
  if (answer == "FAIL") {
    // After FAIL the server's reason comes as one reply frame; if reading it fails, a fixed
    // placeholder stands in.
    const auto reason = read_adb_reply(socket, limit);
    return std::unexpected(fmt::format("adb 服务端拒绝了请求：{}", reason ? *reason : "（未附带原因）"));
  }
  return std::unexpected(unrecognised_status_error(answer));
}

std::expected<std::string, std::string> read_adb_reply(AdbSocket& socket, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string buffer;
  std::array<char, kReadChunk> chunk{};
  for (;;) {
    // Parsing before each receive returns a frame as soon as it is complete. Bytes after that
    // frame are dropped with the local buffer.
    auto frame = parse_frame_length(buffer);
    if (!frame) return std::unexpected(std::move(frame.error()));
    if (*frame) return std::move(**frame);

    if (Clock::now() >= deadline) return std::unexpected(kResponseTimedOut);
    const auto got = socket.receive(chunk);
    if (!got) {
      if (is_timeout_error(got.error())) continue;
      return std::unexpected(read_failed(got.error()));
    }
    if (*got == 0) {
      // A close with a partial frame buffered reports how many bytes were held; with nothing
      // buffered it is an ordinary close.
      if (auto truncated = truncated_frame_error(buffer)) return std::unexpected(std::move(*truncated));
      return std::unexpected(kClosedBeforeResponse);
    }
    buffer.append(chunk.data(), *got);
  }
}

std::expected<std::string, std::string> exchange_host_request(AdbSocket& socket, std::string_view request,
                                                              const AdbTimeouts& timeouts) {
  if (auto ready = prepare(socket, request, timeouts, kSendFailed); !ready) {
    return std::unexpected(std::move(ready.error()));
  }
  if (auto status = read_adb_status(socket, timeouts.response); !status) {
    return std::unexpected(std::move(status.error()));
  }
  return read_adb_reply(socket, timeouts.response);
}

std::expected<void, std::string> start_adb_server(const std::filesystem::path& runtime_dir,
                                                  const platform::Environment& environment, std::stop_token stop) {
  const std::filesystem::path adb = adb_program(runtime_dir);
  if (!adb_present(adb)) return std::unexpected(adb_missing_error());

  const auto started = run_adb_with_timeout(adb, adb_start_server_command(), environment, {.stop = stop});
  if (started) return {};
  // A stop must not fall through to the devices fallback.
  if (stop.stop_requested()) return std::unexpected(std::string(kAdbWaitStopped));

  // Some adb builds refuse "start-server" yet start the server on any other command.
  std::string fallback_error;
  // Checked again before the fallback; a missing program becomes the fallback's part of the
  // combined error.
  if (!adb_present(adb)) {
    fallback_error = adb_missing_error();
  } else {
    // Only the run's success matters; the list it prints is not needed here.
    const auto listed = run_adb_with_timeout(adb, adb_devices_command(), environment, {.stop = stop});
    if (listed) return {};
    if (stop.stop_requested()) return std::unexpected(std::string(kAdbWaitStopped));
    fallback_error = listed.error();
  }
  return std::unexpected(fmt::format("{}（改用 adb devices 亦失败：{}）", started.error(), fallback_error));
}

std::expected<std::string, std::string> adb_connect(const std::filesystem::path& runtime_dir,
                                                    std::string_view address,
                                                    const platform::Environment& environment) {
  const std::filesystem::path adb = adb_program(runtime_dir);
  if (!adb_present(adb)) return std::unexpected(fmt::format("运行环境内未找到 {}", kAdbProgramName));
  return run_adb_with_timeout(adb, adb_connect_command(address), environment);
}

std::expected<AdbSocket, std::string> connect_adb_server(const AdbServerAccess& access) {
  const std::string address = adb_server_address_from(access.env);
  auto socket = connect_tcp(address, access.timeouts.connect);
  if (socket) return socket;

  // Without a resolver the server is never started and the first connect error is final.
  if (!access.runtime_dir) return std::unexpected(cannot_connect(address, socket.error()));
  const auto runtime_dir = access.runtime_dir();
  if (!runtime_dir) return std::unexpected(runtime_dir.error());
  if (auto started = start_adb_server(*runtime_dir, access.env, access.stop); !started) {
    return std::unexpected(started.error());
  }

  // With the default delays there are up to four more attempts, after sleeps of 50, 100, 200 and
  // 400 ms. The last attempt's error is the one reported.
  for (const auto delay : access.timeouts.server_start_retries) {
    if (platform::sleep_for(delay, access.stop) == platform::WaitEnd::Stopped) {
      return std::unexpected(std::string(kAdbWaitStopped));
    }
    socket = connect_tcp(address, access.timeouts.connect);
    if (socket) return socket;
  }
  return std::unexpected(cannot_connect(address, socket.error()));
}

std::expected<TransportLists, std::string> query_host_devices(const AdbServerAccess& access) {
  const std::string address = adb_server_address_from(access.env);
  auto socket = connect_tcp(address, access.timeouts.connect);
  if (!socket) return std::unexpected(cannot_connect(address, socket.error()));
  const auto payload = exchange_host_request(*socket, kHostDevices, access.timeouts);
  if (!payload) return std::unexpected(payload.error());
  return parse_device_list(*payload);
}

std::expected<std::set<std::string>, std::string> list_transports(const AdbServerAccess& access) {
  // Only the online set is returned; notReady is dropped.
  auto first = query_host_devices(access);
  if (first) return std::move(first->online);

  if (!access.runtime_dir) return std::unexpected(first.error());
  const auto runtime_dir = access.runtime_dir();
  if (!runtime_dir) return std::unexpected(runtime_dir.error());
  if (auto started = start_adb_server(*runtime_dir, access.env, access.stop); !started) {
    return std::unexpected(started.error());
  }

  auto second = query_host_devices(access);
  if (second) return std::move(second->online);
  // Both errors are joined so the first attempt's cause stays visible.
  return std::unexpected(fmt::format("{}；拉起服务端后仍失败：{}", first.error(), second.error()));
}

std::expected<std::uint32_t, std::string> query_server_version(const AdbServerAccess& access) {
  // Unlike query_host_devices, this may start the server through connect_adb_server.
  auto socket = connect_adb_server(access);
  if (!socket) return std::unexpected(socket.error());
  const auto payload = exchange_host_request(*socket, kHostVersion, access.timeouts);
  if (!payload) return std::unexpected(payload.error());
  return parse_server_version(*payload);
}

std::expected<DeviceChangeSubscription, std::string> DeviceChangeSubscription::open(const AdbServerAccess& access) {
  auto socket = connect_adb_server(access);
  if (!socket) return std::unexpected(socket.error());
  // Only the request is sent here. read_status must come before next, or next would take the four
  // status bytes as a frame length and fail, since "OKAY" is not hex.
  if (auto ready = prepare(*socket, kHostTrackDevices, access.timeouts, kSubscribeFailed); !ready) {
    return std::unexpected(std::move(ready.error()));
  }
  return DeviceChangeSubscription(std::move(*socket), access.timeouts);
}

std::expected<void, std::string> DeviceChangeSubscription::read_status() {
  return read_adb_status(socket_, timeouts_.response);
}

std::expected<DeviceChangeEvent, std::string> DeviceChangeSubscription::next() {
  // A parse error held back by the previous call is delivered now and cleared, before any further
  // read.
  if (!pending_error_.empty()) return std::unexpected(std::exchange(pending_error_, {}));

  // A server that trickles bytes without ever finishing a frame must not hold the caller longer than
  // one stretch of silence would.
  const auto deadline = Clock::now() + timeouts_.receive;
  std::array<char, kReadChunk> chunk{};
  for (;;) {
    const auto got = socket_.receive(chunk);
    if (!got) {
      // A receive time-out with no complete frame is Silence, the default Kind.
      if (is_timeout_error(got.error())) return DeviceChangeEvent{};
      return std::unexpected(fmt::format("读取设备变化通知失败：{}", got.error().message()));
    }
    if (*got == 0) {
      DeviceChangeEvent closed;
      closed.kind = DeviceChangeEvent::Kind::Closed;
      // Uses the truncated-frame text when bytes were pending, else a plain closed message; the
      // buffer is left empty either way.
      closed.closed_error = truncated_frame_error(buffer_).value_or("adb 服务端关闭了订阅连接");
      return closed;
    }
    buffer_.append(chunk.data(), *got);

    DeviceChangeEvent event;
    event.kind = DeviceChangeEvent::Kind::Lists;
    // Drains every complete frame now buffered; the bytes of an incomplete one stay in buffer_ for
    // the next call.
    for (;;) {
      auto frame = parse_frame_length(buffer_);
      if (!frame) {
        // parse_frame_length has already cleared the buffer on this error, so nothing after the
        // bad length is kept.
        if (event.lists.empty()) return std::unexpected(std::move(frame.error()));
        pending_error_ = std::move(frame.error());
        return event;
      }
      if (!*frame) break;
      event.lists.push_back(parse_device_list(**frame));
    }
    if (!event.lists.empty()) return event;
    // Bytes arrived but no frame finished: keep reading until the deadline, then report Silence.
    if (Clock::now() >= deadline) return DeviceChangeEvent{};
  }
}

}  // namespace vantrel::device
