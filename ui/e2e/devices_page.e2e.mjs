// The devices page in the real window against the real core, Debian's adb server, the project's fake
// device and fake scrcpy, driven as a user drives it: add the device through the dialog's address
// method, see it online, connect it from its card, find the launch bar offering the disconnect (and Tab
// reaching every control of the page), open an app in a new window from the apps panel (Tab reaching
// each of its controls), disconnect all, reorder by keyboard and find the order kept after a restart;
// rename, edit a port and delete by keyboard and find the focus on the card each time, also after a
// delete that fails; with twelve devices saved, and then with a list long enough to draw far cards as
// stand-ins, reach every card with Tab and scroll the list without meeting a blank card, and find the
// focus back on a card's button after its dialog, though the card moved away meanwhile.
// Usage: node devices_page.e2e.mjs <program> <fake_android_device> <fake_scrcpy> [screenshot dir]
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import { connectFakeDevice, startDeviceRig, WM_SIZE } from "./adb_rig.mjs";
import { freePort, startDriven, tempRoot, until, xpathLiteral as literal } from "./program_harness.mjs";
import { tabRound } from "./tab_round.mjs";

const [program, fakeDevice, fakeScrcpy, screenshotDir] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: devices_page.e2e.mjs <program> <fake_android_device> <fake_scrcpy> [screenshots]");

const root = tempRoot("devices-page");

async function shot(driver, name) {
  if (!screenshotDir) return;
  fs.mkdirSync(path.join(screenshotDir, "devices"), { recursive: true });
  fs.writeFileSync(path.join(screenshotDir, "devices", `${name}.png`), Buffer.from(await driver.takeScreenshot(), "base64"));
}

let failures = 0;

function page(driver) {
  // An element that does not come leaves a picture of the window behind.
  const find = (xpath) =>
    until(`the element ${xpath}`, async () => {
      const found = await driver.findElements(By.xpath(xpath));
      for (const element of found) if (await element.isDisplayed().catch(() => false)) return element;
      return null;
    }).catch(async (error) => {
      await shot(driver, `real-failed-${++failures}`).catch(() => {});
      throw error;
    });
  const card = (alias) =>
    `//li[contains(@class,'device-card')][.//span[contains(@class,'alias') and normalize-space(.)=${literal(alias)}]]`;
  const button = (scope, label) =>
    `${scope}//button[normalize-space(.)=${literal(label)} or @aria-label=${literal(label)}]`;
  const enabled = (xpath) =>
    until(`${xpath} to be enabled`, async () => {
      const element = await find(xpath);
      // A blocked button may keep its focus (aria-disabled) and then ignores a click.
      return (await element.isEnabled()) && (await element.getAttribute("aria-disabled")) !== "true" ? element : null;
    });
  const cardNames = () =>
    driver.executeScript("return [...document.querySelectorAll('.device-card .alias')].map((node) => node.textContent)");
  // The control that has the focus: its card's name, and its own name ("card" for the card's surface);
  // `dialog` when the focus is on a dialog itself.
  const focused = () =>
    driver.executeScript(`const active = document.activeElement;
      const card = active?.closest(".device-list > li[data-device-id]");
      return { card: card?.querySelector(".alias")?.textContent ?? null,
               label: active?.classList.contains("card-surface") ? "card" : (active?.getAttribute("aria-label") ?? active?.textContent.trim() ?? null),
               dialog: active?.getAttribute("role") === "dialog" };`);
  const focusIs = (what, expected) =>
    until(what, async () => {
      const now = await focused();
      return now.card === expected.card && now.label === expected.label && !now.dialog;
    });
  // As a keyboard user: from the card's surface, Tab to its control named `label`, and Enter.
  const pressOnCard = async (alias, label) => {
    await driver.executeScript("arguments[0].focus()", await find(`${card(alias)}//div[contains(@class,'card-surface')]`));
    for (let step = 0; step < 12; step++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      const now = await focused();
      if (now.card === alias && now.label === label) return driver.actions().sendKeys(Key.ENTER).perform();
    }
    throw new Error(`Tab never reached ${label} on ${alias}: ${JSON.stringify(await focused())}`);
  };
  // The focus in the field of an edit, or in a dialog.
  const editing = () =>
    until("the field or the dialog", () =>
      driver.executeScript(`return document.activeElement?.tagName === "INPUT" || document.activeElement?.closest("[role=dialog]") !== null`),
    );
  return { find, card, button, enabled, cardNames, focused, focusIs, pressOnCard, editing };
}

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

  t.after(() => session.stop());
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
    const run = await until("the app's new window", () => sessionRuns()[before], 20000);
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
    const before = runs().length;
    await driver.switchTo().activeElement().sendKeys(Key.ENTER);
    const apps = await tabUntil("the apps button", (now) => now.text === "Apps");
    assert.equal(apps.blocked, "true");
    assert.equal(apps.tip, "The device is offline, so its apps cannot be read");
    assert.equal(runs().length, before, "a blocked connect runs nothing");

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
    t.after(() => listening.stop());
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

  await t.test("a delete that fails, while the web view takes the focus off the dialog's disabled buttons, gives it back to the card's Delete", async () => {
    // The device's session ignores the polite stop, so the delete runs for the core's whole grace before
    // it ends it; a directory in the configuration file's place then fails the save, and the delete.
    const scriptFile = path.join(runtimeDir, "scrcpy.json");
    const script = fs.readFileSync(scriptFile, "utf8");
    const trapping = JSON.parse(script);
    trapping.default = { ...trapping.default, onTerm: "trap" };
    fs.writeFileSync(scriptFile, JSON.stringify(trapping));
    const configFile = path.join(appData, "config.json");
    try {
      await (await ui.enabled(ui.button(ui.card("Fake phone"), "Connect"))).click();
      await ui.find(`${ui.card("Fake phone")}//span[normalize-space(.)='Connected']`);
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
      assert.ok(seen.tabs > 0, "no Tab came while the delete ran");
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

  // Saved USB devices the server does not list: offline cards with their controls.
  const addSaved = async (from, to) => {
    // A few at a time, each batch well inside the driver's script time-out.
    if (to - from >= 10) {
      for (let start = from; start <= to; start += 10) await addSaved(start, Math.min(start + 9, to));
      return;
    }
    const failed = await driver.executeAsyncScript(
      `const [from, to, done] = arguments;
       (async () => {
         for (let number = from; number <= to; number++) {
           await window.vantrel.invoke("add_device", {
             device: { id: "", alias: "Saved " + number, kind: "usb", serial: "SAVED-" + number, ip: "", port: 0 },
           });
         }
       })().then(() => done(null), (error) => done(JSON.stringify(error)));`,
      from,
      to,
    );
    assert.equal(failed, null);
  };
  const items = () => driver.executeScript("return document.querySelectorAll('.device-list > li[data-device-id]').length");
  // Tab from the page's first control until the focus has left the list past its last card; gives each
  // card the focus was in, and whether a focus rested on a stand-in.
  const tabThroughList = async (count) => {
    await driver.executeScript("arguments[0].focus()", await ui.find(ui.button("", "Add device")));
    const reached = [];
    let onStandIn = 0;
    for (let press = 0; press < count * 12 + 40; press++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      const focused = await driver.executeScript(`
        const card = document.activeElement?.closest(".device-list > li[data-device-id]");
        return card ? { id: card.dataset.deviceId, drawn: card.classList.contains("device-card") } : null;`);
      if (focused && !focused.drawn) onStandIn++;
      if (focused && reached.at(-1) !== focused.id) reached.push(focused.id);
      if (!focused && reached.length > 0) break;
    }
    return { reached, onStandIn };
  };
  const listedIds = () => driver.executeScript("return [...document.querySelectorAll('.device-list > li[data-device-id]')].map((item) => item.dataset.deviceId)");
  // Scrolls the list's section most of a view at a time to the end; after each step, once the page has
  // settled, every item in view is a drawn card showing its name.
  const scrollThrough = async (name) => {
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 0");
    for (let step = 0; ; step++) {
      await until(`the cards in view drawn at step ${step}`, () =>
        driver.executeScript(`
          const view = document.querySelector("#page-devices").getBoundingClientRect();
          return [...document.querySelectorAll(".device-list > li[data-device-id]")].every((item) => {
            const box = item.getBoundingClientRect();
            if (box.bottom <= view.top || box.top >= view.bottom) return true;
            // Drawn, and neither skipped by the engine's own lazy painting nor hidden.
            const alias = item.querySelector(".alias");
            return item.classList.contains("device-card") && alias?.checkVisibility({ contentVisibilityAuto: true, opacityProperty: true, visibilityProperty: true }) === true;
          });`),
      );
      if (step === 2) await shot(driver, `${name}-scrolled`);
      const moved = await driver.executeScript(`
        const section = document.querySelector("#page-devices");
        const before = section.scrollTop;
        section.scrollTop += section.clientHeight * 0.9;
        return section.scrollTop !== before;`);
      if (!moved) break;
    }
    await shot(driver, `${name}-scrolled-to-end`);
  };

  await t.test("with twelve devices saved, Tab from the top reaches a control on every card and scrolling shows no blank card", async () => {
    await addSaved(3, 12);
    await session.stop();
    session = await startDriven(program, env);
    driver = session.driver;
    ui = page(driver);
    await ui.find(ui.card("Saved 12"));
    await until("twelve cards", async () => (await items()) === 12);
    await shot(driver, "real-twelve");
    const { reached, onStandIn } = await tabThroughList(12);
    assert.deepEqual(reached, await listedIds());
    assert.equal(onStandIn, 0);
    await shot(driver, "real-twelve-tabbed");
    await scrollThrough("real-twelve");
  });

  await t.test("a list long enough for stand-ins: scrolled to, every card is drawn; Tab and Shift+Tab onto a stand-in reach its card", async () => {
    await addSaved(13, 110);
    await until("110 items", async () => (await items()) === 110, 60000);
    await until("far cards drawn as stand-ins", async () => (await driver.findElements(By.css("li.stand-in"))).length > 0);
    await scrollThrough("real-long");
    const ids = await listedIds();
    const focusedIn = () =>
      driver.executeScript(`
        const card = document.activeElement?.closest(".device-list > li.device-card");
        return card ? { id: card.dataset.deviceId, label: document.activeElement.getAttribute("aria-label") ?? document.activeElement.textContent.trim() } : null;`);

    // The focus holds its card drawn while the list scrolls away; Tab from its last control meets the
    // next card's stand-in, which draws the card and gives the focus to its first control.
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 0");
    const firstDelete = await ui.find(ui.button(`//li[@data-device-id=${literal(ids[0])}]`, "Delete"));
    await driver.executeScript("arguments[0].focus()", firstDelete);
    // The engine may bring the focused control into view after the script has run: scroll until it stays.
    await until("the second card a stand-in", () =>
      driver.executeScript(
        `document.querySelector('#page-devices').scrollTop = 1e9;
         return document.querySelector('li.stand-in[data-device-id="' + CSS.escape(arguments[0]) + '"]') !== null;`,
        ids[1],
      ),
    );
    await driver.actions().sendKeys(Key.TAB).perform();
    await until("the focus on the second card's surface", async () => {
      const focused = await focusedIn();
      return focused?.id === ids[1] && (await driver.executeScript("return document.activeElement.classList.contains('card-surface')"));
    });
    await shot(driver, "real-long-tab");

    // Shift+Tab from the launch bar onto the last card's stand-in lands on that card's last control.
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 0");
    await until("the last card a stand-in", async () => (await driver.findElements(By.css(`li.stand-in[data-device-id="${ids.at(-1)}"]`))).length === 1);
    const after = await until("a control after the list", () =>
      driver.executeScript(`return [...document.querySelectorAll(".launch-bar button, .launch-bar [tabindex='0']")].find((element) => !element.disabled) ?? null`),
    );
    await driver.executeScript("arguments[0].focus()", after);
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    await until("the focus on the last card's last control", async () => {
      const focused = await focusedIn();
      return focused?.id === ids.at(-1) && focused.label === "Delete";
    });
    await shot(driver, "real-long-shift-tab");
  });

  await t.test("sorted by status, the parameters dialog gives the focus back to its card's button after the device went offline and its card moved away", async () => {
    // Descending (Status chosen twice): the offline devices first, the one online last.
    for (const direction of ["first", "last"]) {
      await (await ui.find("//div[contains(@class,'sort')]//*[@role='combobox']")).click();
      await (await ui.find("//*[@role='option'][starts-with(normalize-space(.),'Status')]")).click();
      await until(`Fake phone ${direction}`, async () => {
        const names = await driver.executeScript(`return [...document.querySelectorAll(".device-list > li[data-device-id]")]
          .map((item) => item.querySelector(".alias")?.textContent ?? item.getAttribute("aria-label").split(" · ")[0])`);
        return names[direction === "first" ? 0 : names.length - 1] === "Fake phone";
      });
    }
    const placeOfPhone = () =>
      driver.executeScript(`return [...document.querySelectorAll(".device-list > li[data-device-id]")]
        .findIndex((item) => (item.querySelector(".alias")?.textContent ?? item.getAttribute("aria-label").split(" · ")[0]) === "Fake phone")`);
    await driver.executeScript("document.querySelector('#page-devices').scrollTop = 1e9");
    const params = await ui.find(ui.button(ui.card("Fake phone"), "Parameters"));
    await driver.executeScript("arguments[0].focus()", params);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await ui.find("//div[@role='dialog' and .//h2[normalize-space(.)='Device parameters']]");
    // The device leaves adb: offline, its card goes up among the offline ones, far above the view.
    await server.adb("disconnect", `127.0.0.1:${device.port}`);
    await until("the card moved among the offline devices", async () => (await placeOfPhone()) === 1);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await ui.focusIs("the focus back on the card's Parameters", { card: "Fake phone", label: "Parameters" });
  });
});
