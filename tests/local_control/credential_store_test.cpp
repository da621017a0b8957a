/*
 * Checks the pieces behind Bearer pairing: token generation and encoding, SHA-256 hashing with hex
 * coding and comparison, and the credential file format, writing and loading. It also checks
 * CredentialStore, which verifies a presented token against the held hash and revokes by deleting
 * the file. File tests run in temporary directories and check permission bits, leftover names and
 * log lines. An inotify watch shows which temporary names a write creates before its final rename.
 */
#include "local_control/credential_store.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <set>
#include <string>

#include "config/logger.hpp"
#include "local_control/bearer_token.hpp"
#include "local_control/discovery_file.hpp"
#include "platform/file_io.hpp"
#include "support/file_contents.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::local_control {
namespace {

namespace fs = std::filesystem;
using testing::read_file_bytes;
using testing::sorted_names_in;
using testing::TempDir;
using testing::write_file_bytes;

// 43 characters long (26 lower-case plus 17 upper-case letters), the same length the token test
// expects from generate_token.
const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ";

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  // The 07777 mask keeps the permission and special bits and drops the file type. A failed stat
  // yields 0, which no expected mode equals.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// The names of the files created in `dir` while `act` ran, in order.
std::vector<std::string> names_created_during(const fs::path& dir, const std::function<void()>& act) {
  // The watch exists before act runs, so every creation during act is queued. IN_NONBLOCK lets the
  // drain loop below end when the queue is empty.
  platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch || ::inotify_add_watch(watch.get(), dir.c_str(), IN_CREATE) < 0) {
    ADD_FAILURE() << "cannot watch " << dir;
    return {};
  }
  act();
  std::vector<std::string> names;
  // Aligned so the casts to inotify_event below point at properly aligned headers.
  alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(watch.get(), buffer.data(), buffer.size());
    // With a non-blocking descriptor, an empty queue makes read return -1 with EAGAIN, which ends
    // the drain.
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if (event->len > 0) names.emplace_back(event->name);
      // Each record is a fixed header followed by len bytes of padded name, so this steps to the
      // next record.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return names;
}

std::string upper(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7f from passing a negative value to
  // std::toupper.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(BearerToken, Is43UrlSafeCharactersAndNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto token = generate_token();
    ASSERT_TRUE(token.has_value());
    ASSERT_EQ(token->size(), kTokenLength);
    EXPECT_EQ(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << *token;
    seen.insert(*token);
  }
  // Fifty successful calls must give fifty distinct tokens.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(BearerToken, EncodesInTheUrlSafeAlphabetWithoutPadding) {
  const std::uint8_t bytes[] = {0xfb, 0xff, 0xbf, 0x00};
  // The bits 11111011 11111111 10111111 split into 62, 63, 62, 63, which are "-_-_" in the
  // URL-safe alphabet. The lone 0x00 gives "AA", and no "=" padding follows.
  EXPECT_EQ(base64url_without_padding(bytes), "-_-_AA");
}

TEST(TokenHash, IsTheDigestOfTheTokenTextInLowerCaseHex) {
  EXPECT_EQ(lower_hex(sha256_of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Decoding accepts upper-case hex, so a stored hash decodes to the same digest whatever case it
  // was written in.
  const auto decoded = decode_token_hash(upper(lower_hex(sha256_of("abc"))));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, sha256_of("abc"));
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                std::string(62, 'a') + " a", std::string()}) {
    EXPECT_FALSE(decode_token_hash(bad).has_value()) << bad;
  }
}

TEST(TokenHash, ComparesEveryPosition) {
  const Sha256Digest a = sha256_of("a");
  Sha256Digest last_differs = a;
  // One differing bit in the last byte, and another in the top bit of the first byte. A comparison
  // that skipped either end would wrongly report these digests as equal.
  last_differs[31] ^= 1;
  Sha256Digest first_differs = a;
  first_differs[0] ^= 0x80;
  EXPECT_TRUE(digests_equal_in_constant_time(a, a));
  EXPECT_FALSE(digests_equal_in_constant_time(a, last_differs));
  EXPECT_FALSE(digests_equal_in_constant_time(a, first_differs));
}

TEST(StoredCredentialFile, IsWrittenIndentedInItsKeyOrderWithoutFinalLineBreak) {
  // Two-space indentation, keys in the order version, token_hash, created_at, and no newline after
  // the closing brace.
  EXPECT_EQ(serialize_stored_credential({1, std::string(64, 'a'), 1700000000123}),
            "{\n  \"version\": 1,\n  \"token_hash\": \"" + std::string(64, 'a') + "\",\n  \"created_at\": 1700000000123\n}");
}

struct ParseCase {
  const char* name;
  std::string text;
  bool accepted;
};

TEST(StoredCredentialFile, AcceptsOnlyTheRecordShapesOfTheFile) {
  const std::string hash = lower_hex(sha256_of(kToken));
  const ParseCase cases[] = {
      {"object", R"({"version":1,"token_hash":")" + hash + R"(","created_at":5})", true},
      {"keys in another order", R"({"created_at":5,"token_hash":")" + hash + R"(","version":1})", true},
      {"extra key", R"({"version":1,"token_hash":")" + hash + R"(","created_at":5,"note":"x"})", true},
      {"upper-case hash", R"({"version":1,"token_hash":")" + upper(hash) + R"(","created_at":5})", true},
      {"array of the values", R"([1,")" + hash + R"(",5])", true},
      {"largest created_at", R"({"version":1,"token_hash":")" + hash + R"(","created_at":18446744073709551615})", true},
      {"version 2", R"({"version":2,"token_hash":")" + hash + R"(","created_at":5})", false},
      {"version as text", R"({"version":"1","token_hash":")" + hash + R"(","created_at":5})", false},
      {"version beyond 32 bits", R"({"version":4294967297,"token_hash":")" + hash + R"(","created_at":5})", false},
      {"63 digits", R"({"version":1,"token_hash":")" + hash.substr(1) + R"(","created_at":5})", false},
      {"a g in the hash", R"({"version":1,"token_hash":")" + hash.substr(1) + R"(g","created_at":5})", false},
      {"negative created_at", R"({"version":1,"token_hash":")" + hash + R"(","created_at":-1})", false},
      {"fractional created_at", R"({"version":1,"token_hash":")" + hash + R"(","created_at":1.5})", false},
      {"missing created_at", R"({"version":1,"token_hash":")" + hash + R"("})", false},
      {"key given twice", R"({"version":1,"version":1,"token_hash":")" + hash + R"(","created_at":5})", false},
      {"array too short", R"([1,")" + hash + R"("])", false},
      {"array too long", R"([1,")" + hash + R"(",5,6])", false},
      {"not JSON", "{version:1", false},
      {"empty", "", false},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_stored_credential(c.text).has_value(), c.accepted) << c.name;
  }
  const auto upper_case = parse_stored_credential(R"({"version":1,"token_hash":")" + upper(hash) + R"(","created_at":5})");
  ASSERT_TRUE(upper_case.has_value());
  // The hash is kept as written, not lowered, when parsed.
  EXPECT_EQ(upper_case->token_hash, upper(hash));
}

TEST(StoredCredentialFile, NestedKeysGivenTwiceDoNotCount) {
  const std::string hash = lower_hex(sha256_of(kToken));
  // Only repeated top-level keys cause rejection; the repeated "a" inside "note" is ignored.
  EXPECT_TRUE(parse_stored_credential(R"({"note":{"a":1,"a":2},"version":1,"token_hash":")" + hash +
                                      R"(","created_at":5})")
                  .has_value());
}

TEST(StoredCredentialFile, IsCreatedPrivateInAPrivateDirectory) {
  TempDir temp;
  const fs::path dir = temp / "data";
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0755);
  const fs::path path = dir / "external-control.json";
  ASSERT_TRUE(write_stored_credential(path, sha256_of(kToken), 42).has_value());
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(read_file_bytes(path), serialize_stored_credential({1, lower_hex(sha256_of(kToken)), 42}));
  // Only the final file remains, so the temporary file used for the write is gone.
  EXPECT_EQ(sorted_names_in(dir), std::vector<std::string>{"external-control.json"});

  // Missing parent directories are created, and the innermost one ends up 0700.
  const fs::path fresh = temp / "new" / "deeper" / "external-control.json";
  ASSERT_TRUE(write_stored_credential(fresh, sha256_of(kToken), 42).has_value());
  EXPECT_EQ(mode_of(fresh.parent_path()), 0700u);
}

TEST(StoredCredentialFile, TwoWritesInOneMillisecondBothLand) {
  TempDir temp;
  const fs::path path = temp / "external-control.json";
  ASSERT_TRUE(write_stored_credential(path, sha256_of("one"), 7).has_value());
  // Both writes use the same created_at, and the second must still replace the first without
  // leaving any other file.
  ASSERT_TRUE(write_stored_credential(path, sha256_of("two"), 7).has_value());
  EXPECT_EQ(load_stored_credential(path)->token_hash, lower_hex(sha256_of("two")));
  EXPECT_EQ(sorted_names_in(temp.path()), std::vector<std::string>{"external-control.json"});
}

TEST(StoredCredentialFile, CredentialAndDiscoveryFilesAreWrittenThroughNamesWithTwoDots) {
  TempDir temp;
  // An ASSERT inside the lambda returns only from the lambda, not from the test.
  const auto created = names_created_during(temp.path(), [&] {
    ASSERT_TRUE(write_stored_credential(temp / "external-control.json", sha256_of(kToken), 1).has_value());
    ASSERT_TRUE(write_discovery_file(temp / "tovu-local.json", DiscoveryRecord{}).has_value());
  });
  const std::string pid = std::to_string(::getpid());
  // Only the temporary files count as creations. The rename to the final name raises IN_MOVED_TO,
  // not IN_CREATE, so the final names are not in the list.
  ASSERT_EQ(created.size(), 2u);
  EXPECT_TRUE(created[0].starts_with("external-control.json.." + pid + "-")) << created[0];
  EXPECT_TRUE(created[1].starts_with("tovu-local.json.." + pid + "-")) << created[1];
  for (const auto& name : created) EXPECT_TRUE(name.ends_with(".tmp")) << name;
  EXPECT_EQ(sorted_names_in(temp.path()), (std::vector<std::string>{"external-control.json", "tovu-local.json"}));
}

TEST(StoredCredentialFile, LoadsSilentlyWhenMissingAndWarnsWhenUnusable) {
  TempDir temp;
  config::init_logger(temp / "logs", 7);
  // A missing file is the normal unpaired case and must log nothing.
  EXPECT_FALSE(load_stored_credential(temp / "missing.json").has_value());
  EXPECT_TRUE(testing::logged_lines(temp / "logs").empty());

  write_file_bytes(temp / "damaged.json", R"({"version":2,"token_hash":"","created_at":0})");
  EXPECT_FALSE(load_stored_credential(temp / "damaged.json").has_value());
  fs::create_directories(temp / "a-directory.json");
  EXPECT_FALSE(load_stored_credential(temp / "a-directory.json").has_value());

  const auto lines = testing::logged_lines(temp / "logs");
  // One warning for the unsupported version 2, and one read-failure warning whose text ends with
  // the error reason, in that order.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[WARN] [local-control] 凭据文件损坏或版本不支持，按未配对处理");
  EXPECT_TRUE(lines[1].starts_with("[WARN] [local-control] 读取凭据文件失败，按未配对处理：")) << lines[1];
}

TEST(CredentialStore, VerifiesOnlyTheTokenWhoseHashItHolds) {
  TempDir temp;
  const fs::path path = temp / "external-control.json";
  // The hash is stored in upper case, yet verification still matches because decoding ignores
  // case.
  write_file_bytes(path, R"({"version":1,"token_hash":")" + upper(lower_hex(sha256_of(kToken))) + R"(","created_at":1})");
  CredentialStore store(path, load_stored_credential(path));
  EXPECT_TRUE(store.has_credential());
  EXPECT_TRUE(store.verify_token(kToken));
  EXPECT_FALSE(store.verify_token(kToken.substr(1)));
  EXPECT_FALSE(store.verify_token(kToken + "x"));
  // Presenting the stored hash text itself fails, because the presented token is hashed before it
  // is compared.
  EXPECT_FALSE(store.verify_token(lower_hex(sha256_of(kToken))));
}

TEST(CredentialStore, AnAllZeroHashMatchesNoToken) {
  TempDir temp;
  const fs::path path = temp / "external-control.json";
  write_file_bytes(path, serialize_stored_credential({1, std::string(64, '0'), 0}));
  const auto loaded = load_stored_credential(path);
  ASSERT_TRUE(loaded.has_value());
  CredentialStore store(path, loaded);
  EXPECT_FALSE(store.verify_token(""));
  EXPECT_FALSE(store.verify_token(kToken));
}

TEST(CredentialStore, RevokingDeletesTheFileAndEmptiesTheStore) {
  TempDir temp;
  const fs::path path = temp / "external-control.json";
  ASSERT_TRUE(write_stored_credential(path, sha256_of(kToken), 1).has_value());
  CredentialStore store(path, load_stored_credential(path));
  ASSERT_TRUE(store.verify_token(kToken));

  ASSERT_TRUE(store.revoke_credential().has_value());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(store.has_credential());
  EXPECT_FALSE(store.verify_token(kToken));
  // Already gone: still fine.
  EXPECT_TRUE(store.revoke_credential().has_value());
}

TEST(CredentialStore, KeepsTheCredentialWhenTheFileCanNeitherBeDeletedNorOverwritten) {
  TempDir temp;
  const fs::path path = temp / "external-control.json";
  // A non-empty directory sits at the credential path, so revoking cannot remove it.
  fs::create_directories(path / "in-the-way");
  CredentialStore store(path, StoredCredential{1, lower_hex(sha256_of(kToken)), 1});
  EXPECT_EQ(store.revoke_credential(), std::unexpected(ApiErrorKind::InternalError));
  // After the failed revoke, the store still holds the credential and keeps accepting the token.
  EXPECT_TRUE(store.verify_token(kToken));
}

}  // namespace
}  // namespace vantrel::local_control
