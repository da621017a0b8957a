#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "local_control/api_records.hpp"
#include "local_control/bearer_token.hpp"

namespace vantrel::local_control {

inline constexpr std::string_view kCredentialFileName = "external-control.json";

// The credential file's record: the hash of the current run's token, never the token itself.
struct StoredCredential {
  std::uint32_t version = 1;
  std::string token_hash;  // 64 hexadecimal digits, kept in the letter case it was read in
  std::uint64_t created_at = 0;

  bool operator==(const StoredCredential&) const = default;
};

// Two-space indentation, one key per line, keys version, token_hash, created_at, no final line break.
std::string serialize_stored_credential(const StoredCredential& credential);
// An object with the three keys (in any order, each once; other keys ignored) or an array of the three
// values, with version 1 and a hash of 64 hexadecimal digits; anything else is none.
std::optional<StoredCredential> parse_stored_credential(std::string_view text);

// None when the file is missing (silently) or unusable (with a WARN line): the service is then unpaired.
std::optional<StoredCredential> load_stored_credential(const std::filesystem::path& path);
// Writes the record for this hash through a temporary file into a private directory.
std::expected<void, std::string> write_stored_credential(const std::filesystem::path& path, const Sha256Digest& hash,
                                                         std::uint64_t created_at);

std::optional<Sha256Digest> decode_token_hash(std::string_view text);
std::string lower_hex(const Sha256Digest& digest);
// Compares all 32 positions whatever the first difference, so the time taken tells nothing.
bool digests_equal_in_constant_time(const Sha256Digest& a, const Sha256Digest& b);

// The credential that presented tokens are checked against, shared by the runtime, the server and
// every request of a run. The lock is held only for short steps, never across file work.
class CredentialStore {
 public:
  CredentialStore(std::filesystem::path path, std::optional<StoredCredential> loaded);

  const std::filesystem::path& path() const { return path_; }

  bool verify_token(std::string_view token) const;
  bool has_credential() const;
  void replace_credential(std::optional<StoredCredential> credential);
  // Deletes the file (or, when it cannot be deleted, overwrites it with an all-zero hash) and empties the
  // store; when neither works the store keeps its credential and the answer is internal_error.
  std::expected<void, ApiErrorKind> revoke_credential();

 private:
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::optional<StoredCredential> credential_;
};

}  // namespace vantrel::local_control
