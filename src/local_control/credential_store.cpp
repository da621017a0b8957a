/*
 * Reads, writes and checks the pairing credential, a versioned JSON record holding the SHA-256
 * hash of the token as hex digits and a creation time. Loading parses strictly and treats any
 * unusable file as no credential. Writing goes through an atomic temporary-file write after the
 * parent directory is prepared. CredentialStore keeps the loaded record under a mutex, hashes each
 * presented token and compares digests in constant time. Revoking deals with the file before it
 * empties the in-memory record.
 */
#include "local_control/credential_store.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config/atomic_json_file.hpp"
#include "config/logger.hpp"
#include "local_control/ascii_text.hpp"
#include "local_control/log_target.hpp"
#include "local_control/private_directory.hpp"
#include "platform/file_io.hpp"

namespace vantrel::local_control {

namespace {

// The temporary names of this file's writes, counted for the whole process.
config::TempNameCounter credential_temp_names{0};

using nlohmann::json;

// This is the only version that parse_stored_credential and verify_token accept.
constexpr std::uint32_t kCredentialVersion = 1;
// Two hex digits per digest byte, so 32 bytes give 64 digits.
constexpr std::size_t kHashDigits = 64;
// Accepts only a non-negative JSON integer that fits in 32 bits; 4294967296, -1 and 1.0 all give
// none.
std::optional<std::uint32_t> as_version(const json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  if (number > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// All three values must have the right JSON type or the record is none; the hash text is kept as
// read and its hex digits are checked afterwards by parse_stored_credential.
std::optional<StoredCredential> record_from_values(const json& version, const json& hash, const json& created_at) {
  const auto version_number = as_version(version);
  if (!version_number || !hash.is_string() || !created_at.is_number_unsigned()) return std::nullopt;
  return StoredCredential{*version_number, hash.get<std::string>(), created_at.get<std::uint64_t>()};
}

// Parses while noting whether a key of the top-level object appears twice, which the plain parser
// would silently resolve to the last value.
std::optional<json> parse_without_duplicate_keys(std::string_view text) {
  bool duplicate = false;
  std::set<std::string> seen;
  // Keys at depth 1 belong to the top-level object; keys of nested objects are not tracked.
  // Returning true keeps every parsed value.
  const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second) {
      duplicate = true;
    }
    return true;
  };
  // With exceptions turned off, malformed text yields a discarded value instead of throwing.
  json value = json::parse(text.begin(), text.end(), watch, false);
  if (value.is_discarded() || duplicate) return std::nullopt;
  return value;
}

}  // namespace

std::string serialize_stored_credential(const StoredCredential& credential) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = credential.version;
  out["token_hash"] = credential.token_hash;
  out["created_at"] = credential.created_at;
  // The replace handler substitutes invalid UTF-8 in the hash string instead of throwing during
  // dump.
  return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<StoredCredential> parse_stored_credential(std::string_view text) {
  const auto value = parse_without_duplicate_keys(text);
  if (!value) return std::nullopt;
  std::optional<StoredCredential> record;
  if (value->is_object()) {
    if (!value->contains("version") || !value->contains("token_hash") || !value->contains("created_at")) {
      return std::nullopt;
    }
    record = record_from_values(value->at("version"), value->at("token_hash"), value->at("created_at"));
  } else if (value->is_array() && value->size() == 3) {
    record = record_from_values(value->at(0), value->at(1), value->at(2));
  }
  // The version must equal kCredentialVersion, and the hash must decode to 32 bytes.
  if (!record || record->version != kCredentialVersion || !decode_token_hash(record->token_hash)) return std::nullopt;
  return record;
}

std::optional<StoredCredential> load_stored_credential(const std::filesystem::path& path) {
  auto text = platform::read_whole_file(path);
  if (!text) {
    // A missing file is the ordinary unpaired case and logs nothing; other read errors log a
    // warning.
    if (text.error() == std::errc::no_such_file_or_directory) return std::nullopt;
    config::log_warn(kLogTarget, fmt::format("读取凭据文件失败，按未配对处理：{}", platform::error_text(text.error())));
    return std::nullopt;
  }
  auto record = parse_stored_credential(*text);
  if (!record) config::log_warn(kLogTarget, "凭据文件损坏或版本不支持，按未配对处理");
  return record;
}

std::expected<void, std::string> write_stored_credential(const std::filesystem::path& path, const Sha256Digest& hash,
                                                         std::uint64_t created_at) {
  // Any failure to prepare the parent directory is returned unchanged, before anything is written.
  if (auto private_dir = ensure_private_directory(path.parent_path()); !private_dir) return private_dir;
  // The stored hash is always the lower-case hex of the given digest, with the current version.
  const std::string text =
      serialize_stored_credential(StoredCredential{kCredentialVersion, lower_hex(hash), created_at});
  auto written =
      config::write_file_atomically(path, text, credential_temp_names, config::TempNameStem::FileNameAndDot);
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

std::optional<Sha256Digest> decode_token_hash(std::string_view text) {
  if (text.size() != kHashDigits) return std::nullopt;
  Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_digit_value(text[2 * i]);
    const int low = hex_digit_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, the digits "3" and "c" give 3*16+12 = 60; a negative value from either digit
    // rejects the whole text.
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

std::string lower_hex(const Sha256Digest& digest) {
  std::string text;
  text.reserve(kHashDigits);
  // The format {:02x} pads each byte to two lower-case digits, so 0x0a becomes "0a" and the result
  // is always 64 characters.
  for (const std::uint8_t byte : digest) text += fmt::format("{:02x}", byte);
  return text;
}

bool digests_equal_in_constant_time(const Sha256Digest& a, const Sha256Digest& b) {
  return ::CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

CredentialStore::CredentialStore(std::filesystem::path path, std::optional<StoredCredential> loaded)
    : path_(std::move(path)), credential_(std::move(loaded)) {}

bool CredentialStore::verify_token(std::string_view token) const {
  // Hashed before the lock: every request checks its token, and they should not queue for the hash.
  const auto presented = sha256_of(token);
  std::lock_guard lock(mutex_);
  // With no credential, every token is refused. The version check repeats the parse-time check for
  // records set through replace_credential.
  if (!credential_ || credential_->version != kCredentialVersion) return false;
  // The hash is decoded on every check rather than cached, so a stored hash that is not valid hex
  // refuses every token.
  const auto stored = decode_token_hash(credential_->token_hash);
  if (!stored) return false;
  return digests_equal_in_constant_time(presented, *stored);
}

bool CredentialStore::has_credential() const {
  std::lock_guard lock(mutex_);
  return credential_.has_value();
}

void CredentialStore::replace_credential(std::optional<StoredCredential> credential) {
  std::lock_guard lock(mutex_);
  credential_ = std::move(credential);
}

std::expected<void, ApiErrorKind> CredentialStore::revoke_credential() {
  std::error_code error;
  // This removal reports errors through error_code and does not throw; a missing file already
  // counts as revoked.
  std::filesystem::remove(path_, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    // A file that stays must at least match no token.
    if (!write_stored_credential(path_, Sha256Digest{}, 0)) return std::unexpected(ApiErrorKind::InternalError);
  }
  // The in-memory record is cleared only after the file is removed or overwritten, so a failed
  // revoke leaves the store unchanged.
  replace_credential(std::nullopt);
  return {};
}

}  // namespace vantrel::local_control
