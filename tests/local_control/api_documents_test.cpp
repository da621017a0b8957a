/*
 * Checks the OpenAPI document and the HTML documentation page served by the local control server.
 * The JSON is parsed with ordered_json, so key order and exact serialized text can be compared
 * against fixed expectations. The page is checked as static text and, in two tests, as a headless
 * browser renders it. One render runs against a real local control server, and the other against a
 * bare HTTP server that has no document to give.
 */
#include "local_control/api_documents.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "local_control/local_control_server.hpp"
#include "platform/process.hpp"
#include "support/eventually.hpp"
#include "support/fake_local_control_core.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::local_control {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Collects keys in document order; ordered_json keeps insertion order, so the result reflects the
// order in the served text.
std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(OpenApiDocument, IsPrettyPrintedWithTwoSpaces) {
  const std::string& text = openapi_document();
  // Re-dumping the parsed text with indent 2 must give back identical bytes. That pins the
  // document to that exact pretty form, with no extra whitespace or trailing newline.
  EXPECT_EQ(ordered_json::parse(text).dump(2), text);
}

TEST(OpenApiDocument, DescribesTheThreeDeviceOperations) {
  const ordered_json doc = ordered_json::parse(openapi_document());
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"openapi", "info", "paths", "components", "security", "tags"}));
  EXPECT_EQ(doc["openapi"], "3.1.0");
  EXPECT_EQ(doc["info"].dump(), R"({"title":"Vantrel Local Control API","description":"本机设备状态查询、连接与断开接口；)"
                                R"(所有设备接口均要求 Bearer 认证。","contact":{"name":"Vantrel"},"license":{"name":""},"version":"1"})");
  // Path keys appear in byte order: the two device paths before "/v1/state".
  EXPECT_EQ(keys_of(doc["paths"]), (std::vector<std::string>{"/v1/devices/{deviceId}/connect",
                                                             "/v1/devices/{deviceId}/disconnect", "/v1/state"}));

  const ordered_json& connect = doc["paths"]["/v1/devices/{deviceId}/connect"]["post"];
  EXPECT_EQ(keys_of(connect), (std::vector<std::string>{"tags", "summary", "operationId", "parameters", "responses"}));
  EXPECT_EQ(connect["summary"], "使用已保存参数连接设备");
  EXPECT_EQ(connect["operationId"], "connect");
  EXPECT_EQ(connect["parameters"].dump(),
            R"([{"name":"deviceId","in":"path","description":"Vantrel 设备身份","required":true,"schema":{"type":"string"}}])");
  // The connect operation lists 404, 409 and 422 responses, while the state operation below has
  // none of them.
  EXPECT_EQ(keys_of(connect["responses"]),
            (std::vector<std::string>{"200", "400", "401", "403", "404", "409", "422", "429", "500", "503"}));
  EXPECT_EQ(connect["responses"]["200"].dump(),
            R"({"description":"连接处理完成","content":{"application/json":{"schema":{"$ref":"#/components/schemas/ExternalActionResult"}}}})");
  EXPECT_EQ(connect["responses"]["409"]["description"], "设备不可连接或操作冲突");
  EXPECT_EQ(connect["responses"]["403"]["content"]["application/json"]["schema"]["$ref"], "#/components/schemas/ErrorBody");

  const ordered_json& disconnect = doc["paths"]["/v1/devices/{deviceId}/disconnect"]["post"];
  EXPECT_EQ(disconnect["operationId"], "disconnect");
  EXPECT_EQ(disconnect["responses"]["409"]["description"], "设备操作冲突");

  const ordered_json& state = doc["paths"]["/v1/state"]["get"];
  EXPECT_EQ(keys_of(state), (std::vector<std::string>{"tags", "summary", "operationId", "responses"}));
  EXPECT_EQ(state["operationId"], "state_handler");
  EXPECT_EQ(keys_of(state["responses"]), (std::vector<std::string>{"200", "400", "401", "403", "429", "500", "503"}));
  EXPECT_EQ(state["responses"]["200"]["description"], "当前设备状态快照");
}

TEST(OpenApiDocument, DescribesTheRecordsAndTheBearerScheme) {
  const ordered_json doc = ordered_json::parse(openapi_document());
  const ordered_json& schemas = doc["components"]["schemas"];
  EXPECT_EQ(keys_of(doc["components"]), (std::vector<std::string>{"schemas", "securitySchemes"}));
  EXPECT_EQ(keys_of(schemas),
            (std::vector<std::string>{"ErrorBody", "ExternalActionResult", "ExternalDevice", "ExternalState"}));
  EXPECT_EQ(schemas["ExternalActionResult"].dump(),
            R"({"type":"object","required":["deviceId","status","changed"],"properties":{"changed":{"type":"boolean"},)"
            R"("deviceId":{"type":"string"},"status":{"type":"string"},"warning":{"type":["string","null"]}}})");
  EXPECT_EQ(keys_of(schemas["ExternalDevice"]["properties"]),
            (std::vector<std::string>{"alias", "connectionId", "id", "kind", "status"}));
  EXPECT_EQ(schemas["ExternalState"]["properties"].dump(),
            R"({"devices":{"type":"array","items":{"$ref":"#/components/schemas/ExternalDevice"}},)"
            R"("error":{"type":["string","null"]},"probed":{"type":"boolean"},)"
            R"("protocolVersion":{"type":"integer","format":"int32","minimum":0},"stale":{"type":"boolean"},)"
            R"("statusSequence":{"type":"integer","format":"int64","minimum":0}})");
  EXPECT_EQ(doc["components"]["securitySchemes"].dump(),
            R"({"bearer_auth":{"type":"http","scheme":"bearer","bearerFormat":"opaque"}})");
  EXPECT_EQ(doc["security"].dump(), R"([{"bearer_auth":[]}])");
  EXPECT_EQ(doc["tags"].dump(), R"([{"name":"local-control","description":"本机设备控制"}])");
}

TEST(ApiDocsPage, IsSelfContained) {
  const std::string& page = api_docs_page();
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  for (const char* part : {"<html lang=\"zh-CN\">", "<meta charset=\"utf-8\">", "name=\"viewport\"",
                           "<title>Vantrel API 文档</title>", "只读接口文档：不包含访问凭据，也不提供在线调用。",
                           "正在加载接口文档…", "href=\"/api-docs/openapi.json\"", "#6366f1", "Microsoft YaHei",
                           "max-width: 980px"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // Absolute URLs, link tags and src attributes are all refused, so the page must carry its own
  // styles and script. Its only fetch is the relative document path checked above.
  for (const char* outside : {"http://", "https://", "<link", " src="}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

// The page as a browser renders it, after its script has run.
std::string rendered_page(std::uint16_t port) {
  // A fresh profile directory per run keeps one browser run from affecting the next. It is removed
  // when this function returns.
  testing::TempDir profile;
  platform::SpawnOptions options;
  options.program = "/usr/bin/chromium";
  // The virtual time budget gives the page script time to fetch and render the document before
  // --dump-dom prints the resulting DOM.
  options.args = {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile.path().string(),
                  "--virtual-time-budget=5000", "--dump-dom", "http://127.0.0.1:" + std::to_string(port) + "/api-docs"};
  const auto run = platform::run_captured(options, 60s);
  // On any launch failure or timeout this returns an empty string, so the callers' find checks
  // fail and print the empty DOM.
  return run ? run->out : std::string();
}

TEST(ApiDocsPage, RendersTheOperationsInABrowser) {
  testing::TempDir temp;
  // The server gets a fake core and a credential store with no stored credential. The page's
  // documents need no Bearer token, so the page can still load its OpenAPI document.
  auto server = start_local_control_server({temp / "tovu-local.json", std::make_shared<testing::FakeLocalControlCore>(),
                                            std::make_shared<CredentialStore>(temp / "external-control.json", std::nullopt),
                                            std::nullopt});
  ASSERT_TRUE(server.has_value());
  const std::string dom = rendered_page((*server)->port());
  for (const char* part : {"Vantrel Local Control API · 文档", "v1", "/v1/devices/{deviceId}/connect", "使用已保存参数连接设备",
                           "deviceId *", "数据模型", "ExternalState", "array&lt;ExternalDevice&gt;", "integer (int64)",
                           "设备接口需要 Authorization: Bearer"}) {
    EXPECT_NE(dom.find(part), std::string::npos) << part << "\n" << dom;
  }
  // The loading placeholder must be gone, which shows the script replaced it after fetching the
  // document.
  EXPECT_EQ(dom.find("正在加载接口文档"), std::string::npos);
}

TEST(ApiDocsPage, ShowsWhyTheDocumentCouldNotBeLoaded) {
  // This server answers only /api-docs, so the page's fetch of the OpenAPI document gets a 404.
  httplib::Server pages;
  pages.Get("/api-docs", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(api_docs_page(), "text/html; charset=utf-8");
  });
  // bind_to_any_port returns the chosen port, or a non-positive value if binding failed.
  const int port = pages.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { pages.listen_after_bind(); });
  const bool running = testing::eventually([&] { return pages.is_running(); });
  // The browser is started only once the server reports it is running; otherwise the DOM is left
  // empty.
  const std::string dom = running ? rendered_page(static_cast<std::uint16_t>(port)) : std::string();
  // The server is stopped and its thread joined before the ASSERT. A failed assertion returns
  // early, and destroying a still-joinable std::thread would terminate the test binary.
  pages.stop();
  serving.join();
  ASSERT_TRUE(running);
  EXPECT_NE(dom.find("接口文档加载失败：HTTP 404"), std::string::npos) << dom;
}

}  // namespace
}  // namespace vantrel::local_control
