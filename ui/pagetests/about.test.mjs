// The about dialog in headless Chromium against the fake host: the about view with its copy and links,
// and the update view in every state it can be in, each checked by axe and kept as a screenshot.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { harnessForFile, until } from "./harness.mjs";

const harness = harnessForFile();

const en = (key, params) => harness.testing.translate(key, params ?? null, "en");
const CHECK = (state, latest = "2.8.0") => ({ value: { current: "2.7.0", latest, state } });

// Opened from the settings page, so that axe sees the dialog over a page of this work.
async function openAbout(t, options = {}) {
  const opened = await harness.open(t, { language: "en", ...options });
  const nav = opened.page.locator("nav");
  await nav.getByRole("button", { name: en("nav.settings"), exact: true }).click();
  await nav.getByRole("button", { name: en("nav.about"), exact: true }).click();
  const dialog = opened.page.getByRole("dialog", { name: en("about.dialogLabel") });
  await dialog.waitFor();
  return { opened, dialog };
}

async function toUpdateView(opened, dialog) {
  await dialog.getByRole("button", { name: en("about.updateLabel") }).click();
  return opened.page.getByRole("dialog", { name: en("about.updateLabel") });
}

describe("the about view", () => {
  test("copies a version, opens the links and names the stack", async (t) => {
    const { opened, dialog } = await openAbout(t, { answers: { open_external_link: { error: "没有可打开链接的程序" } } });
    const appRow = dialog.getByRole("button", { name: new RegExp(`^${en("about.copyAppVersion")}`) });
    await appRow.waitFor();
    assert.match(await appRow.textContent(), /2\.7\.0/);
    await dialog.getByText(en("about.lucide")).waitFor();
    await opened.checkAccessibility("the about view");
    await opened.screenshot("about/about-view");
    await dialog.getByRole("button", { name: "GitHub" }).click();
    await dialog.getByText("没有可打开链接的程序").waitFor();
    assert.deepEqual(await opened.argsOf("open_external_link"), [{ link: "repo" }]);
    await appRow.focus();
    // The copied mark shows for a moment only, which a round trip to the page can outlast on a busy
    // machine: the page notes the first answer it shows as it shows it.
    await opened.page.evaluate(([copied, refused]) => {
      const dialog = document.querySelector("[role=dialog]");
      const look = () => {
        if ([...dialog.querySelectorAll("button")].some((button) => button.getAttribute("aria-label")?.startsWith(copied))) return "copied";
        if ([...dialog.querySelectorAll("[role=alert]")].some((line) => line.textContent.trim().startsWith(refused))) return "refused";
        return null;
      };
      window.vantrelCopyAnswer = look();
      const watcher = new MutationObserver(() => {
        window.vantrelCopyAnswer ??= look();
        if (window.vantrelCopyAnswer) watcher.disconnect();
      });
      watcher.observe(dialog, { subtree: true, childList: true, characterData: true, attributes: true });
    }, [en("about.copiedAppVersion"), en("about.copyFailed").split("{")[0]]);
    assert.equal(await opened.page.evaluate(() => window.vantrelCopyAnswer), null);
    await opened.page.keyboard.press("Enter");
    // A page served over plain http has no clipboard API: the copy goes through the document.
    await until("copied or refused", () => opened.page.evaluate(() => window.vantrelCopyAnswer));
    await opened.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });
});

describe("the update view", () => {
  const states = [
    ["checking", null, "about.update.checkingTitle"],
    ["up to date", CHECK("upToDate", "2.7.0"), "about.update.upToDateTitle"],
    ["installed newer", CHECK("installedNewer", "2.6.0"), "about.update.installedNewerTitle"],
    ["available", CHECK("updateAvailable"), "about.update.availableTitle"],
    ["ready", CHECK("ready"), "about.update.readyTitle"],
    ["failed check", { error: { kind: "check", message: "无法读取发布信息" } }, "about.failure.check.title"],
    ["no asset", { error: { kind: "noAsset", message: "发行中没有可用的更新包" } }, "about.failure.noAsset.title"],
  ];
  for (const [name, answer, titleKey] of states) {
    test(`shows the state ${name}`, async (t) => {
      const { opened, dialog } = await openAbout(t, answer ? { answers: { check_app_update: answer } } : {});
      if (!answer) await opened.hold("check_app_update");
      const view = await toUpdateView(opened, dialog);
      await view.getByRole("heading", { name: en(titleKey, { version: "2.8.0" }) }).waitFor();
      await opened.checkAccessibility(`the update view, ${name}`);
      await opened.screenshot(`about/update-${name.replace(/ /g, "-")}`);
    });
  }

  test("downloads with progress and a channel switch, then a failed apply of no known kind offers nothing", async (t) => {
    const { opened, dialog } = await openAbout(t, {
      answers: { check_app_update: CHECK("updateAvailable"), apply_app_update: { error: "无法定位当前程序" } },
      theme: "light",
    });
    const view = await toUpdateView(opened, dialog);
    await opened.hold("start_app_update");
    await view.getByRole("button", { name: en("about.update.apply") }).click();
    await view.getByText(en("about.update.channel", { channel: en("about.update.channelConnecting") })).waitFor();
    await opened.emit("app-update-progress", { phase: "download", percent: 64, channelView: { kind: "proxy", url: "https://mirror-one.example.org" } });
    await view.getByText(en("about.update.channel", { channel: en("channel.proxy", { url: "https://mirror-one.example.org" }) })).waitFor();
    await until("64 %", async () => (await view.getByRole("progressbar").getAttribute("aria-valuenow")) === "64");
    await opened.checkAccessibility("the update view, downloading");
    await opened.screenshot("about/update-downloading-light");
    await view.getByRole("button", { name: en("about.update.switchChannel") }).click();
    await opened.waitForCalls("switch_app_update_channel");
    await opened.emit("app-update-progress", { phase: "verify", percent: 100, channelView: { kind: "official" } });
    await view.getByText(en("about.update.verifying")).waitFor();
    assert.equal(await view.getByRole("button", { name: en("about.update.switchChannel") }).count(), 0);
    await opened.release("start_app_update", { value: { status: "ready", version: "2.8.0" } });
    await view.getByRole("heading", { name: en("about.update.readyTitle") }).waitFor();
    await view.getByText(en("about.update.restartHint.one")).waitFor();
    await view.getByRole("button", { name: en("about.update.restartApply") }).click();
    await view.getByRole("heading", { name: en("about.failure.write.title") }).waitFor();
    assert.equal(await view.locator(".update-actions button").count(), 0);
    await opened.checkAccessibility("the update view, write failure");
    await opened.screenshot("about/update-write-failed-light");
  });

  test("a failed download offers a retry that downloads again; closing during it cancels once", async (t) => {
    const { opened, dialog } = await openAbout(t, {
      answers: { check_app_update: CHECK("updateAvailable"), start_app_update: { error: { kind: "download", message: "所有通道均失败" } } },
    });
    const view = await toUpdateView(opened, dialog);
    await view.getByRole("button", { name: en("about.update.apply") }).click();
    await view.getByRole("heading", { name: en("about.failure.download.title") }).waitFor();
    await opened.screenshot("about/update-download-failed");
    await opened.hold("start_app_update");
    await view.getByRole("button", { name: en("about.update.retry") }).click();
    await opened.waitForCalls("start_app_update", 2);
    await view.getByRole("button", { name: en("about.close") }).click();
    await view.waitFor({ state: "detached" });
    await opened.waitForCalls("cancel_app_update");
    await opened.release("start_app_update", { value: { status: "canceled", version: "" } });
    await until("the late answer", async () => (await opened.calls()).every((call) => call.settled));
    assert.equal((await opened.argsOf("cancel_app_update")).length, 1);
  });
});
