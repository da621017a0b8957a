// The devices page in the real window against the real core, Debian's adb server, the project's fake
// device and fake scrcpy, driven as a user drives it: add the device through the dialog's address
// method, see it online, connect it from its card, find the launch bar offering the disconnect (and Tab
// reaching every control of the page), open an app in a new window from the apps panel (Tab reaching
// each of its controls), disconnect all, reorder by keyboard and find the order kept after a restart;
// rename, edit a port and delete by keyboard and find the focus on the card each time, also after a
// delete that fails. Long lists have a flow of their own (device_list.e2e.mjs).
// Usage: node devices_page.e2e.mjs <program> <fake_android_device> <fake_scrcpy> [screenshot dir]
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { connectFakeDevice, startDeviceRig, WM_SIZE } from "./adb_rig.mjs";
import { devicesPage, shooter } from "./devices_page_ui.mjs";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { freePort, startDriven, until, xpathLiteral as literal } from "./program_harness.mjs";
import { tabRound } from "./tab_round.mjs";

const [program, fakeDevice, fakeScrcpy, screenshotDir] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: devices_page.e2e.mjs <program> <fake_android_device> <fake_scrcpy> [screenshots]");

const root = flowRoot("devices-page");
const shot = shooter(screenshotDir, "real");
const page = (driver) => devicesPage(driver, shot);

test("the devices page drives the real core", async (t) => {
  const { server, device, env, appData, runs, runtimeDir, scrcpyProcess } = await startDeviceRig(t, root, {
    fakeDevice,
    fakeScrcpy,
    modes: {
      "--list-apps": {
        stdout: [
          "List of apps:",
          ` - ${"Clock".padEnd(30)} com.android.deskclock`,
          ` * ${"Settings".padEnd(30)} com.android.settings`,
          ` - ${"Maps".padEnd(30)} com.google.android.apps.maps`,
        ],
      },
    },
  });
  // The page follows the system language; these steps read the English texts.
  env.LANG = "en_US.UTF-8";
  env.LANGUAGE = "en";
  const sessionRuns = () => runs().filter((run) => !run.argv.includes("--version") && !run.argv.includes("--list-apps"));

  let session = await startDriven(program, env);

  atEnd(t, () => session.stop());
  let { driver } = session;
  let ui = page(driver);

  await t.test("the address method of the dialog adds the fake device, and its card turns online", async () => {
    await (await ui.find(ui.button("", "Add device"))).click();
    const dialog = "//div[@role='dialog']";
    await (await ui.find(`${dialog}//button[starts-with(normalize-space(.),'Manual')]`)).click();
    const ip = await ui.find(`${dialog}//label[normalize-space(.)='IP address']/following-sibling::input`);
    await ip.sendKeys("127.0.0.1");
    const port = await ui.find(`${dialog}//label[normalize-space(.)='Port']/following-sibling::input`);
    await port.clear();
    await port.sendKeys(String(device.port));
    await until("the port typed", async () => (await port.getAttribute("value")) === String(device.port) || (await driver.executeScript("return arguments[0].value", port)) === String(device.port));
    const alias = await ui.find(`${dialog}//label[normalize-space(.)='Alias']/following-sibling::input`);
    await alias.sendKeys("Fake phone");
    await shot(driver, "real-add-address");
    // Shift+Tab from the dialog's first control wraps round to its last one and stays in the dialog: the
    // window names that key "Unidentified", not "Tab".
    const focused = () =>
      driver.executeScript(`const dialog = document.querySelector("[role=dialog]");
        const controls = [...dialog.querySelectorAll("button:not([disabled]), input:not([disabled])")];
        return controls.indexOf(document.activeElement) + "/" + controls.length;`);
    await driver.executeScript(`document.querySelector("[role=dialog]").querySelector("button:not([disabled]), input:not([disabled])").focus()`);
    assert.match(await focused(), /^0\//);
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    const [index, count] = (await focused()).split("/").map(Number);
    assert.equal(index, count - 1, "Shift+Tab left the dialog or did not wrap");
    await (await ui.find(ui.button(dialog, "Add"))).click();
    await until("the dialog to close", async () => (await driver.findElements(By.xpath(dialog))).length === 0);
    await ui.find(`${ui.card("Fake phone")}//span[normalize-space(.)='Online']`);
    await ui.find(`${ui.card("Fake phone")}//span[normalize-space(.)=${literal(`127.0.0.1:${device.port}`)}]`);
  });

  await t.test("the card's connect runs scrcpy with the interface's arguments; the launch bar offers the disconnect", async () => {
    const before = sessionRuns().length;
    await (await ui.enabled(ui.button(ui.card("Fake phone"), "Connect"))).click();
    const run = await until("a scrcpy session run", () => sessionRuns()[before]);
    assert.ok(run.argv.includes("--no-audio"), JSON.stringify(run.argv));
    assert.ok(run.argv.includes(`127.0.0.1:${device.port}`) || run.argv.includes(`--serial=127.0.0.1:${device.port}`), JSON.stringify(run.argv));
    await ui.find(`${ui.card("Fake phone")}//span[normalize-space(.)='Connected']`);
    await ui.find("//div[contains(@class,'launch-bar')]//button[normalize-space(.)='Disconnect Fake phone']");
    const line = await (await ui.find("//div[contains(@class,'launch-bar')]//code")).getText();
    assert.match(line, new RegExp(`^scrcpy -s 127\\.0\\.0\\.1:${device.port} .*--no-audio`));
    await shot(driver, "real-connected");
    await tabRound(driver, "the devices page with a device connected", false);
  });

  await t.test("the apps panel lists the fake scrcpy's apps and opens one in a new window", async () => {
    await (await ui.enabled(ui.button(ui.card("Fake phone"), "Apps"))).click();
    const panel = "//div[@role='dialog' and @aria-label='Apps']";
    const maps = `${panel}//li[contains(@class,'app')][.//span[normalize-space(.)='com.google.android.apps.maps']]`;
    await ui.find(maps);
    await shot(driver, "real-apps");
    await tabRound(driver, "the apps panel", true);
    const before = sessionRuns().length;
    await (await ui.enabled(ui.button(maps, "New window"))).click();
    const run = await until("the app's new window", () => sessionRuns()[before]);
    assert.ok(run.argv.includes("--start-app=com.google.android.apps.maps"), JSON.stringify(run.argv));
    await ui.find(`${panel}//p[normalize-space(.)='Opened Maps in a new window']`);
    await (await ui.find(ui.button(panel, "Close"))).click();
  });

  await t.test("disconnect all ends every session", async () => {
    const pids = (await session.invoke("list_sessions")).value.filter((info) => info.running).map((info) => info.pid);
    assert.ok(pids.length >= 2, JSON.stringify(pids));
    const sessions = pids.map(scrcpyProcess);
    assert.ok(sessions.every(Boolean), `not every one of ${pids} is a running fake scrcpy`);
    await (await ui.enabled(ui.button("", "Disconnect all"))).click();
    await ui.find("//p[normalize-space(.)=" + literal(`Sessions ended: ${pids.length}`) + "]");
    await until("every scrcpy to end", () => sessions.every((started) => !started.running()));
    await ui.find(`${ui.card("Fake phone")}//span[normalize-space(.)='Online']`);
  });

  await t.test("a keyboard reorder is kept across a restart", async () => {
    await (await ui.find(ui.button("", "Add device"))).click();
    const dialog = "//div[@role='dialog']";
    await (await ui.find(`${dialog}//label[normalize-space(.)='Serial']/following-sibling::input`)).sendKeys("OFFLINE-SERIAL");
    await (await ui.find(`${dialog}//label[normalize-space(.)='Alias']/following-sibling::input`)).sendKeys("Spare");
    await (await ui.find(ui.button(dialog, "Add"))).click();
    await ui.find(ui.card("Spare"));
    assert.deepEqual(await ui.cardNames(), ["Fake phone", "Spare"]);

    const handle = await ui.find(ui.button(ui.card("Spare"), "Reorder Spare"));
    await driver.executeScript("arguments[0].focus()", handle);
    await driver.switchTo().activeElement().sendKeys(Key.SPACE);
    await driver.switchTo().activeElement().sendKeys(Key.ARROW_UP);
    await until("the moved order", async () => JSON.stringify(await ui.cardNames()) === JSON.stringify(["Spare", "Fake phone"]));
    await driver.switchTo().activeElement().sendKeys(Key.SPACE);
    await ui.find("//div[@role='status' and contains(normalize-space(.),'Spare dropped at position 1 of 2')]");
    await until("the order saved", () => {
      const saved = JSON.parse(fs.readFileSync(path.join(appData, "config.json"), "utf8"));
      const alias = (id) => saved.devices.find((stored) => stored.id === id)?.alias;
      return JSON.stringify(saved.deviceList.manualOrder.map(alias)) === JSON.stringify(["Spare", "Fake phone"]);
    });

    await session.stop();
    session = await startDriven(program, env);
    driver = session.driver;
    ui = page(driver);
    await ui.find(ui.card("Spare"));
    assert.deepEqual(await ui.cardNames(), ["Spare", "Fake phone"]);
    await shot(driver, "real-after-restart");
  });

  await t.test("the keyboard reaches the reasons of blocked buttons: the offline card's connect and apps, the launch bar's entry", async () => {
    const OFFLINE = "The device is offline: adb does not see it, so it cannot connect";
    const active = () =>
      driver.executeScript(`const el = document.activeElement;
        const tip = document.getElementById("app-tip-layer");
        return { text: el.textContent.trim(), blocked: el.getAttribute("aria-disabled"), described: el.getAttribute("aria-describedby"),
                 tip: tip.textContent.trim(), shown: tip.classList.contains("shown") };`);
    const tabUntil = async (what, check) => {
      for (let step = 0; step < 12; step++) {
        await driver.switchTo().activeElement().sendKeys(Key.TAB);
        const now = await active();
        if (check(now)) return now;
      }
      throw new Error(`Tab never reached ${what}: ${JSON.stringify(await active())}`);
    };
    await ui.find(`${ui.card("Spare")}//span[normalize-space(.)='Offline']`);
    const surface = await ui.find(`${ui.card("Spare")}//div[contains(@class,'card-surface')]`);
    await driver.executeScript("arguments[0].focus()", surface);
    await driver.switchTo().activeElement().sendKeys(Key.ENTER);

    const connect = await tabUntil("the connect button", (now) => now.text === "Connect");
    assert.equal(connect.blocked, "true");
    assert.equal(connect.described, "app-tip-layer");
    await until("the reason shown on focus", async () => {
      const now = await active();
      return now.shown && now.tip === OFFLINE;
    });
    await shot(driver, "real-blocked-connect-reason");
    // The restarted page's boot may still probe the runtime's version: only sessions count.
    const before = sessionRuns().length;
    await driver.switchTo().activeElement().sendKeys(Key.ENTER);
    const apps = await tabUntil("the apps button", (now) => now.text === "Apps");
    assert.equal(apps.blocked, "true");
    assert.equal(apps.tip, "The device is offline, so its apps cannot be read");
    assert.equal(sessionRuns().length, before, "a blocked connect runs nothing");

    const copy = await ui.find("//div[contains(@class,'launch-bar')]//button[contains(@class,'copy')]");
    await driver.executeScript("arguments[0].focus()", copy);
    const entry = await tabUntil("the launch bar's entry", (now) => now.text === "Connect Spare");
    assert.equal(entry.blocked, "true");
    await until("the entry's reason shown", async () => (await active()).tip === OFFLINE);
  });

  await t.test("rename, port edit and delete by keyboard leave the focus on the card", async () => {
    // A Wi-Fi device nothing answers for: offline, so its card offers the port edit.
    const [port, newPort] = [await freePort(), await freePort()];
    await session.invoke("add_device", { device: { id: "", alias: "Spare link", kind: "wifi", serial: "", ip: "127.0.0.1", port } });
    await ui.find(ui.button(ui.card("Spare link"), "Change port"));
    // A second device the server lists: the port that works, after which the device is online and its
    // card no longer offers the port edit that had the focus.
    const listening = await connectFakeDevice(server, fakeDevice, path.join(root, "second-device"), WM_SIZE);
    // The program uses the device through the server: it ends first.
    atEnd(t, async () => {
      await session.stop();
      await listening.stop();
    });
    const steps = [
      ["a rename ended by Enter", "Spare", "Rename device", ["Spare one", Key.ENTER], { card: "Spare one", label: "Rename device" }],
      ["a rename ended by Escape", "Spare one", "Rename device", ["Other", Key.ESCAPE], { card: "Spare one", label: "Rename device" }],
      ["a port edit ended by Enter", "Spare link", "Change port", [String(newPort), Key.ENTER], { card: "Spare link", label: "Change port" }],
      ["a port edit that works", "Spare link", "Change port", [String(listening.port), Key.ENTER], { card: "Spare link", label: "card" }],
      // The last card: the one before it stands in its place.
      ["a delete confirmed with the dialog's Delete", "Spare link", "Delete", [Key.TAB, Key.ENTER], { card: "Fake phone", label: "card" }],
    ];
    for (const [name, alias, label, keys, expected] of steps) {
      await ui.pressOnCard(alias, label);
      await ui.editing();
      await driver.actions().sendKeys(...keys).perform();
      await ui.focusIs(`${name}: the focus on ${expected.label} of ${expected.card}`, expected);
    }
    assert.deepEqual(await ui.cardNames(), ["Spare one", "Fake phone"]);
    await listening.stop();
  });

  await t.test("a delete that fails, while the web view takes the focus off the dialog's disabled buttons, gives it back to the card's Delete", async (st) => {
    // The device's session ignores the polite stop, so the delete runs for the core's whole grace before
    // it ends it; a directory in the configuration file's place then fails the save, and the delete.
    const scriptFile = path.join(runtimeDir, "scrcpy.json");
    const script = fs.readFileSync(scriptFile, "utf8");
    const trapping = JSON.parse(script);
    trapping.default = { ...trapping.default, onTerm: "trap" };
    fs.writeFileSync(scriptFile, JSON.stringify(trapping));
    const configFile = path.join(appData, "config.json");
    try {
      const before = sessionRuns().length;
      await (await ui.enabled(ui.button(ui.card("Fake phone"), "Connect"))).click();
      await ui.find(`${ui.card("Fake phone")}//span[normalize-space(.)='Connected']`);
      // The fake records its run once it ignores SIGTERM; a polite stop before then would end it.
      await until("the session's record", () => sessionRuns()[before]);
      fs.renameSync(configFile, `${configFile}.kept`);
      fs.mkdirSync(configFile);
      await ui.pressOnCard("Fake phone", "Delete");
      await ui.editing();
      // The delete runs for the grace only, which a loaded machine can spend on one round trip of the
      // driver: the page itself notes the dialog taking the focus while its buttons are disabled, the
      // Tab and Shift+Tab pressed meanwhile, and any focus that went behind the dialog.
      await driver.executeScript(`window.dialogTookFocus = false;
        window.lockedTabs = 0;
        window.focusBehind = null;
        const locked = () => {
          const dialog = document.querySelector("[role=dialog]");
          return dialog !== null && [...dialog.querySelectorAll("button")].every((button) => button.disabled) ? dialog : null;
        };
        document.addEventListener("focusin", (event) => {
          if (event.target === locked()) window.dialogTookFocus = true;
        }, true);
        // Where the key left the focus, once the web view has done what it does with it.
        document.addEventListener("keydown", (event) => {
          if (event.key !== "Tab" || locked() === null) return;
          window.lockedTabs++;
          setTimeout(() => {
            const dialog = locked();
            if (dialog !== null && !dialog.contains(document.activeElement)) window.focusBehind = document.activeElement?.outerHTML.slice(0, 120) ?? "none";
          });
        }, true);`);
      await driver.actions().sendKeys(Key.TAB, Key.ENTER, Key.TAB, Key.TAB).keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
      if ((await ui.focused()).dialog) await shot(driver, "real-delete-running");
      await ui.find(`${ui.card("Fake phone")}//*[contains(@class,'issue-chip')]`);
      const seen = await driver.executeScript("return { took: window.dialogTookFocus, tabs: window.lockedTabs, behind: window.focusBehind }");
      assert.equal(seen.took, true, "the dialog never held the focus while the delete ran");
      // A web view stalled for the whole grace handles the keys only once the delete has ended.
      if (seen.tabs === 0) st.diagnostic("no Tab came while the delete ran: the locked dialog's keys were not tried");
      assert.equal(seen.behind, null, "Tab took the focus behind the locked dialog");
      await ui.focusIs("the focus back on the card's Delete", { card: "Fake phone", label: "Delete" });
    } finally {
      if (fs.existsSync(`${configFile}.kept`)) {
        fs.rmdirSync(configFile);
        fs.renameSync(`${configFile}.kept`, configFile);
      }
      fs.writeFileSync(scriptFile, script);
    }
  });
});
