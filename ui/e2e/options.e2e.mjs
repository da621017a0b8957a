// End-to-end run of the option pages in the real window against the real core: edits on the video and
// advanced pages and in a device's parameters dialog reach config.json after the save delay, and the
// arguments the interface shows for that device are the ones scrcpy gets, whether the interface starts
// the session or the local control service does with the core's own builder. Recording switched on goes
// to the built-in file in the user's videos folder, in the launch bar and in the core's builder alike.
// Usage: node options.e2e.mjs <program> <fake_android_device> <fake_scrcpy>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { startDeviceRig } from "./adb_rig.mjs";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { finders, request, startDriven, until } from "./program_harness.mjs";

const [program, fakeDevice, fakeScrcpy] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: options.e2e.mjs <program> <fake_android_device> <fake_scrcpy>");

const root = flowRoot("options");

const post = (baseUrl, pathname, token) => request("POST", baseUrl, pathname, { token, limitMs: 20000 });

const readJson = (file) => {
  try {
    return JSON.parse(fs.readFileSync(file, "utf8"));
  } catch {
    return null;
  }
};

// What a session got besides the serial and the window place the core adds when the arguments set none.
function sessionArgs(run, connectionId) {
  const argv = [...run.argv];
  assert.deepEqual(argv.slice(0, 2), ["-s", connectionId], JSON.stringify(argv));
  const rest = argv.slice(2);
  while (rest.length > 0 && /^--window-[xy]=\d+$/.test(rest.at(-1))) rest.pop();
  return rest;
}

test("option edits in the real window reach config.json and the sessions of both builders", async (t) => {
  const { device, env, appData, runs, scrcpyProcess } = await startDeviceRig(t, root, { fakeDevice, fakeScrcpy });
  const configFile = path.join(appData, "config.json");
  // The user's videos folder as the desktop names it; the built-in recording file goes there.
  fs.writeFileSync(path.join(env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_VIDEOS_DIR="$HOME/Filme"\n');
  const builtinRecordFile = path.join(env.HOME, "Filme", "session.mp4");

  const { driver, invoke, stop } = await startDriven(program, env);
  atEnd(t, stop);
  // The page's own stores, for what a page of another area does (the devices page opens the dialog
  // and connects through these same actions).
  const store = (name, action, args) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const pinia = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia;
       const store = pinia._s.get(arguments[0]);
       Promise.resolve()
         .then(() => store[arguments[1]](...arguments[2]))
         .then(() => done({ ok: true }), (error) => done({ ok: false, error: JSON.stringify(error) ?? String(error) }));`,
      name,
      action,
      args,
    );
  // A page's section shows before its form has loaded (the later pages load on their own), so a field is
  // waited for, not expected at the show.
  const { waitFor } = finders(driver);
  const fieldOf = async (scope, label) => {
    const labelElement = await waitFor(`the field ${label}`, `${scope}//label[normalize-space()="${label}"]`);
    return driver.findElement(By.id(await labelElement.getAttribute("for")));
  };
  const goTo = async (index, pageId) => {
    await driver.findElement(By.css(`nav button:nth-of-type(${index})`)).click();
    await until(`the ${pageId} page`, async () => driver.findElement(By.css(`#page-${pageId}`)).isDisplayed());
  };

  let deviceId;
  const connectionId = `127.0.0.1:${device.port}`;
  await t.test("a device listed by the adb server is idle in the page", async () => {
    const added = await invoke("add_device", {
      device: { id: "", alias: "Fake", kind: "wifi", serial: "", ip: "127.0.0.1", port: device.port },
    });
    assert.equal(added.ok, true, JSON.stringify(added));
    deviceId = added.value.devices.find((stored) => stored.alias === "Fake").id;
    await until("the page to list the device as idle", () =>
      driver.executeScript(
        `const pinia = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia;
         return pinia._s.get("devices").statuses[arguments[0]] === "idle";`,
        deviceId,
      ));
  });

  await t.test("edits on the video and advanced pages reach config.json after the save delay", async () => {
    await goTo(3, "video");
    const maxFps = await fieldOf("//section[@id='page-video']", "--max-fps");
    await maxFps.sendKeys(Key.END);
    const crop = await fieldOf("//section[@id='page-video']", "--crop W:H:X:Y");
    await crop.sendKeys("1224:1440:0:0");
    let saved = await until("the video edits in config.json", () => {
      const config = readJson(configFile);
      return config?.defaults?.video?.crop === "1224:1440:0:0" && config.defaults.video.maxFps === 240 ? config : null;
    });
    // The first edit wrote the whole group.
    assert.deepEqual(Object.keys(saved.defaults.video).sort(), [
      "angle", "bitrate", "crop", "hwdec", "maxFps", "maxSize", "renderFit", "videoBuffer", "videoCodec", "videoEncoder",
    ]);

    await goTo(8, "advanced");
    const custom = await waitFor("the custom arguments field", "//section[@id='page-advanced']//textarea");
    await custom.sendKeys("--max-size 1024 --fullscreen");
    saved = await until("the custom arguments in config.json", () => {
      const config = readJson(configFile);
      return config?.defaults?.advanced?.customArgs === "--max-size 1024 --fullscreen" ? config : null;
    });
    assert.equal(saved.defaults.advanced.port, "27183:27199");
  });

  let shownArgs;
  await t.test("the device's own maximum size from its dialog wins over the custom one", async () => {
    assert.deepEqual(await store("paramsDialog", "open", [deviceId]), { ok: true });
    await until("the dialog", async () => (await driver.findElements(By.css("[role=dialog]"))).length > 0);
    const dialog = "//div[@role='dialog']";
    const maxSize = await fieldOf(dialog, "--max-size");
    await maxSize.sendKeys(Key.END);
    const saved = await until("the device's entry in config.json", () => {
      const config = readJson(configFile);
      return config?.overrides?.[deviceId] ? config : null;
    });
    assert.deepEqual(saved.overrides[deviceId], { enabled: true, values: { video: { maxSize: 2560 } } });
    const command = await driver.findElement(By.css(".params-command"));
    await until("the command with the device's size", async () => (await command.getText()).includes("-m 2560"));
    assert.equal(
      (await command.getText()).replace(/\s+/g, " ").trim(),
      `scrcpy -s ${connectionId} -m 2560 --max-fps=240 --crop=1224:1440:0:0 --no-audio --fullscreen`,
    );
    // One element per argument (the first is the serial): "-m 2560" is a single argument.
    const parts = await command.findElements(By.css(".params-arg"));
    shownArgs = (await Promise.all(parts.map((part) => part.getText()))).slice(1);
    assert.deepEqual(shownArgs, ["-m 2560", "--max-fps=240", "--crop=1224:1440:0:0", "--no-audio", "--fullscreen"]);
    await driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
  });

  await t.test("a connect from the page starts scrcpy with the arguments it shows", async () => {
    assert.deepEqual(await store("deviceCommands", "connect", [deviceId]), { ok: true });
    const run = await until("the fake scrcpy's first session", () => runs().find((entry) => entry.argv[0] === "-s"));
    const session = scrcpyProcess(run.pid);
    assert.ok(session, `no fake scrcpy runs as ${run.pid}`);
    assert.deepEqual(sessionArgs(run, connectionId), shownArgs);
    const stopped = await invoke("disconnect_device", { deviceId });
    assert.equal(stopped.ok, true, JSON.stringify(stopped));
    await until("the session to end", () => !session.running());
  });

  await t.test("the core's own builder gives the same arguments through the local control service", async () => {
    const config = (await invoke("get_config")).value;
    assert.deepEqual(config.overrides[deviceId], { enabled: true, values: { video: { maxSize: 2560 } } });
    config.externalControl.tovuEnabled = true;
    assert.deepEqual(await invoke("save_config", { config }), { ok: true, value: null });
    const discoveryFile = path.join(appData, "tovu-local.json");
    const { baseUrl, token } = await until("the discovery file", () => fs.existsSync(discoveryFile) && readJson(discoveryFile));
    await until("the device idle again", async () => (await invoke("get_device_status")).value.statuses[deviceId] === "idle");

    const connected = await post(baseUrl, `/v1/devices/${encodeURIComponent(deviceId)}/connect`, token);
    assert.equal(connected.status, 200, connected.body);
    const sessions = await until("the fake scrcpy's second session", () => {
      const started = runs().filter((entry) => entry.argv[0] === "-s");
      return started.length >= 2 ? started : null;
    });
    assert.deepEqual(sessionArgs(sessions[1], connectionId), shownArgs);
    const session = scrcpyProcess(sessions[1].pid);
    assert.ok(session, `no fake scrcpy runs as ${sessions[1].pid}`);
    const disconnected = await post(baseUrl, `/v1/devices/${encodeURIComponent(deviceId)}/disconnect`, token);
    assert.equal(disconnected.status, 200, disconnected.body);
    await until("the session to end", () => !session.running());
  });

  await t.test("recording switched on goes to the user's videos folder in the launch bar and the core's builder", async () => {
    // A page is drawn on its first visit: an element not there yet is looked for again.
    const findSoon = (what, locator) =>
      until(what, async () => (await driver.findElements(locator))[0] ?? null);
    await driver.findElement(By.css("nav button:nth-of-type(6)")).click();
    await (await findSoon("the record switch", By.css("#page-record [role=switch]"))).click();
    const saved = await until("recording on in config.json", () => {
      const config = readJson(configFile);
      return config?.defaults?.record?.recordOn === true ? config : null;
    });
    // The first edit of the group stored the built-in file with it; nothing else of the answer was saved.
    assert.equal(saved.defaults.record.recordPath, builtinRecordFile);
    assert.equal("builtinRecordPath" in saved, false);

    // Selected as a click on its card selects it.
    assert.deepEqual(await store("devices", "select", [deviceId]), { ok: true });
    const line = await findSoon("the launch bar", By.css(".launch-bar .command"));
    await until("--record in the launch bar", async () => (await line.getText()).includes("--record="));
    const shown = (await line.getText()).replace(/\s+/g, " ").trim();
    assert.ok(shown.includes(` --record=${builtinRecordFile} --record-format=mp4`), shown);
    assert.ok(path.isAbsolute(builtinRecordFile) && builtinRecordFile.startsWith(env.HOME), builtinRecordFile);

    // The local control service builds from the saved configuration with the core's own builder. The
    // page's save may have carried its own view of the service's switch (off), and a switch is applied
    // after its save has answered: the service is switched off until its discovery file has gone, then
    // on, so the file read is the one it now listens with.
    const config = (await invoke("get_config")).value;
    assert.equal(config.defaults.record.recordOn, true);
    const discoveryFile = path.join(appData, "tovu-local.json");
    config.externalControl.tovuEnabled = false;
    assert.deepEqual(await invoke("save_config", { config }), { ok: true, value: null });
    await until("the discovery file to go", () => !fs.existsSync(discoveryFile));
    config.externalControl.tovuEnabled = true;
    assert.deepEqual(await invoke("save_config", { config }), { ok: true, value: null });
    const { baseUrl, token } = await until("the discovery file", () => fs.existsSync(discoveryFile) && readJson(discoveryFile));
    await until("the device idle again", async () => (await invoke("get_device_status")).value.statuses[deviceId] === "idle");
    const before = runs().filter((entry) => entry.argv[0] === "-s").length;
    const connected = await post(baseUrl, `/v1/devices/${encodeURIComponent(deviceId)}/connect`, token);
    assert.equal(connected.status, 200, connected.body);
    const run = await until("the fake scrcpy's recording session", () => {
      const started = runs().filter((entry) => entry.argv[0] === "-s");
      return started.length > before ? started.at(-1) : null;
    });
    assert.equal(["scrcpy", "-s", connectionId, ...sessionArgs(run, connectionId)].join(" "), shown);
    const session = scrcpyProcess(run.pid);
    assert.ok(session, `no fake scrcpy runs as ${run.pid}`);
    const disconnected = await post(baseUrl, `/v1/devices/${encodeURIComponent(deviceId)}/disconnect`, token);
    assert.equal(disconnected.status, 200, disconnected.body);
    await until("the session to end", () => !session.running());
  });
});
