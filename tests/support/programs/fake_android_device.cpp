// A fake Android device for tests: it speaks the adb transport protocol on a loopback port, so that
// "adb connect 127.0.0.1:P" makes a real adb server list it as a device, and answers shell commands from
// a table.
//
// fake_android_device [--port P] [--port-file FILE] [--answers FILE] [--log FILE]
//                     [--model M] [--product P] [--device D]
//
//   --port       the loopback port to listen on; 0 (the default) takes a free one.
//   --port-file  once listening, "P\n" is written there (replaced in one step, so never seen half-written).
//   --answers    the answers table: a JSON array tried in order, the first rule that matches wins.
//                  [{"command": "wm size", "output": "Physical size: 1080x2400\n"},
//                   {"prefix": "pm list packages", "output": "package:a\n", "stderr": "", "exitCode": 0}]
//                "command" matches the whole command, "prefix" its start (bytes of the UTF-8 text).
//                "output", "stderr" and "exitCode" (0-255) default to "", "" and 0; a command no rule
//                matches gets exactly those. The exit code and a separate standard error reach the
//                client through the shell protocol; a client without it gets output then stderr.
//   --log        every shell command received is appended there, one line each: printable ASCII as is,
//                except "\" written as "\\"; every other byte as "\xhh" (two lowercase hex digits).
//   --model, --product, --device  what the connection banner reports ("adb devices -l").
//
// SIGTERM or SIGINT closes every connection and ends the program with 0, which takes the device offline.
// Exit code 2: bad arguments or answers table; 1: the socket or a file could not be set up.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr std::uint32_t kCnxn = 0x4e584e43;
constexpr std::uint32_t kOpen = 0x4e45504f;
constexpr std::uint32_t kOkay = 0x59414b4f;
constexpr std::uint32_t kClse = 0x45534c43;
constexpr std::uint32_t kWrte = 0x45545257;

// The transport version from which checksums are no longer checked; what adb 29 speaks.
constexpr std::uint32_t kTransportVersion = 0x01000001;
constexpr std::uint32_t kMaxPayload = 256 * 1024;
// A server never sends more than its own limit (1 MiB in adb 29); anything larger is not a message.
constexpr std::uint32_t kMaxIncomingPayload = 1024 * 1024;
constexpr std::size_t kHeaderSize = 24;

// Shell protocol packet kinds: one byte of kind, four of length (little-endian), the data.
constexpr char kShellStdout = 1;
constexpr char kShellStderr = 2;
constexpr char kShellExit = 3;
// Small enough for any client's read buffer.
constexpr std::size_t kMaxShellPacketData = 4096 - 5;

// A write to the server that cannot complete in this time ends that connection.
constexpr timeval kSendTimeout{5, 0};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string os_error() { return std::error_code(errno, std::generic_category()).message(); }

// SIGPIPE is ignored, so a write to a closed connection fails instead of ending the program.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}


struct Answer {
  std::string output;
  std::string error_output;
  int exit_code = 0;
};

struct AnswerRule {
  bool whole_command = true;  // else a prefix
  std::string text;
  Answer answer;
};

using AnswersTable = std::vector<AnswerRule>;

std::expected<AnswerRule, std::string> rule_from_json(const json& entry) {
  if (!entry.is_object()) return std::unexpected("is not an object");
  const bool has_command = entry.contains("command");
  const bool has_prefix = entry.contains("prefix");
  if (has_command == has_prefix) return std::unexpected("needs exactly one of \"command\" and \"prefix\"");
  AnswerRule rule;
  rule.whole_command = has_command;
  const json& text = entry.at(has_command ? "command" : "prefix");
  if (!text.is_string()) return std::unexpected("has a match text that is not a string");
  rule.text = text.get<std::string>();

  for (const auto& [key, target] : {std::pair{"output", &rule.answer.output},
                                    std::pair{"stderr", &rule.answer.error_output}}) {
    if (!entry.contains(key)) continue;
    if (!entry.at(key).is_string()) return std::unexpected(fmt::format("has a non-string \"{}\"", key));
    *target = entry.at(key).get<std::string>();
  }
  if (entry.contains("exitCode")) {
    const json& code = entry.at("exitCode");
    if (!code.is_number_integer() || code.get<long long>() < 0 || code.get<long long>() > 255) {
      return std::unexpected("has an \"exitCode\" that is not a whole number from 0 to 255");
    }
    rule.answer.exit_code = code.get<int>();
  }
  for (const auto& [key, value] : entry.items()) {
    if (key != "command" && key != "prefix" && key != "output" && key != "stderr" && key != "exitCode") {
      return std::unexpected(fmt::format("has an unknown key \"{}\"", key));
    }
  }
  return rule;
}

std::expected<AnswersTable, std::string> load_answers(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
  const json table = json::parse(in, nullptr, false);
  if (table.is_discarded()) return std::unexpected(fmt::format("{} is not JSON", path.string()));
  if (!table.is_array()) return std::unexpected(fmt::format("{} is not a JSON array", path.string()));
  AnswersTable rules;
  for (std::size_t i = 0; i < table.size(); ++i) {
    auto rule = rule_from_json(table[i]);
    if (!rule) return std::unexpected(fmt::format("{}: rule {} {}", path.string(), i, rule.error()));
    rules.push_back(std::move(*rule));
  }
  return rules;
}

Answer answer_for(const AnswersTable& table, std::string_view command) {
  for (const AnswerRule& rule : table) {
    if (rule.whole_command ? command == rule.text : command.starts_with(rule.text)) return rule.answer;
  }
  return {};
}


std::string escaped_for_log(std::string_view bytes) {
  std::string line;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      line += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f) {
      line += c;
    } else {
      line += fmt::format("\\x{:02x}", byte);
    }
  }
  return line;
}

class CommandLog {
 public:
  CommandLog() = default;

  static std::expected<CommandLog, std::string> open(const std::optional<std::filesystem::path>& path) {
    if (!path) return CommandLog(Fd());
    Fd file(::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!file.valid()) return std::unexpected(fmt::format("cannot open {}: {}", path->string(), os_error()));
    return CommandLog(std::move(file));
  }

  // One write per line, so a reader never sees half a line.
  void record(std::string_view command) const {
    if (!file_.valid()) return;
    if (!write_all(file_.get(), escaped_for_log(command) + "\n")) {
      fmt::print(stderr, "fake_android_device: writing the command log failed: {}\n", os_error());
    }
  }

 private:
  explicit CommandLog(Fd file) : file_(std::move(file)) {}
  Fd file_;  // none when no log was asked for
};


struct Message {
  std::uint32_t command = 0;
  std::uint32_t arg0 = 0;
  std::uint32_t arg1 = 0;
  std::string payload;
};

void append_le32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

std::uint32_t le32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string encoded(const Message& message) {
  std::uint32_t checksum = 0;
  for (const char c : message.payload) checksum += static_cast<unsigned char>(c);
  std::string out;
  append_le32(out, message.command);
  append_le32(out, message.arg0);
  append_le32(out, message.arg1);
  append_le32(out, static_cast<std::uint32_t>(message.payload.size()));
  append_le32(out, checksum);
  append_le32(out, message.command ^ 0xffffffff);
  return out + message.payload;
}

// Takes one whole message off the front of the buffer; nullopt while it is incomplete.
std::expected<std::optional<Message>, std::string> take_message(std::string& buffer) {
  if (buffer.size() < kHeaderSize) return std::nullopt;
  Message message;
  message.command = le32_at(buffer, 0);
  message.arg0 = le32_at(buffer, 4);
  message.arg1 = le32_at(buffer, 8);
  const std::uint32_t length = le32_at(buffer, 12);
  if (le32_at(buffer, 20) != (message.command ^ 0xffffffff)) return std::unexpected("bad message magic");
  if (length > kMaxIncomingPayload) return std::unexpected(fmt::format("message of {} bytes", length));
  if (buffer.size() < kHeaderSize + length) return std::nullopt;
  message.payload = buffer.substr(kHeaderSize, length);
  buffer.erase(0, kHeaderSize + length);
  return message;
}


struct ShellRequest {
  bool shell_protocol = false;
  std::string command;
};

// "shell:CMD" (no shell protocol) or "shell,ARG,...:CMD", where the argument "v2" asks for the protocol.
std::optional<ShellRequest> parse_shell_service(std::string_view service) {
  if (!service.starts_with("shell")) return std::nullopt;
  std::string_view rest = service.substr(5);
  if (rest.starts_with(":")) return ShellRequest{false, std::string(rest.substr(1))};
  if (!rest.starts_with(",")) return std::nullopt;
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  ShellRequest request;
  request.command = std::string(rest.substr(colon + 1));
  std::string_view args = rest.substr(1, colon - 1);
  while (!args.empty()) {
    const std::size_t comma = args.find(',');
    if (args.substr(0, comma) == "v2") request.shell_protocol = true;
    if (comma == std::string_view::npos) break;
    args.remove_prefix(comma + 1);
  }
  return request;
}

void append_shell_packets(std::string& out, char kind, std::string_view data) {
  while (!data.empty()) {
    const std::string_view piece = data.substr(0, kMaxShellPacketData);
    out += kind;
    append_le32(out, static_cast<std::uint32_t>(piece.size()));
    out += piece;
    data.remove_prefix(piece.size());
  }
}

std::string shell_stream_bytes(const Answer& answer, bool shell_protocol) {
  if (!shell_protocol) return answer.output + answer.error_output;
  std::string bytes;
  append_shell_packets(bytes, kShellStdout, answer.output);
  append_shell_packets(bytes, kShellStderr, answer.error_output);
  bytes += kShellExit;
  append_le32(bytes, 1);
  bytes += static_cast<char>(answer.exit_code);
  return bytes;
}


struct Device {
  std::string banner;
  AnswersTable answers;
  CommandLog log;
};

// One transport connection from an adb server, with the shell streams it opened.
class Connection {
 public:
  Connection(Fd socket, const Device& device) : socket_(std::move(socket)), device_(device) {}

  int fd() const { return socket_.get(); }

  // Reads what arrived and answers it; false once the connection is over.
  bool on_readable() {
    char chunk[64 * 1024];
    const ssize_t received = ::recv(socket_.get(), chunk, sizeof chunk, 0);
    if (received < 0 && errno == EINTR) return true;
    if (received <= 0) return false;
    inbox_.append(chunk, static_cast<std::size_t>(received));
    for (;;) {
      auto message = take_message(inbox_);
      if (!message) {
        fmt::print(stderr, "fake_android_device: dropping a connection: {}\n", message.error());
        return false;
      }
      if (!*message) return true;
      if (!handle(**message)) return false;
    }
  }

 private:
  struct Stream {
    std::uint32_t remote_id = 0;
    std::string unsent;
    bool awaiting_okay = false;
  };

  bool send(std::uint32_t command, std::uint32_t arg0, std::uint32_t arg1, std::string payload = {}) {
    return write_all(socket_.get(), encoded(Message{command, arg0, arg1, std::move(payload)}));
  }

  bool handle(const Message& message) {
    switch (message.command) {
      case kCnxn:
        return on_connect(message);
      case kOpen:
        return on_open(message);
      case kOkay:
        return on_okay(message);
      case kWrte:
        // Standard input of a shell: taken and dropped.
        if (!streams_.contains(message.arg1)) return true;
        return send(kOkay, message.arg1, message.arg0);
      case kClse:
        streams_.erase(message.arg1);
        return true;
      default:
        return true;
    }
  }

  bool on_connect(const Message& message) {
    max_payload_ = std::min(message.arg1, kMaxPayload);
    if (max_payload_ == 0) return false;
    streams_.clear();
    return send(kCnxn, kTransportVersion, kMaxPayload, device_.banner);
  }

  bool on_open(const Message& message) {
    if (max_payload_ == 0 || message.arg0 == 0) return false;
    std::string_view service = message.payload;
    if (service.ends_with('\0')) service.remove_suffix(1);
    const auto request = parse_shell_service(service);
    if (!request) return send(kClse, 0, message.arg0);

    device_.log.record(request->command);
    const Answer answer = answer_for(device_.answers, request->command);
    const std::uint32_t local_id = next_id_++;
    streams_[local_id] = Stream{message.arg0, shell_stream_bytes(answer, request->shell_protocol), false};
    return send(kOkay, local_id, message.arg0) && send_next(local_id);
  }

  bool on_okay(const Message& message) {
    const auto found = streams_.find(message.arg1);
    if (found == streams_.end() || found->second.remote_id != message.arg0 || !found->second.awaiting_okay) {
      return true;
    }
    found->second.awaiting_okay = false;
    return send_next(message.arg1);
  }

  // Sends the next piece of a stream, or closes it once everything has been taken.
  bool send_next(std::uint32_t local_id) {
    Stream& stream = streams_.at(local_id);
    if (stream.unsent.empty()) {
      const std::uint32_t remote_id = stream.remote_id;
      streams_.erase(local_id);
      return send(kClse, local_id, remote_id);
    }
    std::string piece = stream.unsent.substr(0, max_payload_);
    stream.unsent.erase(0, piece.size());
    stream.awaiting_okay = true;
    return send(kWrte, local_id, stream.remote_id, std::move(piece));
  }

  Fd socket_;
  const Device& device_;
  std::string inbox_;
  std::uint32_t max_payload_ = 0;  // 0 until the server has connected
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, Stream> streams_;
};


struct Options {
  std::uint16_t port = 0;
  std::optional<std::filesystem::path> port_file;
  std::optional<std::filesystem::path> answers;
  std::optional<std::filesystem::path> log;
  std::string model = "FakePhone";
  std::string product = "fakephone";
  std::string device = "fakephone";
};

std::expected<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return std::unexpected(fmt::format("{} needs a value", name));
    const std::string value = argv[i + 1];
    if (name == "--port") {
      char* end = nullptr;
      errno = 0;
      const unsigned long port = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || port > 65535) {
        return std::unexpected(fmt::format("bad port {}", value));
      }
      options.port = static_cast<std::uint16_t>(port);
    } else if (name == "--port-file") {
      options.port_file = value;
    } else if (name == "--answers") {
      options.answers = value;
    } else if (name == "--log") {
      options.log = value;
    } else if (name == "--model") {
      options.model = value;
    } else if (name == "--product") {
      options.product = value;
    } else if (name == "--device") {
      options.device = value;
    } else {
      return std::unexpected(fmt::format("unknown option {}", name));
    }
  }
  return options;
}

std::expected<Fd, std::string> listen_on_loopback(std::uint16_t& port) {
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return std::unexpected(os_error());
  const int on = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    return std::unexpected(fmt::format("cannot listen on 127.0.0.1:{}: {}", port, os_error()));
  }
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(os_error());
  }
  port = ntohs(address.sin_port);
  return listener;
}

std::expected<void, std::string> write_port_file(const std::filesystem::path& path, std::uint16_t port) {
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << port << '\n';
    if (!out.flush()) return std::unexpected(fmt::format("cannot write {}", partial.string()));
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) return std::unexpected(fmt::format("cannot write {}: {}", path.string(), error.message()));
  return {};
}

// Blocks the stop signals and gives a descriptor that becomes readable when one arrives.
std::expected<Fd, std::string> stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  if (::sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return std::unexpected(os_error());
  Fd fd(::signalfd(-1, &signals, SFD_CLOEXEC));
  if (!fd.valid()) return std::unexpected(os_error());
  return fd;
}

void accept_connection(const Fd& listener, const Device& device, std::vector<std::unique_ptr<Connection>>& connections) {
  Fd socket(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!socket.valid()) return;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
  connections.push_back(std::make_unique<Connection>(std::move(socket), device));
}

// Serves until a stop signal arrives.
int serve(const Fd& listener, const Fd& stop, const Device& device) {
  std::vector<std::unique_ptr<Connection>> connections;
  for (;;) {
    std::vector<pollfd> watched{{stop.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
    for (const auto& connection : connections) watched.push_back({connection->fd(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      fmt::print(stderr, "fake_android_device: poll failed: {}\n", os_error());
      return 1;
    }
    if (watched[0].revents != 0) return 0;
    for (std::size_t i = connections.size(); i-- > 0;) {
      if (watched[i + 2].revents != 0 && !connections[i]->on_readable()) connections.erase(connections.begin() + i);
    }
    if (watched[1].revents & POLLIN) accept_connection(listener, device, connections);
  }
}

int fail(int exit_code, std::string_view message) {
  fmt::print(stderr, "fake_android_device: {}\n", message);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  auto options = parse_options(argc, argv);
  if (!options) return fail(2, options.error());

  Device device{fmt::format("device::ro.product.name={};ro.product.model={};ro.product.device={};features=shell_v2",
                            options->product, options->model, options->device),
                {}, {}};
  if (options->answers) {
    auto answers = load_answers(*options->answers);
    if (!answers) return fail(2, answers.error());
    device.answers = std::move(*answers);
  }
  auto log = CommandLog::open(options->log);
  if (!log) return fail(1, log.error());
  device.log = std::move(*log);

  auto stop = stop_signals();
  if (!stop) return fail(1, stop.error());
  std::uint16_t port = options->port;
  auto listener = listen_on_loopback(port);
  if (!listener) return fail(1, listener.error());
  if (options->port_file) {
    if (auto written = write_port_file(*options->port_file, port); !written) return fail(1, written.error());
  }
  return serve(*listener, *stop, device);
}
