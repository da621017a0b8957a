/*
 * Both ends of the page bridge. bridge_script fills the page script with the handler name, the
 * delivery function, the load notice, this run's key and the size limit. The page posts calls
 * built by that script, and parse_bridge_message checks them for size, nesting, JSON form, the key
 * and a command. Replies go back as bridge_reply's ok/value text, events reach the page through
 * the function event_delivery_body calls, and new_bridge_key makes the per-run key.
 */
#include "shell/bridge_protocol.hpp"

#include <algorithm>
#include <array>
#include <random>

#include <fmt/format.h>
#include <openssl/rand.h>

namespace vantrel::shell {

namespace {

// bridge_script fills the @...@ placeholders. The page-side @MAX_LENGTH@ check counts UTF-16 units
// against the same limit bridge_message_text applies, so an oversized call is refused in the page
// before it is posted.
constexpr std::string_view kScriptTemplate = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers["@HANDLER@"];
  if (!port || window.vantrel || window.top !== window) return;
  const key = "@KEY@";
  // Taken now, before any page script runs: what the page later puts in their place never sees the key
  // nor a reply.
  const post = port.postMessage.bind(port);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const reject = Promise.reject.bind(Promise);
  const then = Function.prototype.call.bind(Promise.prototype.then);
  const listeners = new Map();

  function invoke(command, args) {
    let text;
    try {
      // Built by hand, so the key passes through no function a page could replace.
      const argsText = stringify(args === undefined ? {} : args);
      text = '{"key":"' + key + '","cmd":' + stringify(toText(command)) +
        (argsText === undefined ? "" : ',"args":' + argsText) + "}";
    } catch (error) {
      return reject(toText(error));
    }
    if (text.length > @MAX_LENGTH@) return reject("message too large");
    return then(post(text), (reply) => {
      const answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }

  function listen(event, handler) {
    const name = toText(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
      invoke("plugin:event|listen", { event: name }).catch(() => {});
    }
    const entry = { handler };
    set.add(entry);
    return () => {
      if (!set.delete(entry) || set.size !== 0 || listeners.get(name) !== set) return;
      listeners.delete(name);
      invoke("plugin:event|unlisten", { event: name }).catch(() => {});
    };
  }

  function deliver(name, payloadText) {
    const set = listeners.get(name);
    if (!set) return;
    let payload;
    try {
      payload = parse(payloadText);
    } catch (error) {
      return;
    }
    for (const entry of Array.from(set)) {
      try {
        entry.handler({ event: name, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, "@DELIVER@", { value: deliver });
  Object.defineProperty(window, "vantrel", { value: Object.freeze({ invoke, listen }) });
  if (typeof window.addEventListener === "function") {
    window.addEventListener("load", () => invoke("@LOADED@").catch(() => {}), { once: true });
  }
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains its own placeholder
  // is not expanded again.
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// Deeper values would make the readers and writers that walk them recursively run out of stack.
constexpr int kMaxNesting = 128;

// Counts open brackets outside string literals and skips escaped characters, so "[[1]]" reaches
// depth 2 while brackets inside a quoted string count nothing. It stops at the first bracket past
// the limit and checks nothing else about the text.
bool nesting_exceeds(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::expected<BridgeRequest, std::string> parse_bridge_message(std::string_view text,
                                                               std::string_view run_key) {
  // The byte limit is checked again here because the earlier checks count UTF-16 units, which can
  // be fewer than the UTF-8 bytes.
  if (text.size() > kMaxBridgeMessage) return std::unexpected(std::string("message too large"));
  if (nesting_exceeds(text, kMaxNesting)) return std::unexpected(std::string("message nested too deeply"));
  // With exceptions off, invalid JSON gives a discarded value instead of throwing.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected(std::string("malformed message"));
  }
  const auto key = message.find("key");
  // A missing, non-string or different key gets the same refusal as a message from another page.
  if (key == message.end() || !key->is_string() || key->get_ref<const std::string&>() != run_key) {
    return std::unexpected(std::string("message from outside the interface"));
  }
  const auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) {
    return std::unexpected(std::string("message without a command"));
  }
  BridgeRequest request{command->get<std::string>(), nlohmann::json::object()};
  // A message without args gets an empty object; args of any JSON type are taken as they are.
  if (const auto args = message.find("args"); args != message.end()) request.args = std::move(*args);
  return request;
}

std::string bridge_reply(bool ok, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json reply{{"ok", ok}, {"value", value}};
  // The replace handler puts replacement characters in place of invalid UTF-8 in strings, so
  // writing the reply does not throw.
  return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string bridge_script(std::string_view run_key) {
  std::string script(kScriptTemplate);
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  replace_all(script, "@DELIVER@", kEventDeliveryFunction);
  replace_all(script, "@LOADED@", kPageLoadedNotice);
  replace_all(script, "@KEY@", run_key);
  replace_all(script, "@MAX_LENGTH@", std::to_string(kMaxBridgeMessage));
  return script;
}

std::string event_delivery_body() {
  // The body reads name and payload, so the caller must give the function those parameters; it
  // does nothing when the page lacks the delivery function.
  return fmt::format("if (typeof window.{0} === 'function') window.{0}(name, payload);", kEventDeliveryFunction);
}

std::string new_bridge_key() {
  // 24 random bytes become a 48-character lowercase hex key, which needs no escaping inside the
  // script's quoted literal.
  std::array<unsigned char, 24> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // Without the random source the program could not have started its TLS stack either; a key
    // that is still unknown to other frames is all that is needed here.
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  std::string key;
  for (const auto byte : bytes) key += fmt::format("{:02x}", byte);
  return key;
}

bool is_shell_operation(std::string_view name) { return name.starts_with("plugin:"); }

// Requires an exact match; there are no patterns or prefixes.
bool shell_operation_allowed(std::span<const std::string_view> allow_list, std::string_view name) {
  return std::find(allow_list.begin(), allow_list.end(), name) != allow_list.end();
}

std::string operation_refused_text(std::string_view name) {
  return fmt::format("{} not allowed", name);
}

}  // namespace vantrel::shell
