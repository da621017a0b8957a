// GET /v1/state through the whole local control service (guard, token check, routing, JSON answer)
// side by side with the same client against a bare cpp-httplib handler that answers a fixed body.
// The request window is widened for the run: the real one admits 60 requests in 10 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "local_control/api_records.hpp"
#include "local_control/local_control_server.hpp"
#include "support/fake_local_control_core.hpp"
#include "support/file_contents.hpp"
#include "support/raw_http_client.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace vantrel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Requests per measurement, split evenly across clients: 4000 / 4 = 1000 each. Integer division
// would drop any remainder.
constexpr int kRequestsPerRound = 4000;
// Every reported figure is the mean over these rounds.
constexpr int kRounds = 3;
constexpr int kConcurrentClients = 4;

// Five devices alternating USB serials and Wi-Fi addresses, with only device-0 connected. The same
// value feeds the fake core and the anchor's fixed body, so both servers answer with the same
// data.
local_control::ExternalState sample_state() {
  local_control::ExternalState state;
  state.statusSequence = 42;
  state.probed = true;
  for (int i = 0; i < 5; ++i) {
    state.devices.push_back({"device-" + std::to_string(i), "Phone " + std::to_string(i), i % 2 ? "wifi" : "usb",
                             i % 2 ? "192.168.1." + std::to_string(10 + i) + ":5555" : "SERIAL" + std::to_string(i),
                             i == 0 ? "connected" : "idle"});
  }
  return state;
}

// Both servers live here for the whole process: the full service on its own port and a bare
// httplib server as the anchor.
struct Setting {
  testing::TempDir dir;
  std::shared_ptr<testing::FakeLocalControlCore> core = std::make_shared<testing::FakeLocalControlCore>();
  std::unique_ptr<local_control::LocalControlServer> service;
  std::string token;
  httplib::Server anchor;
  int anchor_port = 0;
  std::thread anchor_thread;

  Setting() {
    core->set_state(sample_state());
    local_control::ServerSettings settings;
    // An unlimited window capacity, so the rate limit never refuses a request during measurement.
    settings.window.capacity = std::numeric_limits<std::size_t>::max();
    auto started = local_control::start_local_control_server(
        {dir / "tovu-local.json", core,
         std::make_shared<local_control::CredentialStore>(dir / "external-control.json", std::nullopt), std::nullopt},
        settings);
    if (!started) std::abort();
    service = std::move(*started);
    // The bearer token is read back from the file the service writes at start. measure sends it to
    // both servers; the anchor's handler ignores it.
    token = nlohmann::json::parse(testing::read_file_bytes(dir / "tovu-local.json"))["token"].get<std::string>();

    // The anchor's body is serialised once, compactly, and its lambda captures it by value.
    const std::string body = local_control::compact_json(nlohmann::ordered_json(sample_state()));
    // The same connection settings as the service: keep-alive limit and no Nagle delay.
    anchor.set_keep_alive_max_count(settings.http.keep_alive_max_requests);
    anchor.set_tcp_nodelay(true);
    anchor.Get("/v1/state", [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    // Binding to an OS-chosen loopback port before listening makes the port known up front. A
    // value of zero or less means the bind failed.
    anchor_port = anchor.bind_to_any_port("127.0.0.1");
    if (anchor_port <= 0) std::abort();
    // listen_after_bind blocks, so it runs on its own thread. The spin below waits until it is
    // running, so the first request is not refused.
    anchor_thread = std::thread([this] { anchor.listen_after_bind(); });
    while (!anchor.is_running()) std::this_thread::sleep_for(1ms);
  }

  // stop must come before join, or listen_after_bind never returns. The service is released
  // afterwards by its unique_ptr.
  ~Setting() {
    anchor.stop();
    anchor_thread.join();
  }
};

// Built on first use. That happens inside the first benchmark's single timed iteration, but before
// measure starts its own clock, so the counters leave it out.
Setting& setting() {
  static Setting shared;
  return shared;
}

struct Figures {
  double requests_per_second = 0;
  double median_us = 0;
  double p99_us = 0;
};

// `requests` state reads on keep-alive connections from `clients` threads; a connection the server
// closes (after its request limit) is opened again.
Figures measure(std::uint16_t port, int requests, int clients) {
  // The request bytes, token included, are built once and sent unchanged every time.
  const std::string request =
      testing::http_request("GET", "/v1/state",
                            {{"Host", "127.0.0.1:" + std::to_string(port)}, {"Authorization", "Bearer " + setting().token}});
  // Each client thread has its own vector, so the threads share no container and need no lock.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    // Captures by reference; request, latencies and port outlive every thread because all threads
    // are joined below.
    threads.emplace_back([&, c] {
      auto& mine = latencies[static_cast<std::size_t>(c)];
      std::optional<testing::RawHttpConnection> connection;
      for (int i = 0; i < requests / clients; ++i) {
        // The connection is opened lazily, and again after the server closes one. A failed open
        // leaves it empty, which the next line turns into an abort.
        if (!connection) connection = testing::RawHttpConnection::open(port);
        // The clock starts after any reconnect, so a latency covers only sending and reading the
        // whole response.
        const auto sent = Clock::now();
        if (!connection || !connection->send(request)) std::abort();
        const auto answer = connection->read_response();
        if (!answer || answer->status != 200) std::abort();
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        // Past its keep-alive limit the server answers with Connection: close. Dropping the
        // connection here makes the next request reconnect.
        if (answer->header("Connection") == "close") connection.reset();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Throughput uses wall time across all threads, which includes thread start-up and reconnects.
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<double> all;
  for (const auto& part : latencies) all.insert(all.end(), part.begin(), part.end());
  std::sort(all.begin(), all.end());
  // Percentiles are indices into the sorted latencies: with 4000 samples, the median is index 2000
  // and p99 is index 3960.
  return {static_cast<double>(all.size()) / seconds, all[all.size() / 2], all[all.size() * 99 / 100]};
}

// Each round measures the service first, then the anchor, with the same client count.
void report(benchmark::State& state, int clients) {
  Figures service_total, anchor_total;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const Figures service = measure(setting().service->port(), kRequestsPerRound, clients);
      const Figures anchor = measure(static_cast<std::uint16_t>(setting().anchor_port), kRequestsPerRound, clients);
      // Dividing each round by kRounds before adding gives the mean: rounds of 9000, 9300 and 9600
      // rps add up to 9300.
      service_total.requests_per_second += service.requests_per_second / kRounds;
      service_total.median_us += service.median_us / kRounds;
      service_total.p99_us += service.p99_us / kRounds;
      anchor_total.requests_per_second += anchor.requests_per_second / kRounds;
      anchor_total.median_us += anchor.median_us / kRounds;
      anchor_total.p99_us += anchor.p99_us / kRounds;
    }
  }
  state.counters["service_rps"] = service_total.requests_per_second;
  state.counters["service_p50_us"] = service_total.median_us;
  state.counters["service_p99_us"] = service_total.p99_us;
  state.counters["anchor_rps"] = anchor_total.requests_per_second;
  state.counters["anchor_p50_us"] = anchor_total.median_us;
  state.counters["anchor_p99_us"] = anchor_total.p99_us;
  // An rps ratio above 1 means the service served more requests per second; a p50 ratio above 1
  // means its median was slower.
  state.counters["rps_ratio"] = service_total.requests_per_second / anchor_total.requests_per_second;
  state.counters["p50_ratio"] = service_total.median_us / anchor_total.median_us;
}

void BM_StateSideBySideOneClient(benchmark::State& state) { report(state, 1); }
// One iteration, since it already runs three rounds of 4000 requests against each server. Real
// time is used because the work happens on other threads.
BENCHMARK(BM_StateSideBySideOneClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StateSideBySideFourClients(benchmark::State& state) { report(state, kConcurrentClients); }
BENCHMARK(BM_StateSideBySideFourClients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
