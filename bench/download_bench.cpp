// One 100 MiB download from the loopback release server through the program's HTTP client, against
// `curl -o /dev/null` of the same URL, alternating in one run over HTTP and over HTTPS. Prints the
// median throughput of each side and the ratio (client / curl).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "download/http_client.hpp"
#include "support/loopback_release_server.hpp"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

// Every transfer must deliver exactly this many bytes, or the process exits with status 1.
constexpr std::size_t kSize = 100 * 1024 * 1024;
// With an odd count the median is one measured value: of 7 sorted samples, index 3.
constexpr int kRounds = 7;

// Discards the body and only counts its bytes. begin resets the count at each response head.
class CountingSink final : public download::BodySink {
 public:
  std::expected<void, std::string> begin(const download::ResponseHead&) override {
    received = 0;
    return {};
  }
  std::expected<void, std::string> write(std::span<const char> piece) override {
    received += piece.size();
    return {};
  }
  std::size_t received = 0;
};

// Wall time of one fetch, including whatever connection work fetch does. A failure or a short body
// ends the process.
double client_seconds(download::HttpClient& client, const std::string& url) {
  CountingSink sink;
  const auto start = Clock::now();
  const auto fetched = client.fetch(url, sink);
  const std::chrono::duration<double> took = Clock::now() - start;
  if (!fetched || sink.received != kSize) {
    std::fprintf(stderr, "client download failed\n");
    std::exit(1);
  }
  return took.count();
}

double curl_seconds(const std::string& url, const std::string& ca_file) {
  const auto start = Clock::now();
  // The child replaces itself with curl from PATH and exits with 127 if exec fails, which the
  // parent treats as failure. The measured time includes fork and curl start-up.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("curl", "curl", "-sS", "-f", "--cacert", ca_file.c_str(), "-o", "/dev/null", url.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = Clock::now() - start;
  // Any abnormal end or nonzero exit aborts. Because of -f, HTTP error responses also give curl a
  // nonzero status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "curl failed\n");
    std::exit(1);
  }
  return took.count();
}

// Takes the upper middle element for an even count. values must not be empty.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  testing::LoopbackReleaseServer server;
  std::string body(kSize, '\0');
  // Deterministic, non-constant body: byte i is (i*131)>>7 truncated to char, so i=1 gives 1 and
  // i=100 gives 102.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 7);
  server.serve("/archive.tar.gz", std::move(body));

  download::HttpClientSettings settings;
  settings.ca_file = server.ca_file();
  auto client = download::build_http_client(settings);
  if (!client) {
    std::fprintf(stderr, "%s\n", client.error().c_str());
    return 1;
  }
  // HTTP first, then HTTPS, each with its own warm-up and samples.
  for (const std::string& base : {server.http_base(), server.https_base()}) {
    const std::string url = base + "/archive.tar.gz";
    std::vector<double> ours;
    std::vector<double> theirs;
    client_seconds(*client, url);  // warm-up: connection and page cache
    curl_seconds(url, server.ca_file());
    // Client and curl alternate every round, so drift in machine load affects both sides alike.
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(client_seconds(*client, url));
      theirs.push_back(curl_seconds(url, server.ca_file()));
    }
    const double mib = static_cast<double>(kSize) / (1024.0 * 1024.0);
    // Throughput comes from the median time: 100 MiB in 0.5 s is 200 MiB/s. A ratio above 1 means
    // the client was faster.
    const double ours_rate = mib / median(ours);
    const double theirs_rate = mib / median(theirs);
    // The label is the base up to its first colon, for example "http" or "https".
    fmt::print("{:5} client {:8.1f} MiB/s   curl {:8.1f} MiB/s   ratio {:.2f}\n", base.substr(0, base.find(':')),
               ours_rate, theirs_rate, ours_rate / theirs_rate);
  }
  return 0;
}
