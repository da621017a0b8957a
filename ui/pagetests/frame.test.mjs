// The interface's frame in headless Chromium against the fake host: boot with a stored configuration,
// the top bar, the sidebar by keyboard, both languages and themes, the stored and configured scale, a
// failed load and a failed save, closing, and the window buttons.
import { before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { LARGE_VIEWPORT, harnessForFile, until } from "./harness.mjs";
import { BACKGROUND, PAGES, button, expectPage, isFocused, lastTrayLabels } from "./frame_helpers.mjs";

const harness = harnessForFile();
let en;
let zh;

describe("the frame", () => {
  before(() => {
    ({ en, zh } = harness.texts);
  });

  test("boots with a stored configuration and shows its devices and environment", async (t) => {
    const opened = await harness.open(t, { language: "en", viewport: LARGE_VIEWPORT });
    await button(opened, "3 devices · 2 online · 1 connected").waitFor();
    await button(opened, en["topbar.envReady"]).waitFor();
    await expectPage(opened, "devices", en);
    const commands = new Set((await opened.calls()).map((call) => call.command));
    for (const command of [
      "get_config",
      "get_device_status",
      "list_sessions",
      "get_proxy_list",
      "plugin:app|version",
      "get_compat_status",
      "get_env_status",
      "get_tray_status",
      "get_local_control_status",
      "plugin:window|is_decorated",
      "plugin:window|show",
    ]) {
      assert.ok(commands.has(command), `the boot asked for ${command}`);
    }
    assert.deepEqual(await lastTrayLabels(opened), { show: en["tray.menu.show"], quit: en["tray.menu.quit"] });
    // A clean boot saves nothing, logs nothing and shows no notice.
    assert.ok(!commands.has("save_config"));
    assert.deepEqual(opened.logs, []);
    assert.equal(await opened.page.getByRole("alert").count(), 0);
    await opened.screenshot("boot-large-dark-en");
  });

  test("the top bar follows what the core reports", async (t) => {
    const one = structuredClone(harness.testing.sampleConfig());
    one.devices = one.devices.slice(0, 1);
    one.deviceList.manualOrder = [one.devices[0].id];
    const status = harness.testing.sampleDeviceStatus(one);
    status.statuses = { [one.devices[0].id]: "offline" };
    const cases = [
      {
        name: "one offline device, a runtime of another version",
        answers: {
          get_config: { value: one },
          get_device_status: { value: status },
          get_compat_status: { value: { bestFit: "5.0.1", installed: "4.0", status: "mismatch", direction: "older" } },
        },
        pill: "1 device · 0 online · 0 connected",
        chip: en["topbar.envMismatch"],
      },
      {
        name: "no runtime",
        answers: {
          get_env_status: {
            value: { dir: "", dirHint: "", ready: false, missing: ["adb", "scrcpy"], isCustom: false },
          },
        },
        pill: "3 devices · 2 online · 1 connected",
        chip: en["topbar.envNotReady"],
      },
    ];
    for (const c of cases) {
      const opened = await harness.open(t, { language: "en", answers: c.answers });
      await button(opened, c.pill).waitFor();
      await button(opened, c.chip).waitFor();
      // The chips open the pages they tell of, by keyboard as by pointer.
      await button(opened, c.chip).focus();
      await opened.page.keyboard.press("Enter");
      await expectPage(opened, "environment", en);
      await button(opened, c.pill).focus();
      await opened.page.keyboard.press("Space");
      await expectPage(opened, "devices", en);
    }
  });

  test("Tab reaches every sidebar item in order, and Enter or Space opens its page", async (t) => {
    const opened = await harness.open(t, { language: "en" });
    await button(opened, en["topbar.envReady"]).waitFor();
    await opened.page.keyboard.press("Tab");
    assert.ok(await isFocused(button(opened, en["about.dialogLabel"])), "the brand block comes first");
    for (const [index, [id, label]] of PAGES.entries()) {
      await opened.page.keyboard.press("Tab");
      assert.ok(await isFocused(button(opened, en[label])), `Tab reaches ${id}`);
      await opened.page.keyboard.press(index % 2 === 0 ? "Enter" : "Space");
      await expectPage(opened, id, en);
    }
    // The about item opens its dialog over the page, not a page of its own; closing it gives the focus back.
    await opened.page.keyboard.press("Tab");
    const about = button(opened, en["nav.about"]);
    assert.ok(await isFocused(about));
    await opened.page.keyboard.press("Enter");
    const dialog = opened.page.getByRole("dialog", { name: en["about.dialogLabel"] });
    await dialog.waitFor();
    await expectPage(opened, "settings", en);
    await opened.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await until("the focus back on the about item", () => isFocused(about));
    // The collapse button folds the sidebar to its icons; the items keep their names.
    await opened.page.keyboard.press("Tab");
    const collapse = button(opened, en["sidebar.collapse"]);
    assert.ok(await isFocused(collapse));
    await opened.page.keyboard.press("Space");
    assert.equal(await collapse.getAttribute("aria-expanded"), "false");
    await button(opened, en["nav.video"]).click();
    await expectPage(opened, "video", en);
    await opened.assertNoHorizontalOverflow("the collapsed sidebar");
    await opened.screenshot("sidebar-collapsed-dark-en-100");
  });

  test("speaks the configured language, or the system's, everywhere including the tray", async (t) => {
    const cases = [
      { language: "zh", locale: "en-US", texts: () => zh, lang: "zh-CN" },
      { language: "en", locale: "zh-CN", texts: () => en, lang: "en" },
      { language: "system", locale: "zh-CN", texts: () => zh, lang: "zh-CN" },
      { language: "system", locale: "en-GB", texts: () => en, lang: "en" },
      // A configured language other than the two counts as the system's.
      { language: "fr", locale: "zh-TW", texts: () => zh, lang: "zh-CN" },
    ];
    for (const c of cases) {
      const texts = c.texts();
      const opened = await harness.open(t, { language: c.language, locale: c.locale });
      await button(opened, texts["topbar.envReady"]).waitFor();
      for (const [, label] of PAGES) await button(opened, texts[label]).waitFor();
      const name = `${c.language} on ${c.locale}`;
      assert.equal(await opened.page.evaluate(() => document.documentElement.lang), c.lang, name);
      assert.deepEqual(
        await lastTrayLabels(opened),
        { show: texts["tray.menu.show"], quit: texts["tray.menu.quit"] },
        name,
      );
    }
  });

  test("takes the configured theme, or the system's colour scheme", async (t) => {
    const cases = [
      { theme: "dark", colorScheme: "light", effective: "dark" },
      { theme: "light", colorScheme: "dark", effective: "light" },
      { theme: "system", colorScheme: "light", effective: "light" },
      { theme: "system", colorScheme: "dark", effective: "dark" },
      { theme: "sepia", colorScheme: "light", effective: "light" },
    ];
    for (const c of cases) {
      const opened = await harness.open(t, { language: "en", theme: c.theme, colorScheme: c.colorScheme });
      await button(opened, en["topbar.envReady"]).waitFor();
      const seen = await opened.page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        background: getComputedStyle(document.body).backgroundColor,
      }));
      assert.deepEqual(seen, { theme: c.effective, background: BACKGROUND[c.effective] }, `${c.theme} on ${c.colorScheme}`);
    }
  });

  // The configuration is held back, as a slow core would: until it answers, the page has only the
  // system's preference, and its first frame must already wear that theme, never the dark one first.
  test("a start in the system's light scheme is light from its first frame", async (t) => {
    const opened = await harness.open(t, {
      language: "en",
      theme: "system",
      colorScheme: "light",
      setup: (host) => {
        host.hold("get_config");
        window.vantrelThemesSeen = [];
        new MutationObserver((records) => {
          for (const record of records) window.vantrelThemesSeen.push(record.target.getAttribute("data-theme"));
        }).observe(document, { attributes: true, attributeFilter: ["data-theme"], subtree: true });
      },
    });
    const look = () =>
      opened.page.evaluate(() => ({
        themes: window.vantrelThemesSeen,
        background: getComputedStyle(document.body).backgroundColor,
        panel: getComputedStyle(document.documentElement).getPropertyValue("--panel").trim(),
      }));
    await opened.page.locator(".app").waitFor();
    assert.deepEqual(await look(), { themes: ["light"], background: BACKGROUND.light, panel: "#fff" });
    await opened.screenshot("startup-light-en-100");
    await opened.release("get_config");
    await button(opened, en["topbar.envReady"]).waitFor();
    assert.deepEqual(await look(), { themes: ["light"], background: BACKGROUND.light, panel: "#fff" });
  });

  test("applies the stored scale before it shows the window, then the configured one", async (t) => {
    const cases = [
      { stored: "130", configured: "130", beforeShow: [1.3], after: [1.3] },
      { stored: "130", configured: "100", beforeShow: [1.3], after: [1.3, 1] },
      { stored: "bogus", configured: "150", beforeShow: [], after: [1.5] },
    ];
    for (const c of cases) {
      const name = `stored ${c.stored}, configured ${c.configured}`;
      // The configuration is held back until the window shows, as a slow core would.
      const opened = await harness.open(t, {
        language: "en",
        scale: c.configured,
        storage: { "vantrel-ui-scale": c.stored },
        setup: (host) => host.hold("get_config"),
      });
      const zooms = async () => (await opened.argsOf("plugin:webview|set_webview_zoom")).map((args) => args.value);
      assert.deepEqual(await zooms(), c.beforeShow, name);
      await opened.release("get_config");
      await button(opened, en["topbar.envReady"]).waitFor();
      await opened.waitForCalls("plugin:webview|set_webview_zoom", c.after.length);
      assert.deepEqual(await zooms(), c.after, name);
      assert.equal(await opened.page.evaluate(() => localStorage.getItem("vantrel-ui-scale")), c.configured, name);
    }
  });

  test("a failed load shows its error with a retry and saves nothing", async (t) => {
    const cases = [
      { name: "a plain text", error: { error: "读取配置文件失败：权限不足" }, reason: "读取配置文件失败：权限不足" },
      {
        name: "a user error with a detail",
        error: { error: { code: "device.notFound", params: {}, detail: "x" } },
        reason: `${en["device.notFound"]}${en["common.detailSeparator"]}x`,
      },
      { name: "an answer that is no configuration", error: { value: "not a configuration" }, reason: "not a configuration" },
    ];
    for (const [index, c] of cases.entries()) {
      const opened = await harness.open(t, { language: "en", answers: { get_config: c.error } });
      const notice = opened.page.getByRole("alert");
      await notice.getByText(en["config.loadFailed"].split("(")[0], { exact: false }).waitFor();
      assert.match(await notice.textContent(), new RegExp(escape(c.reason)), c.name);
      assert.ok(opened.logs.some((log) => log.startsWith("加载配置失败")), c.name);
      await opened.screenshot(`load-failed-${index + 1}-dark-en-100`);
      // The frame's close flushes the configuration: the factory one in view must not be written.
      await button(opened, en["window.close"]).click();
      await opened.waitForCalls("plugin:window|destroy");
      const commands = (await opened.calls()).map((call) => call.command);
      assert.ok(commands.includes("mark_app_exiting"), c.name);
      assert.ok(!commands.includes("save_config"), `${c.name}: nothing saved`);
    }

    // Trying again loads the stored configuration; the notice goes and still nothing is written.
    const opened = await harness.open(t, { language: "en", answers: { get_config: { error: "busy" } } });
    const retry = button(opened, en["config.loadRetry"]);
    await retry.waitFor();
    await opened.answer("get_config", { value: harness.testing.sampleConfig() });
    await retry.focus();
    await opened.page.keyboard.press("Enter");
    await retry.waitFor({ state: "detached" });
    await button(opened, "3 devices · 2 online · 1 connected").waitFor();
    assert.equal(await opened.page.getByRole("alert").count(), 0);
    assert.equal((await opened.argsOf("get_config")).length, 2);
    assert.deepEqual(await opened.argsOf("save_config"), []);
  });

  test("a failed save is shown, and closing tries the save again", async (t) => {
    // An automatic check at launch records its time as an edit, which is saved 400 ms later.
    const config = harness.testing.sampleConfig();
    config.update = { autoCheck: true, frequency: "launch", lastCheckedAt: null };
    const opened = await harness.open(t, {
      language: "en",
      config,
      answers: { save_config: { error: "写入配置文件失败：磁盘已满" } },
    });
    const line = `${en["config.saveFailed"]}${en["common.detailSeparator"]}写入配置文件失败：磁盘已满`;
    await opened.page.getByRole("alert").getByText(line, { exact: true }).waitFor();
    assert.ok(opened.logs.some((log) => log.startsWith("保存配置失败")));
    const [saved] = await opened.argsOf("save_config");
    assert.equal(typeof saved.config.update.lastCheckedAt, "number");
    await opened.screenshot("save-failed-dark-en-100");

    await opened.answer("save_config", { value: null });
    await button(opened, en["window.close"]).click();
    const [, again] = await opened.waitForCalls("save_config", 2);
    assert.deepEqual(again, saved);
    await opened.waitForCalls("plugin:window|destroy");
    await opened.page.getByRole("alert").getByText(line).waitFor({ state: "detached" });
  });

  test("closing hides to the tray only when asked and the tray is there, else quits", async (t) => {
    const cases = [
      { name: "close to tray off", closeToTray: false, tray: true, hides: false },
      { name: "close to tray on", closeToTray: true, tray: true, hides: true },
      { name: "close to tray on without a tray", closeToTray: true, tray: false, hides: false },
    ];
    for (const c of cases) {
      const config = harness.testing.sampleConfig();
      config.tray.closeToTray = c.closeToTray;
      const opened = await harness.open(t, { language: "en", config, answers: { get_tray_status: { value: c.tray } } });
      await button(opened, en["topbar.envReady"]).waitFor();
      await button(opened, en["window.close"]).click();
      await opened.waitForCalls(c.hides ? "plugin:window|hide" : "plugin:window|destroy");
      const commands = (await opened.calls()).map((call) => call.command);
      assert.equal(commands.includes("plugin:window|destroy"), !c.hides, c.name);
      assert.equal(commands.includes("mark_app_exiting"), !c.hides, c.name);
      assert.deepEqual(await opened.argsOf("set_tray_hidden"), c.hides ? [{ hidden: true }] : [], c.name);
    }

    // The tray's quit during a close joins the one quit.
    const opened = await harness.open(t, { language: "en" });
    await button(opened, en["topbar.envReady"]).waitFor();
    await opened.hold("mark_app_exiting");
    await button(opened, en["window.close"]).click();
    await opened.waitForCalls("mark_app_exiting");
    await opened.emit("tray-quit-requested", null);
    await opened.release("mark_app_exiting");
    await opened.waitForCalls("plugin:window|destroy");
    const commands = (await opened.calls()).map((call) => call.command);
    assert.equal(commands.filter((command) => command === "mark_app_exiting").length, 1);
    assert.equal(commands.filter((command) => command === "plugin:window|destroy").length, 1);
  });

  test("the window buttons of the frameless window", async (t) => {
    const opened = await harness.open(t, { language: "en" });
    await button(opened, en["window.minimize"]).click();
    await opened.waitForCalls("plugin:window|minimize");
    await button(opened, en["window.maximize"]).click();
    // The window reports its new size; the button then offers to restore it.
    await button(opened, en["window.restore"]).waitFor();
    await button(opened, en["window.restore"]).click();
    await button(opened, en["window.maximize"]).waitFor();
    assert.equal((await opened.argsOf("plugin:window|toggle_maximize")).length, 2);

    // A window with the system's frame has no buttons of the page's own.
    const framed = await harness.open(t, { language: "en", answers: { "plugin:window|is_decorated": { value: true } } });
    await button(framed, en["topbar.envReady"]).waitFor();
    assert.equal(await button(framed, en["window.close"]).count(), 0);
  });
});

function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}
