// The option pages and the device parameters dialog in headless Chromium against the fake host, used
// with the keyboard alone: each edit reaches the `save_config` the page sends after its delay, with the
// whole group it belongs to; errors show where the value is; axe finds nothing serious; screenshots of
// every page in both themes.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { PAGES } from "./frame_helpers.mjs";
import { harnessForFile, until } from "./harness.mjs";

const harness = harnessForFile();

const PIXEL = "dev-1741000000000-1";
const TABLET = "dev-1741000000000-2";
const NEXUS = "dev-1741000000000-3";

// The built-in defaults of the groups these tests save, as a stored configuration must receive them: the
// case table that the core's and the interface's own tests read too.
const BUILTIN = JSON.parse(fs.readFileSync(new URL("../../tests/data/option_cases.json", import.meta.url), "utf8")).builtinDefaults;

const text = (lang, key, params) => harness.testing.translate(key, params ?? null, lang);
const en = (key, params) => text("en", key, params);

function open(t, options = {}) {
  return harness.open(t, { language: "en", ...options });
}

// The sidebar item of a page, reached by focus and taken with Enter.
async function goTo(opened, navKey, lang = "en") {
  const item = opened.page.locator("nav").getByRole("button", { name: text(lang, navKey), exact: true });
  await item.focus();
  await opened.page.keyboard.press("Enter");
  await until(`the ${navKey} page`, async () => (await item.getAttribute("aria-current")) === "page");
}

// Presses Tab (or Shift+Tab) until the element is focused: proves it is reachable by keyboard.
async function tabTo(opened, locator, { back = false, limit = 80 } = {}) {
  for (let i = 0; i < limit; i += 1) {
    if (await locator.evaluate((element) => element === document.activeElement).catch(() => false)) return;
    await opened.page.keyboard.press(back ? "Shift+Tab" : "Tab");
  }
  assert.fail(`could not reach ${locator} with ${back ? "Shift+Tab" : "Tab"}`);
}

const focused = (locator) => locator.evaluate((element) => element === document.activeElement);

// Types letters into the focused select's type-ahead, which adds up letters typed within 700 ms of each
// other. Keys pressed one driver round trip apart can be further apart than that on a busy machine, so
// the letters go to the focused element in one turn of the page, each handled and rendered before the next.
async function typeAhead(opened, letters) {
  await opened.page.evaluate(async (keys) => {
    for (const key of keys) {
      for (const type of ["keydown", "keyup"]) {
        document.activeElement.dispatchEvent(new KeyboardEvent(type, { key, bubbles: true, cancelable: true, composed: true }));
        for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
      }
    }
  }, letters);
}

// The configuration of the newest `save_config` once it holds what `check` looks for.
async function savedConfig(opened, what, check) {
  return until(`a save_config with ${what}`, async () => {
    const saves = await opened.argsOf("save_config");
    const config = saves.at(-1)?.config;
    return config && check(config) ? config : null;
  });
}

const section = (opened, id) => opened.page.locator(`#page-${id}`);

describe("the group pages by keyboard", () => {
  test("source: the camera and flex display show their cards, and the first save holds the whole group", async (t) => {
    const opened = await open(t);
    await goTo(opened, "nav.source");
    const page = section(opened, "source");
    const sourceGroup = page.getByRole("radiogroup", { name: "--video-source" });
    const screen = sourceGroup.getByRole("radio", { name: en("param.source.videoSource.opt.display") });
    await tabTo(opened, screen);
    await opened.page.keyboard.press("ArrowRight");
    await assert.doesNotReject(page.getByRole("heading", { name: en("param.source.camera.title") }).waitFor());
    await page.getByRole("spinbutton", { name: "--display-id" }).waitFor({ state: "detached" });
    assert.equal(await page.getByRole("radiogroup", { name: en("param.source.displayMode.label") }).count(), 0);

    // Type-ahead in the camera's facing select: "b" is "back".
    const facing = page.getByRole("combobox", { name: /^--camera-facing/ });
    await tabTo(opened, facing);
    await opened.page.keyboard.type("b");
    await opened.page.getByRole("option", { name: "back" }).waitFor();
    await opened.page.keyboard.press("Enter");
    await until("the facing shown", async () => (await facing.textContent()).includes("back"));
    assert.ok(await focused(facing));

    let saved = await savedConfig(opened, "the camera", (config) => config.defaults.source?.cameraFacing === "back");
    assert.deepEqual(saved.defaults.source, { ...BUILTIN.source, videoSource: "camera", cameraFacing: "back" });
    // The sample's other groups are saved as they were.
    assert.deepEqual(saved.defaults.video, { maxSize: 1920, maxFps: 60 });

    // Back to the screen, then a flex display: the virtual display card, and no display id.
    const camera = sourceGroup.getByRole("radio", { name: en("param.source.videoSource.opt.camera") });
    await tabTo(opened, camera, { back: true });
    await opened.page.keyboard.press("Home");
    const mode = page.getByRole("radiogroup", { name: en("param.source.displayMode.label") });
    await tabTo(opened, mode.getByRole("radio", { checked: true }));
    await opened.page.keyboard.press("End");
    await page.getByRole("heading", { name: en("param.source.virtual.title") }).waitFor();
    assert.equal(await page.getByRole("spinbutton", { name: "--display-id" }).count(), 0);
    assert.equal(await page.getByRole("heading", { name: en("param.source.camera.title") }).count(), 0);
    saved = await savedConfig(opened, "the flex display", (config) => config.defaults.source.displayMode === "flex");
    assert.deepEqual(saved.defaults.source, { ...BUILTIN.source, displayMode: "flex", cameraFacing: "back" });
  });

  test("video: a select by type-ahead, arrows, Home, End and Escape; a slider; a help pop-up", async (t) => {
    const opened = await open(t);
    await goTo(opened, "nav.video");
    const page = section(opened, "video");

    const help = page.getByRole("button", { name: en("common.fieldHelp", { field: "--video-codec" }) });
    await tabTo(opened, help);
    await opened.page.keyboard.press("Enter");
    const panel = page.getByRole("dialog", { name: "--video-codec" });
    await panel.getByText(en("param.video.videoCodec.detail2")).waitFor();
    await opened.page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
    assert.ok(await focused(help));

    const codec = page.getByRole("combobox", { name: /^--video-codec/ });
    await tabTo(opened, codec);
    await typeAhead(opened, "h265");
    await until("h265 highlighted", async () => {
      const active = await codec.getAttribute("aria-activedescendant");
      return active && (await opened.page.locator(`[id="${active}"]`).textContent()).includes("h265");
    });
    await opened.page.keyboard.press("Enter");
    await until("h265 chosen", async () => (await codec.getAttribute("aria-expanded")) === "false" && (await codec.textContent()).includes("h265"));

    // Open with ArrowDown, jump to the end, and leave with Escape: nothing changes and focus stays.
    await opened.page.keyboard.press("ArrowDown");
    await opened.page.getByRole("listbox").waitFor();
    await opened.page.keyboard.press("End");
    await opened.page.keyboard.press("Escape");
    await opened.page.getByRole("listbox").waitFor({ state: "detached" });
    assert.ok(await focused(codec));
    assert.ok((await codec.textContent()).includes("h265"));
    await savedConfig(opened, "h265", (config) => config.defaults.video?.videoCodec === "h265");

    // Open with Space and choose the first option with Home and Enter.
    await opened.page.keyboard.press("Space");
    await opened.page.getByRole("listbox").waitFor();
    await opened.page.keyboard.press("Home");
    await opened.page.keyboard.press("Enter");
    await until("automatic chosen", async () => (await codec.textContent()).includes(en("common.auto")));

    const maxFps = page.getByRole("slider", { name: "--max-fps" });
    await tabTo(opened, maxFps);
    await opened.page.keyboard.press("Home");
    await until("the zero text", async () => (await maxFps.getAttribute("aria-valuetext")) === en("common.unlimited"));
    await opened.page.keyboard.press("ArrowRight");
    await until("1 frame per second", async () => (await maxFps.getAttribute("aria-valuetext")) === "1");

    const bitrate = page.getByRole("slider", { name: "--video-bit-rate" });
    await tabTo(opened, bitrate);
    await opened.page.keyboard.press("End");
    await until("64 Mbps", async () => (await bitrate.getAttribute("aria-valuetext")) === "64 Mbps");

    const angle = page.getByRole("radiogroup", { name: "--angle" });
    await tabTo(opened, angle.getByRole("radio", { checked: true }));
    await opened.page.keyboard.press("ArrowRight");

    const saved = await savedConfig(opened, "the video edits", (config) => config.defaults.video.angle === "90");
    assert.deepEqual(saved.defaults.video, {
      ...BUILTIN.video,
      maxSize: 1920,
      maxFps: 1,
      bitrate: 64,
      angle: "90",
    });
  });

  test("video: a stored codec that is no option shows as it is with its error, and a crop's error names the field", async (t) => {
    const config = harness.testing.sampleConfig();
    config.defaults.video = { ...config.defaults.video, videoCodec: "mpeg2" };
    const opened = await open(t, { config });
    await goTo(opened, "nav.video");
    const page = section(opened, "video");
    const codec = page.getByRole("combobox", { name: /^--video-codec/ });
    assert.ok((await codec.textContent()).includes("mpeg2"));
    await page.getByText(en("validation.select", { field: "--video-codec" })).waitFor();

    const crop = page.getByRole("textbox", { name: "--crop W:H:X:Y" });
    await tabTo(opened, crop);
    await opened.page.keyboard.type("0:1440:0:0");
    await page.getByText(en("validation.cropPositive", { field: "--crop W:H:X:Y" })).waitFor();
    assert.equal(await crop.getAttribute("aria-invalid"), "true");
    // Invalid values are saved like any other.
    await savedConfig(opened, "the invalid crop", (saved) => saved.defaults.video.crop === "0:1440:0:0");
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.type("1224:1440:0:0");
    await until("the error gone", async () => (await crop.getAttribute("aria-invalid")) === null);
  });

  test("audio: a switch by Space keeps the group's unknown key; a number typed in", async (t) => {
    const opened = await open(t);
    await goTo(opened, "nav.audio");
    const page = section(opened, "audio");
    const audioOff = page.getByRole("switch", { name: "--no-audio" });
    await tabTo(opened, audioOff);
    assert.equal(await audioOff.getAttribute("aria-checked"), "true");
    await opened.page.keyboard.press("Space");
    await until("the switch off", async () => (await audioOff.getAttribute("aria-checked")) === "false");

    const buffer = page.getByRole("spinbutton", { name: "--audio-buffer" });
    await tabTo(opened, buffer);
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.type("200");

    const saved = await savedConfig(opened, "the audio buffer", (config) => config.defaults.audio.audioBuffer === 200);
    // "audio" is a key of the sample that no field has: it stays.
    assert.deepEqual(saved.defaults.audio, { ...BUILTIN.audio, audio: true, audioOff: false, audioBuffer: 200 });
  });

  // The configuration held back, as a slow core would: the fields show the built-in defaults and take no
  // edit until it answers (one typed then would be dropped), and then the keyboard edits them as ever.
  test("audio: no field takes an edit before the configuration has loaded", async (t) => {
    const opened = await open(t, { setup: (host) => host.hold("get_config") });
    await goTo(opened, "nav.audio");
    const page = section(opened, "audio");
    const buffer = page.getByRole("spinbutton", { name: "--audio-buffer" });
    const audioOff = page.getByRole("switch", { name: "--no-audio" });
    await buffer.waitFor();
    assert.deepEqual([await buffer.isDisabled(), await audioOff.isDisabled()], [true, true]);
    await opened.screenshot("options/audio-before-load");

    await opened.release("get_config");
    await until("the fields enabled", async () => !(await buffer.isDisabled()) && !(await audioOff.isDisabled()));
    await tabTo(opened, buffer);
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.type("200");
    const saved = await savedConfig(opened, "the audio buffer", (config) => config.defaults.audio.audioBuffer === 200);
    assert.equal(saved.defaults.audio.audio, true);
  });

  test("control: a chip appended after those chosen and taken out again; a select by type-ahead", async (t) => {
    const opened = await open(t);
    await goTo(opened, "nav.control");
    const page = section(opened, "control");
    const chips = page.getByRole("group", { name: "--shortcut-mod" });
    const lalt = chips.getByRole("button", { name: "lalt" });
    const ralt = chips.getByRole("button", { name: "ralt" });
    await tabTo(opened, lalt);
    await opened.page.keyboard.press("Enter");
    await tabTo(opened, ralt);
    await opened.page.keyboard.press("Space");
    let saved = await savedConfig(opened, "two chips", (config) => config.defaults.control?.shortMod?.length === 2);
    assert.deepEqual(saved.defaults.control.shortMod, ["lalt", "ralt"]);
    await tabTo(opened, lalt, { back: true });
    await opened.page.keyboard.press("Enter");
    assert.equal(await lalt.getAttribute("aria-pressed"), "false");
    assert.equal(await ralt.getAttribute("aria-pressed"), "true");

    const keyboard = page.getByRole("combobox", { name: /^--keyboard/ });
    await tabTo(opened, keyboard, { back: true });
    await opened.page.keyboard.type("u");
    await opened.page.keyboard.press("Enter");

    saved = await savedConfig(opened, "the chip taken out", (config) => config.defaults.control.keyboard === "uhid");
    assert.deepEqual(saved.defaults.control, { ...BUILTIN.control, shortMod: ["ralt"], keyboard: "uhid" });
  });

  test("record: a cleared number stores a blank and shows the zero text", async (t) => {
    const opened = await open(t);
    await goTo(opened, "nav.record");
    const page = section(opened, "record");
    const record = page.getByRole("switch", { name: "--record" });
    await tabTo(opened, record);
    await opened.page.keyboard.press("Space");

    const path = page.getByRole("textbox", { name: en("param.record.recordPath.label") });
    await tabTo(opened, path);
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.type("/home/me/Videos/a b.mp4");

    const timeLimit = page.getByRole("spinbutton", { name: "--time-limit" });
    await tabTo(opened, timeLimit);
    await opened.page.keyboard.type("30");
    await savedConfig(opened, "a time limit", (config) => config.defaults.record.timeLimit === 30);
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.press("Backspace");

    const saved = await savedConfig(opened, "a blank time limit", (config) => config.defaults.record.timeLimit === "");
    assert.deepEqual(saved.defaults.record, {
      ...BUILTIN.record,
      recordOn: true,
      recordPath: "/home/me/Videos/a b.mp4",
      timeLimit: "",
    });
    await page.getByText(en("common.noTimeLimit"), { exact: true }).waitFor();
    assert.equal(await timeLimit.getAttribute("aria-invalid"), null);
  });

  test("record: switched on, the launch bar records to the built-in file; a relative path is refused and left out", async (t) => {
    const opened = await open(t);
    await opened.page.locator(`[data-device-id="${PIXEL}"] .alias`).click();
    const command = opened.page.locator(".launch-bar .command");
    await until("the Pixel's command", async () => (await command.innerText()).startsWith("scrcpy -s 28151FDH2000AB"));
    await goTo(opened, "nav.record");
    const page = section(opened, "record");
    await tabTo(opened, page.getByRole("switch", { name: "--record" }));
    await opened.page.keyboard.press("Space");

    // The file the core answered beside the configuration: in the user's videos folder.
    const builtin = harness.testing.SAMPLE_RECORD_PATH;
    assert.match(builtin, /^\/.+\/Videos\/session\.mp4$/);
    await until("--record in the launch bar", async () => (await command.innerText()).includes(`--record=${builtin} `));
    const path = page.getByRole("textbox", { name: en("param.record.recordPath.label") });
    assert.equal(await path.inputValue(), builtin);
    let saved = await savedConfig(opened, "recording on", (config) => config.defaults.record?.recordOn === true);
    assert.equal(saved.defaults.record.recordPath, builtin);
    assert.equal(Object.hasOwn(saved, "builtinRecordPath"), false);

    await tabTo(opened, path);
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.type("Videos/clip.mp4");
    await page.getByText(en("validation.absolutePath", { field: en("param.record.recordPath.label") })).waitFor();
    assert.equal(await path.getAttribute("aria-invalid"), "true");
    await until("no --record in the launch bar", async () => !(await command.innerText()).includes("--record="));
    await opened.page.locator(".launch-bar").getByText(en("launchbar.invalidCount", { count: 1 })).waitFor();
    // Kept as typed, for the user to finish.
    saved = await savedConfig(opened, "the relative path", (config) => config.defaults.record?.recordPath === "Videos/clip.mp4");
    assert.equal(saved.defaults.record.recordOn, true);
  });

  test("window: a title with a blank, and a colour that is no colour saved with its error shown", async (t) => {
    const opened = await open(t);
    await goTo(opened, "nav.window");
    const page = section(opened, "window");
    const title = page.getByRole("textbox", { name: "--window-title" });
    await tabTo(opened, title);
    await opened.page.keyboard.type("My Phone");
    const colour = page.getByRole("textbox", { name: "--background-color" });
    await tabTo(opened, colour);
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.type("red");
    await page.getByText(en("validation.hexColor", { field: "--background-color" })).waitFor();
    assert.equal(await colour.getAttribute("aria-invalid"), "true");
    const saved = await savedConfig(opened, "the colour", (config) => config.defaults.window?.bgColor === "red");
    assert.deepEqual(saved.defaults.window, { ...BUILTIN.window, windowTitle: "My Phone", bgColor: "red" });
  });

  test("advanced: the apps and advanced groups each saved whole, with the port and quote errors", async (t) => {
    const opened = await open(t);
    await goTo(opened, "nav.advanced");
    const page = section(opened, "advanced");
    await tabTo(opened, page.getByRole("textbox", { name: "--start-app" }));
    await opened.page.keyboard.type("org.mozilla.firefox");
    const port = page.getByRole("textbox", { name: "--port" });
    await tabTo(opened, port);
    await opened.page.keyboard.press("Control+a");
    await opened.page.keyboard.type("27200:27183");
    await page.getByText(en("validation.port", { field: "--port" })).waitFor();
    const custom = page.getByRole("textbox", { name: en("param.advanced.customArgs.label") });
    await tabTo(opened, custom);
    await opened.page.keyboard.type('--fullscreen "a b');
    await page.getByText(en("validation.quotePair", { field: en("param.advanced.customArgs.label") })).waitFor();

    const saved = await savedConfig(opened, "the custom arguments", (config) => config.defaults.advanced?.customArgs === '--fullscreen "a b');
    assert.deepEqual(saved.defaults.apps, { startApp: "org.mozilla.firefox" });
    assert.deepEqual(saved.defaults.advanced, { ...BUILTIN.advanced, port: "27200:27183", customArgs: '--fullscreen "a b' });
  });
});

// The devices page's parameters button calls the same store action.
async function openParamsDialog(opened, deviceId, lang = "en") {
  await opened.page.evaluate((id) => {
    const pinia = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia;
    pinia._s.get("paramsDialog").open(id);
  }, deviceId);
  const dialog = opened.page.getByRole("dialog", { name: text(lang, "device.overrideTitle") });
  await dialog.waitFor();
  return dialog;
}

describe("the device parameters dialog by keyboard", () => {
  test("a first edit makes an enabled entry; switching off keeps it with a note; Escape closes and gives focus back", async (t) => {
    const opened = await open(t);
    const devicesItem = opened.page.locator("nav").getByRole("button", { name: en("nav.devices"), exact: true });
    await devicesItem.focus();
    const dialog = await openParamsDialog(opened, NEXUS);
    const command = dialog.locator(".params-command");
    assert.equal((await command.textContent()).replace(/\s+/g, " ").trim(), "scrcpy -s 0a1b2c3d -m 1920 --max-fps=60 --no-audio");

    const maxSize = dialog.getByRole("slider", { name: "--max-size" });
    await tabTo(opened, maxSize);
    await opened.page.keyboard.press("End");
    let saved = await savedConfig(opened, "the device's entry", (config) => Boolean(config.overrides[NEXUS]));
    assert.deepEqual(saved.overrides[NEXUS], { enabled: true, values: { video: { maxSize: 2560 } } });
    assert.deepEqual(saved.defaults.video, { maxSize: 1920, maxFps: 60 });
    await until("the command with the device's size", async () => (await command.textContent()).includes("-m 2560"));

    const enabled = dialog.getByRole("switch", { name: en("device.overrideTitle") });
    await tabTo(opened, enabled, { back: true });
    assert.equal(await enabled.getAttribute("aria-checked"), "true");
    await opened.page.keyboard.press("Space");
    await dialog.getByText(en("device.params.disabledNote")).waitFor();
    saved = await savedConfig(opened, "the entry switched off", (config) => config.overrides[NEXUS]?.enabled === false);
    assert.deepEqual(saved.overrides[NEXUS], { enabled: false, values: { video: { maxSize: 2560 } } });
    await until("the command with the defaults' size", async () => (await command.textContent()).includes("-m 1920"));

    // An invalid value of the device's own shows on its field; the foot counts it once the entry is on.
    const crop = dialog.getByRole("textbox", { name: "--crop W:H:X:Y" });
    await tabTo(opened, crop);
    await opened.page.keyboard.type("0:1:0:0");
    await dialog.getByText(en("validation.cropPositive", { field: "--crop W:H:X:Y" })).waitFor();
    const count = dialog.getByRole("note", { name: new RegExp(`^${en("launchbar.invalidCount", { count: 1 })}`) });
    assert.equal(await count.count(), 0);
    await tabTo(opened, enabled, { back: true });
    await opened.page.keyboard.press("Enter");
    await count.waitFor();
    assert.ok((await count.getAttribute("aria-label")).includes(en("validation.cropPositive", { field: "--crop W:H:X:Y" })));
    saved = await savedConfig(opened, "the crop", (config) => config.overrides[NEXUS]?.enabled === true && config.overrides[NEXUS].values.video.crop);
    assert.deepEqual(saved.overrides[NEXUS], { enabled: true, values: { video: { maxSize: 2560, crop: "0:1:0:0" } } });

    await opened.page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.ok(await focused(devicesItem));
  });

  test("shows the device's own values over the defaults and hides the display id for a camera", async (t) => {
    const config = harness.testing.sampleConfig();
    config.defaults.source = { videoSource: "camera" };
    config.overrides[TABLET] = { enabled: true, values: { window: { windowTitle: "Tab <b>S8</b>" } } };
    const opened = await open(t, { config });
    const dialog = await openParamsDialog(opened, TABLET);
    assert.equal(await dialog.getByRole("textbox", { name: "--window-title" }).inputValue(), "Tab <b>S8</b>");
    assert.equal(await dialog.getByRole("spinbutton", { name: "--display-id" }).count(), 0);
    assert.equal(await dialog.getByRole("slider", { name: "--max-size" }).getAttribute("aria-valuetext"), "1920 px");
    assert.equal(await dialog.locator("b").count(), 0);
    const close = dialog.getByRole("button", { name: en("about.close") });
    await tabTo(opened, close, { back: true });
    await opened.page.keyboard.press("Enter");
    await dialog.waitFor({ state: "detached" });
  });

  test("closes when its device leaves the list", async (t) => {
    const opened = await open(t);
    const dialog = await openParamsDialog(opened, PIXEL);
    const next = harness.testing.sampleConfig();
    next.devices = next.devices.filter((device) => device.id !== PIXEL);
    next.deviceList = { ...next.deviceList, manualOrder: next.deviceList.manualOrder.filter((id) => id !== PIXEL), revision: 9 };
    await opened.emit("device-status", { ...harness.testing.sampleDeviceStatus(next), statusSequence: 2 });
    await dialog.waitFor({ state: "detached" });
  });
});

const OPTION_PAGES = PAGES.filter(([id]) => !["devices", "environment", "settings"].includes(id));

describe("the look of the option pages", () => {
  for (const [theme, language] of [
    ["dark", "en"],
    ["light", "zh"],
  ]) {
    test(`every page and the dialog in the ${theme} theme: axe, no sideways overflow, screenshots`, async (t) => {
      const config = harness.testing.sampleConfig();
      config.overrides[TABLET] = { enabled: false, values: { video: { maxSize: 1280, maxFps: 999 } } };
      config.defaults.video = { ...config.defaults.video, crop: "bad" };
      const opened = await harness.open(t, { config, theme, language });
      for (const [id, navKey] of OPTION_PAGES) {
        await goTo(opened, navKey, language);
        await opened.checkAccessibility(`the ${id} page (${theme})`);
        await opened.assertNoHorizontalOverflow(`the ${id} page`);
        await opened.screenshot(`options/${id}-${theme}`);
      }
      await openParamsDialog(opened, TABLET, language);
      await opened.checkAccessibility(`the parameters dialog (${theme})`);
      await opened.screenshot(`options/params-dialog-${theme}`);
    });
  }

  test("at the largest scale in the smallest window nothing runs out sideways", async (t) => {
    const opened = await open(t, { scale: "150" });
    for (const [id, navKey] of OPTION_PAGES) {
      await goTo(opened, navKey);
      await opened.assertNoHorizontalOverflow(`the ${id} page at 150%`);
      const { scrollWidth, clientWidth } = await section(opened, id).evaluate((element) => ({
        scrollWidth: element.scrollWidth,
        clientWidth: element.clientWidth,
      }));
      assert.ok(scrollWidth <= clientWidth, `the ${id} page is ${scrollWidth} px wide in ${clientWidth} px`);
    }
    await openParamsDialog(opened, TABLET);
    await opened.assertNoHorizontalOverflow("the parameters dialog at 150%");
    await opened.screenshot("options/params-dialog-150");
  });
});
