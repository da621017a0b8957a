// The harness itself, against a small page of its own: it must catch what page tests rely on it to
// catch (a policy violation, an uncaught error, a stray console error, an unnamed control, a page wider
// than the window) and emulate the web view's zoom as the program does.
import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { harnessForFile, until } from "./harness.mjs";

const dist = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-harness-page-"));
const screenshotDir = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-harness-shots-"));
const page = (body) =>
  `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Fixture</title>` +
  `<link rel="icon" href="data:,"><script type="module" src="/main.js"></script></head><body><main><h1>Fixture</h1>${body}</main></body></html>`;
fs.writeFileSync(path.join(dist, "index.html"), page(`<p id="version"></p>`));
fs.writeFileSync(path.join(dist, "inline.html"), page(`<script>document.title = "ran";</script>`));
fs.writeFileSync(path.join(dist, "wide.css"), ".x { width: 3000px; }");
fs.writeFileSync(
  path.join(dist, "wide.html"),
  page(`<div class="x">wide</div>`).replace("</head>", `<link rel="stylesheet" href="/wide.css"></head>`),
);
fs.writeFileSync(path.join(dist, "later.html"), page(`<p id="later"></p>`).replace("/main.js", "/later-entry.js"));
fs.mkdirSync(path.join(dist, "assets"));
fs.writeFileSync(
  path.join(dist, "later-entry.js"),
  `const { text } = await import("./assets/later-chunk.js");
   document.getElementById("later").textContent = text;
   await window.vantrel.invoke("plugin:window|show");`,
);
fs.writeFileSync(path.join(dist, "assets", "later-chunk.js"), `export const text = "loaded on demand";`);
fs.writeFileSync(path.join(dist, "unnamed.html"), page(`<button></button>`));
fs.writeFileSync(path.join(dist, "missing.html"), page(`<img alt="gone" src="/gone.png">`));
fs.writeFileSync(
  path.join(dist, "main.js"),
  `const query = new URLSearchParams(location.search);
   const bridge = window.vantrel;
   bridge.invoke("plugin:app|version").then((version) => {
     const out = document.getElementById("version");
     if (out) out.textContent = "v" + version;
   });
   if (query.has("zoom")) await bridge.invoke("plugin:webview|set_webview_zoom", { value: Number(query.get("zoom")) });
   if (query.has("log")) console.error(query.get("log"), { code: "config.saveFailed" });
   if (query.has("throw")) setTimeout(() => { throw new Error("boom"); });
   await bridge.invoke("plugin:window|show");`,
);

const harness = harnessForFile({ dist, screenshotDir });
after(() => {
  fs.rmSync(dist, { recursive: true, force: true });
  fs.rmSync(screenshotDir, { recursive: true, force: true });
});

describe("the harness", () => {
  test("runs the page against the fake host, recording its calls, under the program's policy", async (t) => {
    const opened = await harness.open(t, { answers: { "plugin:app|version": { value: "9.9.9" } } });
    await opened.page.getByText("v9.9.9").waitFor();
    const calls = await opened.calls();
    assert.deepEqual(
      calls.map((call) => call.command),
      ["plugin:app|version", "plugin:window|show"],
    );
    const response = await opened.page.evaluate(async () => {
      const answer = await fetch("/index.html");
      return answer.headers.get("content-security-policy");
    });
    assert.match(response, /^default-src 'self'; script-src 'self'; style-src 'self';/);
    await opened.checkAccessibility("the fixture page");
    await opened.assertNoHorizontalOverflow("the fixture page");
  });

  test("serves a chunk the page loads on demand with its type and the program's headers", async (t) => {
    const opened = await harness.open(t, { path: "/later.html" });
    await opened.page.getByText("loaded on demand").waitFor();
    const headers = await opened.page.evaluate(async () => {
      const answer = await fetch("/assets/later-chunk.js");
      return Object.fromEntries(["content-type", "content-security-policy", "x-content-type-options"].map((name) => [name, answer.headers.get(name)]));
    });
    assert.equal(headers["content-type"], "text/javascript; charset=utf-8");
    assert.match(headers["content-security-policy"], /^default-src 'self'; script-src 'self';/);
    assert.equal(headers["x-content-type-options"], "nosniff");
  });

  test("runs a test's own set-up in the page before the page's scripts", async (t) => {
    const opened = await harness.open(t, {
      setup: (host, testing, version) => host.answer("plugin:app|version", testing.ok(version)),
      setupArg: "1.2.3",
      storage: { "vantrel-ui-lang": "zh" },
    });
    await opened.page.getByText("v1.2.3").waitFor();
    assert.equal(await opened.page.evaluate(() => localStorage.getItem("vantrel-ui-lang")), "zh");
  });

  test("emulates the web view's zoom: a smaller layout drawn larger, in the screenshot too", async (t) => {
    const cases = [
      { zoom: 1, layout: [1000, 720] },
      { zoom: 1.15, layout: [870, 626] },
      { zoom: 1.5, layout: [667, 480] },
    ];
    for (const { zoom, layout } of cases) {
      const opened = await harness.open(t, { path: `/index.html?zoom=${zoom}` });
      const seen = await opened.page.evaluate(() => [innerWidth, innerHeight, devicePixelRatio]);
      assert.deepEqual(seen.slice(0, 2), layout, `zoom ${zoom}`);
      assert.ok(Math.abs(seen[2] - zoom) < 1e-6, `device scale ${seen[2]} at zoom ${zoom}`);
      assert.deepEqual(await opened.argsOf("plugin:webview|set_webview_zoom"), [{ value: zoom }]);
      const file = await opened.screenshot(`zoom-${zoom}`);
      const png = fs.readFileSync(file);
      const width = png.readUInt32BE(16);
      assert.ok(Math.abs(width - 1000) <= 1, `screenshot ${width} px wide at zoom ${zoom}`);
    }
    // The program's bridge refuses a zoom that is no positive number, and so does the emulation; the
    // page's own await of it is then an uncaught rejection, which the harness reports.
    const refused = await harness.open(null, { path: "/index.html?zoom=0", waitFor: "load" });
    await until("the refusal", () => refused.errors.length > 0);
    assert.deepEqual(await refused.page.evaluate(() => [innerWidth, devicePixelRatio]), [1000, 1]);
    await assert.rejects(refused.close(), /expected a positive number/);
  });

  test("fails a page with anything wrong besides the frame's own logs", async () => {
    const cases = [
      { name: "an inline script refused by the policy", path: "/inline.html", error: /violates the following Content Security Policy directive 'script-src 'self''/ },
      { name: "an uncaught exception", path: "/index.html?throw", error: /uncaught: Error: boom/ },
      { name: "a console error of its own", path: "/index.html?log=oops", error: /console error: oops/ },
      { name: "a missing asset", path: "/missing.html", error: /HTTP 404: .*\/gone\.png/ },
    ];
    for (const c of cases) {
      const opened = await harness.open(null, { path: c.path });
      await until(c.name, () => opened.errors.length > 0);
      await assert.rejects(opened.close(), c.error, c.name);
    }
    const logging = await harness.open(null, { path: `/index.html?log=${encodeURIComponent("保存配置失败")}` });
    await until("the log", () => logging.logs.length > 0);
    assert.match(logging.logs[0], /^保存配置失败/);
    await logging.close();
  });

  test("fails an unnamed control and a page wider than its window", async (t) => {
    const unnamed = await harness.open(t, { path: "/unnamed.html" });
    await assert.rejects(unnamed.checkAccessibility("unnamed"), /critical button-name/);
    const wide = await harness.open(t, { path: "/wide.html" });
    await assert.rejects(wide.assertNoHorizontalOverflow("wide"), /is 30\d\d px wide in a 1000 px window/);
  });
});

