/*
 * Builds the OpenAPI 3.1 description of the local control service, plus the static page that shows
 * it. operation_object gives each path its tag, a path parameter for device actions, and one
 * response per status. Every error response points at the ErrorBody schema, and schemas defines
 * the four bodies that responses refer to. ordered_json keeps insertion order, so the dumped text
 * lists keys in the order the code adds them. Both texts are built on the first request and then
 * returned as the same cached string.
 */
#include "local_control/api_documents.hpp"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::local_control {

namespace {

using nlohmann::ordered_json;

// Every $ref is this prefix plus a schema name: for example, "ErrorBody" gives
// "#/components/schemas/ErrorBody". The page's script keeps only the part after the last slash
// when naming a type.
constexpr std::string_view kSchemaPrefix = "#/components/schemas/";

// A content map with the single media type application/json, whose schema is a reference and never
// an inline schema.
ordered_json json_content(std::string_view schema) {
  ordered_json reference = ordered_json::object();
  reference["$ref"] = std::string(kSchemaPrefix) + std::string(schema);
  ordered_json media = ordered_json::object();
  media["schema"] = reference;
  ordered_json content = ordered_json::object();
  content["application/json"] = media;
  return content;
}

// A response object made of the description plus JSON content referencing `schema`; every response
// built here, success or error, has a body.
ordered_json response(std::string_view description, std::string_view schema) {
  ordered_json out = ordered_json::object();
  out["description"] = description;
  out["content"] = json_content(schema);
  return out;
}

// One row of the path table; its fields are copied into the operation object, and device_action
// decides the extra parameter and error rows.
struct Operation {
  std::string_view summary;
  std::string_view operation_id;
  std::string_view success;
  std::string_view success_schema;
  // True for connect and disconnect: adds the required deviceId path parameter and the 404, 409
  // and 422 responses.
  bool device_action;
  std::string_view conflict;  // the 409 description of a device action
};

ordered_json operation_object(const Operation& operation) {
  ordered_json out = ordered_json::object();
  // Every operation carries the single tag declared at the end of the document.
  out["tags"] = ordered_json::array({"local-control"});
  out["summary"] = operation.summary;
  out["operationId"] = operation.operation_id;
  if (operation.device_action) {
    ordered_json parameter = ordered_json::object();
    // This name must match the {deviceId} placeholder in the path keys.
    parameter["name"] = "deviceId";
    parameter["in"] = "path";
    parameter["description"] = "Vantrel 设备身份";
    parameter["required"] = true;
    parameter["schema"] = ordered_json::object({{"type", "string"}});
    out["parameters"] = ordered_json::array({parameter});
  }
  ordered_json responses = ordered_json::object();
  // The 200 response is added first, so it comes first among the responses in the dump.
  responses["200"] = response(operation.success, operation.success_schema);
  struct ErrorRow {
    std::string_view status;
    std::string_view description;
    bool actions_only;
  };
  // Rows are in status order. The state operation drops the three action-only rows, leaving 200
  // and six errors, while connect and disconnect get 200 and nine errors.
  const std::array rows = {
      ErrorRow{"400", "请求格式不正确", false},       ErrorRow{"401", "访问凭据无效或已撤销", false},
      ErrorRow{"403", "Host 或 Origin 不受许可", false}, ErrorRow{"404", "设备不存在", true},
      ErrorRow{"409", operation.conflict, true},       ErrorRow{"422", "设备操作失败", true},
      ErrorRow{"429", "请求过于频繁", false},          ErrorRow{"500", "本地控制服务内部错误", false},
      ErrorRow{"503", "本地控制服务暂不可用", false},
  };
  for (const ErrorRow& row : rows) {
    // operation.conflict is only read for device actions, so the state operation's conflict text
    // never reaches the document.
    if (row.actions_only && !operation.device_action) continue;
    // All error bodies share the ErrorBody schema; only the description differs by status.
    responses[std::string(row.status)] = response(row.description, "ErrorBody");
  }
  out["responses"] = responses;
  return out;
}

// A schema naming only a JSON type, for example {"type":"boolean"}.
ordered_json typed(std::string_view type) { return ordered_json::object({{"type", type}}); }

// A type list allowing a string or null, which is how JSON Schema in OpenAPI 3.1 marks a value as
// nullable.
ordered_json nullable_text() {
  return ordered_json::object({{"type", ordered_json::array({"string", "null"})}});
}

// An object schema whose required list keeps the order given, separate from the order the
// properties were added; the list is always present, and empty when nothing is required.
ordered_json object_schema(std::initializer_list<std::string_view> required, ordered_json properties) {
  ordered_json out = ordered_json::object();
  out["type"] = "object";
  out["required"] = ordered_json::array();
  for (std::string_view name : required) out["required"].push_back(name);
  out["properties"] = std::move(properties);
  return out;
}

// The four component schemas, keyed by the names that the references point at.
ordered_json schemas() {
  ordered_json out = ordered_json::object();

  ordered_json error_body = ordered_json::object();
  error_body["code"] = typed("string");
  error_body["message"] = typed("string");
  error_body["retryable"] = typed("boolean");
  // All three error fields are required.
  out["ErrorBody"] = object_schema({"code", "message", "retryable"}, error_body);

  ordered_json action = ordered_json::object();
  action["changed"] = typed("boolean");
  action["deviceId"] = typed("string");
  action["status"] = typed("string");
  // warning may be null, and it is the one property of ExternalActionResult left out of the
  // required list.
  action["warning"] = nullable_text();
  out["ExternalActionResult"] = object_schema({"deviceId", "status", "changed"}, action);

  ordered_json device = ordered_json::object();
  // Five string properties are added in alphabetical order; the required list names the same five
  // in a different order.
  for (std::string_view name : {"alias", "connectionId", "id", "kind", "status"}) device[std::string(name)] = typed("string");
  out["ExternalDevice"] = object_schema({"id", "alias", "kind", "connectionId", "status"}, device);

  ordered_json state = ordered_json::object();
  ordered_json devices = typed("array");
  // devices is an array whose items reference ExternalDevice using the same prefix.
  devices["items"] = ordered_json::object({{"$ref", std::string(kSchemaPrefix) + "ExternalDevice"}});
  state["devices"] = devices;
  state["error"] = nullable_text();
  state["probed"] = typed("boolean");
  // protocolVersion is a non-negative 32-bit integer, and statusSequence below is a non-negative
  // 64-bit one.
  ordered_json protocol = typed("integer");
  protocol["format"] = "int32";
  protocol["minimum"] = 0;
  state["protocolVersion"] = protocol;
  state["stale"] = typed("boolean");
  ordered_json sequence = typed("integer");
  sequence["format"] = "int64";
  sequence["minimum"] = 0;
  state["statusSequence"] = sequence;
  // error, which may be null, is the only one of the six state properties that is not required.
  out["ExternalState"] = object_schema({"protocolVersion", "statusSequence", "probed", "stale", "devices"}, state);
  return out;
}

// Assembles the document in the key order openapi, info, paths, components, security, tags, and
// dumps it indented by two spaces.
std::string build_openapi_document() {
  ordered_json document = ordered_json::object();
  document["openapi"] = "3.1.0";
  ordered_json info = ordered_json::object();
  info["title"] = "Vantrel Local Control API";
  info["description"] = "本机设备状态查询、连接与断开接口；所有设备接口均要求 Bearer 认证。";
  info["contact"] = ordered_json::object({{"name", "Vantrel"}});
  info["license"] = ordered_json::object({{"name", ""}});
  info["version"] = "1";
  document["info"] = info;

  ordered_json paths = ordered_json::object();
  // Both device actions are POSTs on a path with the {deviceId} placeholder; only their conflict
  // texts differ.
  paths["/v1/devices/{deviceId}/connect"]["post"] = operation_object(
      {"使用已保存参数连接设备", "connect", "连接处理完成", "ExternalActionResult", true, "设备不可连接或操作冲突"});
  paths["/v1/devices/{deviceId}/disconnect"]["post"] = operation_object(
      {"断开设备全部运行会话", "disconnect", "断开处理完成", "ExternalActionResult", true, "设备操作冲突"});
  // The state read is a GET with no path parameter, so it lists only the six general errors.
  paths["/v1/state"]["get"] =
      operation_object({"读取设备列表与当前状态", "state_handler", "当前设备状态快照", "ExternalState", false, ""});
  document["paths"] = paths;

  ordered_json components = ordered_json::object();
  components["schemas"] = schemas();
  ordered_json bearer = ordered_json::object();
  bearer["type"] = "http";
  bearer["scheme"] = "bearer";
  bearer["bearerFormat"] = "opaque";
  // One HTTP bearer scheme named bearer_auth; the security entry below refers to it by that name.
  components["securitySchemes"] = ordered_json::object({{"bearer_auth", bearer}});
  document["components"] = components;

  // Top-level security applies bearer_auth with an empty scope list to every operation, since no
  // operation sets its own.
  document["security"] = ordered_json::array({ordered_json::object({{"bearer_auth", ordered_json::array()}})});
  ordered_json tag = ordered_json::object();
  tag["name"] = "local-control";
  tag["description"] = "本机设备控制";
  document["tags"] = ordered_json::array({tag});
  // By default nlohmann writes non-ASCII text, such as the Chinese descriptions, as raw UTF-8
  // rather than as escapes.
  return document.dump(2);
}

// A page with its styles and script inline. The script fetches /api-docs/openapi.json with caching
// off and renders one card per path and method, with paths sorted and methods in a fixed order,
// followed by one table per schema with names sorted. All text from the JSON is set through
// textContent, so it is shown as text rather than parsed as markup. No operation sets
// x-bearer-auth to false, so every card shows the bearer note. A failed fetch or a non-OK status
// replaces the loading line with the error text.
constexpr std::string_view kDocsPage = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vantrel API 文档</title>
<style>
:root {
  color-scheme: light dark;
  --bg: #f2f4f7;
  --panel: #ffffff;
  --panel-2: #f7f8fa;
  --border: #dfe3ea;
  --text: #1d2330;
  --dim: #5b6577;
  --faint: #8a93a3;
  --accent: #6366f1;
  --accent-soft: rgba(99, 102, 241, 0.12);
  --code-bg: #eef0f5;
  --get: #059669;
  --post: #2563eb;
  --danger: #dc2626;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #0b0d11;
    --panel: #171b22;
    --panel-2: #1e232c;
    --border: #2a303b;
    --text: #e6e9ef;
    --dim: #a3abb9;
    --faint: #6f7887;
    --accent: #6366f1;
    --accent-soft: rgba(99, 102, 241, 0.2);
    --code-bg: #232833;
    --get: #34d399;
    --post: #60a5fa;
    --danger: #f87171;
  }
}
* { box-sizing: border-box; }
body {
  margin: 0;
  background: var(--bg);
  color: var(--text);
  font: 14px/1.55 system-ui, -apple-system, "Segoe UI", "Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", sans-serif;
}
.page { max-width: 980px; margin: 0 auto; padding: 24px 16px 48px; }
header { display: flex; align-items: flex-start; gap: 16px; }
header .titles { flex: 1; }
h1 { margin: 0; font-size: 24px; }
.version { margin-left: 8px; font-size: 13px; color: var(--accent); background: var(--accent-soft); border-radius: 6px; padding: 1px 8px; vertical-align: middle; }
.version:empty { display: none; }
.description { margin: 6px 0 0; color: var(--dim); }
a { color: var(--accent); }
.notice { margin: 16px 0; padding: 10px 14px; border: 1px solid var(--border); border-radius: 8px; background: var(--panel-2); color: var(--dim); }
.card { margin: 16px 0; padding: 16px; border: 1px solid var(--border); border-radius: 10px; background: var(--panel); }
.op-head { display: flex; align-items: center; gap: 10px; flex-wrap: wrap; }
.badge { font-weight: 600; font-size: 12px; color: #fff; border-radius: 5px; padding: 2px 8px; background: var(--faint); }
.badge.get { background: var(--get); }
.badge.post { background: var(--post); }
.badge.delete { background: var(--danger); }
.path { font-family: ui-monospace, "Cascadia Code", Consolas, monospace; background: var(--code-bg); border-radius: 5px; padding: 1px 6px; }
.summary { margin-left: auto; color: var(--dim); }
h3 { margin: 14px 0 6px; font-size: 14px; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; padding: 6px 8px; border-bottom: 1px solid var(--border); vertical-align: top; }
th { color: var(--faint); font-weight: 500; }
.auth { margin-top: 12px; color: var(--dim); font-size: 13px; }
.status.error { color: var(--danger); }
</style>
</head>
<body>
<div class="page">
<header>
<div class="titles">
<h1><span id="title">Vantrel API</span><span class="version" id="version"></span></h1>
<p class="description" id="description"></p>
</div>
<a href="/api-docs/openapi.json">openapi.json</a>
</header>
<div class="notice">只读接口文档：不包含访问凭据，也不提供在线调用。</div>
<main id="main"><p class="status" id="status">正在加载接口文档…</p></main>
</div>
<script>
(function () {
  "use strict";
  var METHODS = ["get", "post", "put", "patch", "delete", "head", "options"];

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function schemaType(schema) {
    if (!schema || typeof schema !== "object") return "—";
    if (schema.$ref) return String(schema.$ref).split("/").pop();
    if (schema.type === "array") return "array<" + schemaType(schema.items) + ">";
    if (schema.type) {
      var name = Array.isArray(schema.type) ? schema.type.join(" | ") : String(schema.type);
      return schema.format ? name + " (" + schema.format + ")" : name;
    }
    var members = schema.oneOf || schema.anyOf;
    if (Array.isArray(members)) return members.map(schemaType).join(" | ");
    return "—";
  }

  function table(headings, rows) {
    var node = el("table");
    var head = el("tr");
    headings.forEach(function (h) { head.appendChild(el("th", null, h)); });
    node.appendChild(head);
    rows.forEach(function (cells) {
      var row = el("tr");
      cells.forEach(function (c) { row.appendChild(el("td", null, c)); });
      node.appendChild(row);
    });
    return node;
  }

  function operationCard(path, method, op) {
    var card = el("section", "card");
    var head = el("div", "op-head");
    head.appendChild(el("span", "badge " + method, method.toUpperCase()));
    head.appendChild(el("span", "path", path));
    head.appendChild(el("span", "summary", op.summary || ""));
    card.appendChild(head);
    if (op.description) card.appendChild(el("p", null, op.description));
    card.appendChild(el("h3", null, "参数"));
    card.appendChild(table(["名称", "位置", "类型", "说明"], (op.parameters || []).map(function (p) {
      return [p.name + (p.required ? " *" : ""), p.in || "", schemaType(p.schema), p.description || ""];
    })));
    card.appendChild(el("h3", null, "响应"));
    var responses = op.responses || {};
    card.appendChild(table(["状态", "说明", "响应体"], Object.keys(responses).map(function (code) {
      var r = responses[code] || {};
      var json = r.content && r.content["application/json"];
      return [code, r.description || "", json ? schemaType(json.schema) : "—"];
    })));
    if (op.security || op["x-bearer-auth"] !== false) {
      card.appendChild(el("p", "auth", "设备接口需要 Authorization: Bearer <本次运行凭据>。文档页本身不提供凭据。"));
    }
    return card;
  }

  function modelCard(schemas) {
    var card = el("section", "card");
    card.appendChild(el("h2", null, "数据模型"));
    Object.keys(schemas).sort().forEach(function (name) {
      var schema = schemas[name] || {};
      card.appendChild(el("h3", null, name));
      var props = schema.properties;
      if (props && Object.keys(props).length) {
        var required = schema.required || [];
        card.appendChild(table(["字段", "类型", "说明"], Object.keys(props).map(function (key) {
          return [key + (required.indexOf(key) >= 0 ? " *" : ""), schemaType(props[key]), props[key].description || ""];
        })));
      } else {
        card.appendChild(el("p", null, schema.description || "—"));
      }
    });
    return card;
  }

  function render(doc) {
    var info = doc.info || {};
    var title = info.title || "Vantrel API";
    document.title = title + " · 文档";
    document.getElementById("title").textContent = title;
    document.getElementById("version").textContent = info.version ? "v" + info.version : "";
    document.getElementById("description").textContent = info.description || "";
    var main = document.getElementById("main");
    main.textContent = "";
    var paths = doc.paths || {};
    Object.keys(paths).sort().forEach(function (path) {
      METHODS.forEach(function (method) {
        if (paths[path][method]) main.appendChild(operationCard(path, method, paths[path][method]));
      });
    });
    main.appendChild(modelCard((doc.components && doc.components.schemas) || {}));
  }

  fetch("/api-docs/openapi.json", { cache: "no-store" })
    .then(function (response) {
      if (!response.ok) throw new Error("HTTP " + response.status);
      return response.json();
    })
    .then(render)
    .catch(function (error) {
      var status = document.getElementById("status");
      if (!status) {
        status = el("p", "status");
        document.getElementById("main").appendChild(status);
      }
      status.className = "status error";
      status.textContent = "接口文档加载失败：" + (error && error.message ? error.message : String(error));
    });
})();
</script>
</body>
</html>
)html";

}  // namespace

// Built on the first call; the language guarantees the static is initialised only once even when
// first calls race, and later calls return the same string.
const std::string& openapi_document() {
  static const std::string document = build_openapi_document();
  return document;
}

// The page is copied into a static string once, so callers get a std::string reference just as
// openapi_document gives.
const std::string& api_docs_page() {
  static const std::string page(kDocsPage);
  return page;
}

}  // namespace vantrel::local_control
