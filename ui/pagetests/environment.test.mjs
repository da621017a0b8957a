// The environment page and its two dialogs in headless Chromium against the fake host: the progress
// block in every phase of an install, the set-up guide and the unverified-download confirmation, axe on
// each, screenshots in both themes and at the largest scale.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { harnessForFile, until } from "./harness.mjs";

const harness = harnessForFile();

const en = (key, params) => harness.testing.translate(key, params ?? null, "en");
const ASSET = "scrcpy-linux-x86_64-v5.0.1.tar.gz";
const progress = (overrides) => harness.testing.sampleInstallProgress(overrides);
const missing = () => harness.testing.sampleEnvStatus({ ready: false, missing: ["scrcpy", "adb"] });
// With the reason worded as the core words a missing checksum list, long enough to wrap in the dialog.
const unverified = () =>
  harness.testing.unverifiedInstallOutcome({
    unverifiedReasonMessage: { code: "install.unverified", detail: "官方校验值文件不可获取（SHA256SUMS.txt：HTTP 404）" },
  });

async function openEnvironment(t, options = {}) {
  const opened = await harness.open(t, { language: "en", ...options });
  const item = opened.page.locator("nav").getByRole("button", { name: en("nav.environment"), exact: true });
  await item.click();
  await until("the environment page", async () => (await item.getAttribute("aria-current")) === "page");
  return opened;
}

const block = (opened) => opened.page.locator("#page-environment .install-progress");

describe("the install progress block", () => {
  test("moves through every phase of an install, with switch and cancel only where they act", async (t) => {
    const opened = await openEnvironment(t);
    await opened.hold("start_scrcpy_install");
    await opened.page.getByRole("button", { name: en("environment.downloadBestFit") }).click();
    await block(opened).getByText(en("install.preparing")).waitFor();
    const official = { kind: "official" };
    const mirror = { kind: "proxy", url: "https://mirror-one.example.org" };
    const steps = [
      ["attempt", progress({ attempt: 1, attemptTotal: 3, attemptChannelView: official }), en("install.attempt", { index: 1, total: 3, channel: en("channel.official"), seconds: 0 }), { switch: true, cancel: true }],
      ["preparing", progress({ asset: ASSET, channelView: official }), en("install.phase.preparing"), { switch: true, cancel: true }],
      ["downloading", progress({ asset: ASSET, channelView: official, done: 5_242_880, total: 12_897_484, percent: 41 }), en("install.phase.downloadingTotal", { done: "5.0 MB", total: "12.3 MB" }), { switch: true, cancel: true }],
      ["mirror", progress({ attempt: 2, attemptTotal: 3, attemptChannelView: mirror }), en("install.attempt", { index: 2, total: 3, channel: en("channel.proxy", { url: mirror.url }), seconds: 0 }), { switch: true, cancel: true }],
      ["verifying", progress({ phase: "verify", asset: ASSET, percent: 100, channelView: mirror }), en("install.phase.verifying", { asset: ASSET }), { switch: false, cancel: true }],
      ["extracting", progress({ phase: "extract", asset: ASSET, done: 12, total: 40, percent: 30 }), en("install.phase.extractingTotal", { done: 12, total: 40 }), { switch: false, cancel: false }],
      ["replacing", progress({ phase: "replace", asset: ASSET, percent: 100, replaceStoppingAdb: true }), en("install.phase.replacingWithAdb"), { switch: false, cancel: false }],
    ];
    for (const [name, event, shown, buttons] of steps) {
      await opened.emit("scrcpy-install-progress", event);
      await block(opened).getByText(shown).waitFor();
      assert.equal(await block(opened).getByRole("button", { name: en("install.switch") }).count(), buttons.switch ? 1 : 0, name);
      assert.equal(await block(opened).getByRole("button", { name: en("install.cancel") }).count(), buttons.cancel ? 1 : 0, name);
      if (name === "downloading" || name === "verifying") {
        await opened.checkAccessibility(`the install while ${name}`);
        await opened.screenshot(`environment/install-${name}`);
      }
    }
    await opened.release("start_scrcpy_install", {
      value: { ...unverified(), status: "done", verified: true, noteMessage: null, unverifiedReasonMessage: null },
    });
    await block(opened).getByText(en("install.phase.done", { version: "5.0.1" })).waitFor();
    await block(opened).getByText(en("install.channelLineVerdict", { channel: en("channel.proxy", { url: "https://mirror-one.example.org" }), verdict: en("install.verdict.verified") })).waitFor();
    assert.equal(await block(opened).getByRole("button").count(), 0);
    await opened.screenshot("environment/install-done");
  });

  test("the attempt's seconds count up, and switch and cancel reach the core", async (t) => {
    const opened = await openEnvironment(t);
    await opened.hold("start_scrcpy_install");
    await opened.page.getByRole("button", { name: en("environment.downloadLatest") }).click();
    await opened.emit("scrcpy-install-progress", progress({ attempt: 2, attemptTotal: 3, attemptChannelView: { kind: "official" } }));
    // The line ticks once a second from the attempt's start; a busy machine may skip a value, so any
    // count past zero shows it counting.
    const [before, after] = en("install.attempt", { index: 2, total: 3, channel: en("channel.official") }).split("{seconds}");
    const counted = new RegExp(`${escapeText(before)}[1-9]\\d*${escapeText(after)}`);
    await block(opened).getByText(counted).waitFor();
    await block(opened).getByRole("button", { name: en("install.switch") }).click();
    await opened.waitForCalls("switch_scrcpy_channel");
    await block(opened).getByRole("button", { name: en("install.cancel") }).click();
    await opened.waitForCalls("cancel_scrcpy_install");
    await opened.release("start_scrcpy_install", {
      value: harness.testing.canceledInstallOutcome(),
    });
    await block(opened).waitFor({ state: "detached" });
    assert.deepEqual(await opened.argsOf("start_scrcpy_install"), [{ mode: "latest" }]);
  });

  test("a failed install shows its error in the update line, in the light theme at 150%", async (t) => {
    const opened = await openEnvironment(t, {
      theme: "light",
      scale: "150",
      answers: { start_scrcpy_install: { error: { code: "install.failed", detail: "所有下载通道均失败" } } },
    });
    await opened.page.getByRole("button", { name: en("environment.downloadBestFit") }).click();
    await opened.page.getByText(`${en("install.failed")}${en("common.detailSeparator")}所有下载通道均失败`).waitFor();
    assert.equal(await block(opened).count(), 0);
    await opened.assertNoHorizontalOverflow("the environment page at 150%");
    await opened.checkAccessibility("the failed install in the light theme");
    await opened.screenshot("environment/install-failed-light-150");
  });
});

describe("the dialogs", () => {
  test("the set-up guide over a missing runtime installs the best fit", async (t) => {
    const opened = await harness.open(t, { language: "en", answers: { get_env_status: { value: missing() } } });
    const guide = opened.page.getByRole("dialog", { name: en("guide.title") });
    await guide.waitFor();
    await guide.getByText("scrcpy, adb").waitFor();
    // It comes in without opacity or transform: WebKit would give it compositing layers, whose memory a
    // web process painting on the CPU keeps after the dialog is in.
    const entrance = await opened.page.evaluate(() => {
      const names = [".dialog-backdrop", ".dialog"].map((selector) => getComputedStyle(document.querySelector(selector)).animationName);
      const properties = [];
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSKeyframesRule && names.includes(rule.name)) {
            for (const frame of rule.cssRules) properties.push(...Array.from(frame.style));
          }
        }
      }
      return { names, properties };
    });
    assert.ok(!entrance.names.includes("none") && entrance.properties.length > 0, JSON.stringify(entrance));
    assert.deepEqual(entrance.properties.filter((name) => /^(opacity|transform|scale|translate|rotate|filter)$/.test(name)), []);
    await opened.checkAccessibility("the set-up guide");
    await opened.screenshot("environment/guide");
    await opened.hold("start_scrcpy_install");
    await guide.getByRole("button", { name: en("guide.install") }).click();
    await guide.waitFor({ state: "detached" });
    await opened.waitForCalls("start_scrcpy_install");
    await opened.page.locator("#page-environment").waitFor();
    assert.deepEqual(await opened.argsOf("start_scrcpy_install"), [{ mode: "bestFit" }]);
  });

  test("the unverified download asks first, with the note, and declining drops it", async (t) => {
    const opened = await openEnvironment(t, { answers: { start_scrcpy_install: { value: unverified() } } });
    await opened.page.getByRole("button", { name: en("environment.downloadLatest") }).click();
    const dialog = opened.page.getByRole("dialog", { name: en("unverified.title") });
    await dialog.waitFor();
    await dialog.getByText(en("install.fallbackToBestFit", { version: "5.0.1" })).waitFor();
    await dialog.getByText(en("unverified.source", { channel: en("channel.proxy", { url: "https://mirror-one.example.org" }) })).waitFor();
    await block(opened).getByText(en("install.phase.needsConfirmation")).waitFor();
    await opened.checkAccessibility("the unverified dialog");
    await opened.screenshot("environment/unverified");
    await opened.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await opened.waitForCalls("cancel_scrcpy_install");
    assert.equal(await block(opened).count(), 0);
  });
});

describe("the page", () => {
  test("a custom directory, a best-fit mismatch with its reason, and the mirrors, in Chinese", async (t) => {
    const opened = await harness.open(t, {
      language: "zh",
      answers: {
        get_env_status: { value: { ...missing(), dir: "/opt/scrcpy", ready: true, missing: [], isCustom: true } },
        get_compat_status: { value: { bestFit: "5.0.1", installed: "3.3.4", status: "mismatch", direction: "older" } },
      },
    });
    const zh = (key, params) => harness.testing.translate(key, params ?? null, "zh");
    await opened.page.locator("nav").getByRole("button", { name: zh("nav.environment"), exact: true }).click();
    const page = opened.page.locator("#page-environment");
    await page.getByRole("button", { name: zh("environment.viewReason") }).click();
    await page.getByText(zh("environment.direction.older")).waitFor();
    await page.getByRole("button", { name: zh("environment.moreDirActions") }).click();
    await page.getByRole("menuitem", { name: zh("environment.resetDir") }).waitFor();
    await opened.checkAccessibility("the environment page in Chinese");
    await opened.screenshot("environment/page-zh");
    await opened.page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    // A press anywhere outside the menu closes it too.
    await page.getByRole("button", { name: zh("environment.moreDirActions") }).click();
    await page.getByRole("menu").waitFor();
    await page.getByText(zh("environment.direction.older")).click();
    await page.getByRole("menu").waitFor({ state: "detached" });
  });
});

function escapeText(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}
