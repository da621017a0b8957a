// End-to-end checks of the command table through the real program's bridge: WebKitWebDriver drives its
// main web view (a build with automation) while the official release host is a loopback HTTPS server.
// Usage: node commands.e2e.mjs <program>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { closeMainWindow, privateEnv, readLog, startDriven, until } from "./program_harness.mjs";
import { startReleaseServer } from "./release_server.mjs";

const [program] = process.argv.slice(2);
if (!program) throw new Error("usage: commands.e2e.mjs <program>");

const root = flowRoot("commands");

test("commands through the real bridge", async (t) => {
  const releases = await startReleaseServer(path.join(root, "releases"));
  atEnd(t, () => releases.close());
  const { env, appData, logDir } = privateEnv(path.join(root, "user"));
  env.VANTREL_TEST_RELEASE_SITE = releases.base;
  env.VANTREL_TEST_RELEASE_API = releases.base;
  env.VANTREL_TEST_CA_FILE = releases.caFile;
  const configFile = path.join(appData, "config.json");
  fs.mkdirSync(appData, { recursive: true });
  fs.writeFileSync(configFile, "{ broken");
  const runtimeDir = path.join(appData, "scrcpy-linux-x86_64-v5.0.1");

  const { driver, app, invoke, stop } = await startDriven(program, env);
  atEnd(t, stop);

  // The page's load fills the factory configuration's option defaults into its store without saving;
  // the first save keeps the broken file aside before it writes, and the core names the copy.
  const keptAside = () => fs.readdirSync(appData).filter((name) => name.startsWith("config.json.broken-"));

  await t.test("starts on factory defaults and keeps a broken configuration aside at the first save", async () => {
    const log = await until("the configuration warning", () => {
      const text = readLog(logDir);
      return text.includes("[WARN] [config] 读取配置失败，按出厂默认启动：") ? text : null;
    });
    assert.ok(log.indexOf("[INFO] [app] 应用启动 v2.7.0") < log.indexOf("[WARN] [config] 读取配置失败，按出厂默认启动："), log);
    const error = /读取配置失败，按出厂默认启动：(.+)/.exec(log)[1].trim();
    assert.deepEqual(await invoke("get_config_read_failure"), { ok: true, value: { path: configFile, error, keptAs: null, replaced: false } });
    // The page has loaded the configuration once its store holds the failure; nothing was written.
    await until("the page's load", () =>
      driver.executeScript(`const pinia = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia;
        return pinia._s.get("config")?.readFailure?.path ?? null;`),
    );
    assert.equal(fs.readFileSync(configFile, "utf8"), "{ broken");
    assert.deepEqual(keptAside(), []);

    const config = (await invoke("get_config")).value;
    assert.deepEqual(await invoke("save_config", { config }), { ok: true, value: null });
    const [kept] = keptAside();
    assert.equal(fs.readFileSync(path.join(appData, kept), "utf8"), "{ broken");
    assert.equal(JSON.parse(fs.readFileSync(configFile, "utf8")).schemaVersion, 1);
    assert.deepEqual(await invoke("get_config_read_failure"), {
      ok: true,
      value: { path: configFile, error, keptAs: path.join(appData, kept), replaced: true },
    });
  });

  await t.test("answers an inline and a task command, and the framework's errors", async () => {
    const config = await invoke("get_config");
    assert.equal(config.ok, true);
    assert.equal(config.value.schemaVersion, 1);
    assert.deepEqual(await invoke("get_env_status"), {
      ok: true,
      value: {
        dir: runtimeDir,
        dirHint: "$XDG_DATA_HOME/Vantrel2/scrcpy-{OS}-v{Version}",
        ready: false,
        missing: ["scrcpy", "adb"],
        isCustom: false,
      },
    });
    assert.deepEqual(await invoke("rename_device", { id: "dev-1" }), {
      ok: false,
      error: "invalid args `alias` for command `rename_device`: command rename_device missing required key alias",
    });
    const statuses = await invoke("get_device_status");
    assert.equal(statuses.ok, true);
    assert.deepEqual(statuses.value.devices, []);
    assert.equal(typeof statuses.value.statusSequence, "number");
    assert.deepEqual(await invoke("list_sessions"), { ok: true, value: [] });
    assert.deepEqual(await invoke("plugin:window|is_decorated"), { ok: true, value: false });
  });

  await t.test("a save writes the configuration over a readable file without setting another aside", async () => {
    const config = (await invoke("get_config")).value;
    config.ui.theme = "dark";
    assert.deepEqual(await invoke("save_config", { config }), { ok: true, value: null });
    assert.equal(JSON.parse(fs.readFileSync(configFile, "utf8")).ui.theme, "dark");
    const kept = keptAside();
    assert.equal(kept.length, 1);
    assert.equal(fs.readFileSync(path.join(appData, kept[0]), "utf8"), "{ broken");
  });

  await t.test("installs the runtime through the bridge, verified against the official host", async () => {
    // Only the loopback host may be reached: the factory mirrors go first.
    for (const url of (await invoke("get_proxy_list")).value.proxies) {
      assert.equal((await invoke("remove_proxy_address", { url })).ok, true);
    }
    assert.deepEqual((await invoke("get_proxy_list")).value.proxies, []);
    await driver.executeScript(`
      window.__installPhases = [];
      window.vantrel.listen("scrcpy-install-progress", (event) => window.__installPhases.push(event.payload.phase));`);
    await invoke("plugin:event|listen", { event: "scrcpy-install-progress" });

    const outcome = await invoke("start_scrcpy_install", { mode: "bestFit" });
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    assert.equal(outcome.value.status, "done");
    assert.equal(outcome.value.verified, true);
    assert.equal(outcome.value.version, "5.0.1");
    assert.deepEqual(outcome.value.channelView, { kind: "official" });
    assert.deepEqual(releases.requests, [
      "/Genymobile/scrcpy/releases/download/v5.0.1/scrcpy-linux-x86_64-v5.0.1.tar.gz",
      "/Genymobile/scrcpy/releases/download/v5.0.1/SHA256SUMS.txt",
    ]);
    const phases = await until("the last progress event", async () => {
      const seen = await driver.executeScript("return window.__installPhases");
      return seen.includes("done") ? seen : null;
    });
    assert.equal(phases.at(-1), "done");

    const status = await invoke("get_env_status");
    assert.equal(status.value.ready, true);
    assert.deepEqual(status.value.missing, []);
    assert.deepEqual(await invoke("get_compat_status"), {
      ok: true,
      value: { bestFit: "5.0.1", installed: "5.0.1", status: "ok", direction: "equal" },
    });
    assert.ok(fs.statSync(path.join(runtimeDir, "scrcpy")).mode & 0o100);
  });

  await t.test("ends with its last log line", async () => {
    await closeMainWindow(driver, app);
    await stop();
    assert.match(readLog(logDir).trimEnd(), /\[INFO\] \[app\] 应用退出$/);
  });
});
