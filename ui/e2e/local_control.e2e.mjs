// End-to-end checks of the local control service in the real program: switched on and off through
// save_config, read over real HTTP on loopback with the discovery file's token, and ended by quitting.
// Usage: node local_control.e2e.mjs <program>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { closeMainWindow, privateEnv, readLog, request, startDriven, until } from "./program_harness.mjs";

const [program] = process.argv.slice(2);
if (!program) throw new Error("usage: local_control.e2e.mjs <program>");

const root = flowRoot("local-control");

// One GET with exactly the headers given (no Origin, no others beyond Node's Host and Connection).
const get = (baseUrl, pathname, headers) => request("GET", baseUrl, pathname, { headers });

test("the local control service in the real program", async (t) => {
  const { env, appData, logDir } = privateEnv(path.join(root, "user"));
  const discoveryFile = path.join(appData, "tovu-local.json");
  const { driver, app, invoke, stop } = await startDriven(program, env);
  atEnd(t, stop);

  const statusWords = () => driver.executeScript("return window.__localControl.map((payload) => payload.status)");
  const setSwitch = async (on) => {
    const config = (await invoke("get_config")).value;
    config.externalControl.tovuEnabled = on;
    assert.deepEqual(await invoke("save_config", { config }), { ok: true, value: null });
  };

  await t.test("starts switched off", async () => {
    await driver.executeScript(`
      window.__localControl = [];
      window.vantrel.listen("local-control-status", (event) => window.__localControl.push(event.payload));`);
    await invoke("plugin:event|listen", { event: "local-control-status" });
    assert.deepEqual(await invoke("get_local_control_status"), { ok: true, value: { status: "disabled" } });
    assert.equal(fs.existsSync(discoveryFile), false);
    const added = await invoke("add_device", {
      device: { id: "", alias: "Pixel 7", kind: "usb", serial: "R58M", ip: "", port: 0 },
    });
    assert.equal(added.ok, true, JSON.stringify(added));
  });

  let baseUrl;
  let token;
  await t.test("switching on through a save starts the service and writes the discovery file", async () => {
    await driver.executeScript("window.__localControl.length = 0");
    await setSwitch(true);
    const words = await until("the service running", async () => {
      const seen = await statusWords();
      return seen.includes("running") || seen.includes("error") ? seen : null;
    });
    // A "disabled" of the start's own apply may still come in after the list was cleared on a busy machine.
    const leadingOff = words.findIndex((word) => word !== "disabled");
    assert.deepEqual(words.slice(leadingOff), ["starting", "running"], words.join());
    const running = (await driver.executeScript("return window.__localControl")).at(-1);
    assert.match(running.baseUrl, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.equal(running.apiDocsUrl, `${running.baseUrl}/api-docs`);
    assert.deepEqual(await invoke("get_local_control_status"), { ok: true, value: running });

    assert.equal(fs.statSync(discoveryFile).mode & 0o777, 0o600);
    const discovery = JSON.parse(fs.readFileSync(discoveryFile, "utf8"));
    assert.equal(discovery.baseUrl, running.baseUrl);
    baseUrl = discovery.baseUrl;
    token = discovery.token;
    assert.ok(token.length > 0);
    assert.equal(JSON.parse(fs.readFileSync(path.join(appData, "config.json"), "utf8")).externalControl.lastPort,
                 Number(new URL(baseUrl).port));
  });

  await t.test("a client with the token reads the device list over loopback", async () => {
    const answer = await get(baseUrl, "/v1/state", { Authorization: `Bearer ${token}` });
    assert.equal(answer.status, 200, answer.body);
    assert.equal(answer.headers["content-type"], "application/json");
    const state = JSON.parse(answer.body);
    assert.equal(state.protocolVersion, 1);
    assert.equal(typeof state.probed, "boolean");
    assert.equal(state.devices.length, 1);
    const [device] = state.devices;
    assert.equal(device.alias, "Pixel 7");
    assert.equal(device.kind, "usb");
    assert.equal(device.connectionId, "R58M");
    assert.ok(["offline", "unknown"].includes(device.status), device.status);

    const refused = await get(baseUrl, "/v1/state", {});
    assert.equal(refused.status, 401);
    assert.equal(readLog(logDir).includes(token), false);
  });

  await t.test("switching off through a save stops the service and removes the discovery file", async () => {
    await driver.executeScript("window.__localControl.length = 0");
    await setSwitch(false);
    await until("the disabled status", async () => (await statusWords()).includes("disabled"));
    // Every apply with the switch off says "disabled"; nothing may start again.
    const words = await statusWords();
    assert.ok(words.length > 0 && words.every((word) => word === "disabled"), words.join());
    await until("the discovery file gone", () => !fs.existsSync(discoveryFile));
    await assert.rejects(get(baseUrl, "/v1/state", { Authorization: `Bearer ${token}` }));
  });

  await t.test("quitting with the service on ends promptly and removes the discovery file", async () => {
    await driver.executeScript("window.__localControl.length = 0");
    await setSwitch(true);
    await until("the service running again", async () => (await statusWords()).includes("running"));
    assert.equal(fs.existsSync(discoveryFile), true);
    await closeMainWindow(driver, app);
    await stop();
    assert.equal(fs.existsSync(discoveryFile), false);
    assert.match(readLog(logDir).trimEnd(), /\[INFO\] \[app\] 应用退出$/);
  });
});
