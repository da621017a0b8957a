// The settings page and its sessions and logs panel in headless Chromium against the fake host: the font
// picker opened and used by keyboard alone, the accent and language choices saved after their delay, the
// session output viewer with a long output that keeps the reader's place, axe and screenshots.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { MIN_VIEWPORT, SCALES, harnessForFile, until } from "./harness.mjs";

const harness = harnessForFile();

const text = (lang, key, params) => harness.testing.translate(key, params ?? null, lang);
const en = (key, params) => text("en", key, params);

const FONTS = [
  { family: "DejaVu Sans", aliases: ["DejaVu Sans"], monospaced: false },
  { family: "DejaVu Sans Mono", aliases: ["DejaVu Sans Mono"], monospaced: true },
  { family: "Liberation Mono", aliases: ["Liberation Mono"], monospaced: true },
  { family: "Noto Sans CJK SC", aliases: ["Noto Sans CJK SC", "思源黑体"], monospaced: false },
];

async function openSettings(t, options = {}, lang = "en") {
  const opened = await harness.open(t, { language: lang, ...options });
  const item = opened.page.locator("nav").getByRole("button", { name: text(lang, "nav.settings"), exact: true });
  await item.click();
  await until("the settings page", async () => (await item.getAttribute("aria-current")) === "page");
  return opened;
}

async function savedConfig(opened, what, check) {
  return until(`a save_config with ${what}`, async () => {
    const config = (await opened.argsOf("save_config")).at(-1)?.config;
    return config && check(config) ? config : null;
  });
}

const focused = (locator) => locator.evaluate((element) => element === document.activeElement);

describe("the font picker", () => {
  test("opens on its search, filters, moves with the keys and writes the chosen family", async (t) => {
    const opened = await openSettings(t, { answers: { list_system_fonts: { value: FONTS } } });
    const page = opened.page.locator("#page-settings");
    const picker = page.getByRole("button", { name: new RegExp(`^${en("settings.fonts.code.label")}`) });
    await picker.focus();
    await opened.page.keyboard.press("Enter");
    const search = opened.page.getByRole("combobox", { name: en("settings.fonts.search") });
    await search.waitFor();
    assert.ok(await focused(search));
    assert.deepEqual(await opened.argsOf("list_system_fonts"), [{ refresh: false }]);
    const listbox = opened.page.getByRole("listbox");
    await listbox.getByRole("option", { name: /DejaVu Sans Mono/ }).waitFor();
    assert.match(await listbox.getByRole("option", { name: /DejaVu Sans Mono/ }).textContent(), new RegExp(en("settings.fonts.mono")));
    await opened.checkAccessibility("the open font picker");
    await opened.screenshot("settings/font-picker-open");

    await opened.page.keyboard.type("mono");
    await until("two matches", async () => (await listbox.getByRole("option").count()) === 3);
    await opened.page.keyboard.press("End");
    await until("the last match highlighted", async () => {
      const active = await search.getAttribute("aria-activedescendant");
      return active && (await opened.page.locator(`[id="${active}"]`).textContent()).includes("Liberation Mono");
    });
    await opened.page.keyboard.press("ArrowDown");
    await opened.page.keyboard.press("ArrowUp");
    await opened.page.keyboard.press("Enter");
    await listbox.waitFor({ state: "detached" });
    assert.ok(await focused(picker));
    await until("the chosen font shown", async () => (await picker.textContent()).includes("DejaVu Sans Mono"));
    const saved = await savedConfig(opened, "the code font", (config) => config.ui.codeFont !== null);
    assert.equal(saved.ui.codeFont, "DejaVu Sans Mono");

    await opened.page.keyboard.press("Enter");
    await search.waitFor();
    await opened.page.keyboard.type("helvetica");
    await opened.page.getByText(en("settings.fonts.noMatch")).waitFor();
    await opened.page.keyboard.press("Escape");
    await search.waitFor({ state: "detached" });
    assert.ok(await focused(picker));
  });

  test("says when the list cannot be read and retries with a rescan", async (t) => {
    const opened = await openSettings(t, { answers: { list_system_fonts: { error: "fontconfig 初始化失败" } }, allowLogs: ["读取本机字体失败"] });
    const page = opened.page.locator("#page-settings");
    await page.getByRole("button", { name: new RegExp(`^${en("settings.fonts.ui.label")}`) }).click();
    await opened.page.getByRole("button", { name: en("settings.fonts.retry") }).waitFor();
    await opened.answer("list_system_fonts", { value: FONTS });
    await opened.page.getByRole("button", { name: en("settings.fonts.retry") }).click();
    await opened.page.getByRole("option", { name: /DejaVu Sans Mono/ }).waitFor();
    assert.deepEqual(await opened.argsOf("list_system_fonts"), [{ refresh: false }, { refresh: true }]);
  });
});

describe("appearance and the other cards", () => {
  test("the Chinese page switches to English at once and saves the choice", async (t) => {
    const opened = await openSettings(t, {}, "zh");
    await opened.checkAccessibility("the settings page in Chinese");
    await opened.screenshot("settings/page-zh");
    await opened.page.getByRole("radio", { name: "English" }).click();
    await opened.page.locator("#page-settings").getByRole("heading", { name: en("nav.settings"), exact: true }).waitFor();
    assert.equal(await opened.page.evaluate(() => document.documentElement.lang), "en");
    await savedConfig(opened, "English", (config) => config.ui.language === "en");
  });

  test("the remote control card while the service runs, in the light theme", async (t) => {
    const config = harness.testing.sampleConfig();
    config.externalControl.tovuEnabled = true;
    const opened = await openSettings(t, {
      config,
      theme: "light",
      answers: { get_local_control_status: { value: { status: "running", baseUrl: "http://127.0.0.1:47321", apiDocsUrl: "http://127.0.0.1:47321/api-docs" } } },
    });
    const card = opened.page.locator("section.card", { has: opened.page.getByRole("heading", { name: en("settings.external.title") }) });
    await card.getByText("127.0.0.1:47321").waitFor();
    await card.getByRole("button", { name: en("settings.external.docs.label") }).click();
    await opened.waitForCalls("open_local_control_docs");
    await card.scrollIntoViewIfNeeded();
    await opened.checkAccessibility("the settings page in the light theme");
    await opened.screenshot("settings/remote-control-light");
  });

  // Every column of the settings grids holds a card, in the smallest window and a wide one, at every scale.
  for (const scale of SCALES) {
    for (const viewport of [MIN_VIEWPORT, { width: 1600, height: 900 }]) {
      test(`no empty column at ${viewport.width}x${viewport.height}, ${scale}%`, async (t) => {
        const opened = await openSettings(t, { scale, viewport });
        const grids = await opened.page.locator("#page-settings .page-grid").evaluateAll((elements) =>
          elements.map((grid) => ({
            name: grid.className,
            columns: getComputedStyle(grid).gridTemplateColumns.split(" ").filter((track) => parseFloat(track) > 0).length,
            used: new Set([...grid.children].map((card) => Math.round(card.getBoundingClientRect().left))).size,
          })),
        );
        assert.equal(grids.length, 2);
        for (const grid of grids) assert.equal(grid.used, grid.columns, `${grid.name}: ${JSON.stringify(grids)}`);
        await opened.assertNoHorizontalOverflow(`the settings page at ${viewport.width} px, ${scale}%`);
        await opened.screenshot(`settings/grid-${viewport.width}-${scale}`);
      });
    }
  }

  test("fits the smallest window at the largest scale", async (t) => {
    const opened = await openSettings(t, { scale: "150" });
    await opened.assertNoHorizontalOverflow("the settings page at 150%");
    await opened.screenshot("settings/page-150");
  });
});

describe("the sessions panel", () => {
  const LONG = Array.from({ length: 400 }, (_, i) => `INFO: frame ${String(i).padStart(4, "0")} rendered`).join("\n");

  test("a long output starts at its end, keeps the reader's place when the same text comes again, and follows the end again from there", async (t) => {
    const opened = await openSettings(t, { answers: { get_session_log: { value: LONG } } });
    const output = opened.page.locator("#page-settings pre.output");
    await output.scrollIntoViewIfNeeded();
    await until("the long output", async () => (await output.textContent()).includes("frame 0399"));
    const place = () => output.evaluate((block) => ({ top: block.scrollTop, client: block.clientHeight, height: block.scrollHeight }));
    // The reader's scroll: the page hears of it at the browser's next frame, which a busy machine can put
    // off past the next poll's answer; the scroll is done once the output's scroll event has gone round.
    const scrollOutput = (to) =>
      output.evaluate(
        (block, to) =>
          new Promise((done) => {
            const before = block.scrollTop;
            block.addEventListener("scroll", () => done(), { once: true });
            block.scrollTop = to === "end" ? block.scrollHeight : to;
            if (block.scrollTop === before) done();
          }),
        to,
      );
    await until("the end shown", async () => {
      const now = await place();
      return now.height - (now.top + now.client) <= 4;
    });
    await opened.checkAccessibility("the sessions panel");
    await opened.screenshot("settings/sessions-long-output");

    await scrollOutput(200);
    const polls = (await opened.argsOf("get_session_log")).length;
    await opened.waitForCalls("get_session_log", polls + 1);
    await until("the same text applied", async () => (await opened.calls()).filter((call) => call.command === "get_session_log").every((call) => call.settled));
    assert.equal((await place()).top, 200);

    await opened.answer("get_session_log", { value: `${LONG}\nINFO: frame 0400 rendered` });
    await until("the new line", async () => (await output.textContent()).includes("frame 0400"));
    assert.equal((await place()).top, 200, "a reader above the end stays where they are");

    await scrollOutput("end");
    await opened.answer("get_session_log", { value: `${LONG}\nINFO: frame 0400 rendered\nINFO: frame 0401 rendered` });
    await until("the end followed", async () => {
      const now = await place();
      return (await output.textContent()).includes("frame 0401") && now.height - (now.top + now.client) <= 4;
    });
  });

  test("the devices page's log button brings the session card into view, and it stays there while a card above comes late", async (t) => {
    // The tray's readiness comes once the card is in view, as a busy machine may answer it.
    const opened = await harness.open(t, { language: "en", setup: (host) => host.hold("get_tray_status") });
    const { page } = opened;
    // The web view keeps no anchor in a scrolled box: without this Chromium would keep the card in
    // place by itself, as the web view does not.
    await page.locator("#page-settings").evaluate((section) => (section.style.overflowAnchor = "none"));
    await page.locator('[data-device-id="dev-1741000000000-1"]').getByRole("button", { name: en("device.log") }).click();
    const card = page.locator("#page-settings section.card").filter({ has: page.getByRole("heading", { name: en("settings.sessions.title") }) });
    const inView = () =>
      card.evaluate((element) => {
        const box = element.getBoundingClientRect();
        const view = element.closest(".page-section").getBoundingClientRect();
        return box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5;
      });
    await until("the session card in view", inView);
    // The button's page has gone from view: the output it asked for has the focus.
    assert.equal(
      await page.evaluate(() => document.activeElement?.getAttribute("aria-label")),
      en("settings.sessions.outputAria", { alias: "Pixel 7" }),
    );
    await opened.release("get_tray_status");
    await page.getByRole("heading", { name: en("settings.tray.title") }).waitFor();
    await until("the session card in view below the tray card", inView);
    await opened.screenshot("settings/log-button-tray-late");
  });

  test("an output that came while the page was hidden is at its end as soon as the page is shown", async (t) => {
    // The page is built on its first visit: visited with no output yet, then left for the devices page.
    const opened = await openSettings(t, { answers: { get_session_log: { value: "" } } });
    await opened.page.locator("nav").getByRole("button", { name: en("nav.devices"), exact: true }).click();
    await opened.answer("get_session_log", { value: LONG });
    await until("the long output on the hidden page", async () =>
      (await opened.page.locator("#page-settings pre.output").textContent()).includes("frame 0399"),
    );
    // Read within the click's own task, before the page renders again: the web view's resize
    // observations wait for a rendering, which a busy machine can put off for seconds.
    const place = await opened.page.evaluate(async (name) => {
      const item = [...document.querySelectorAll("nav button")].find((button) => button.textContent.trim() === name);
      item.click();
      for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
      const block = document.querySelector("#page-settings pre.output");
      return { top: block.scrollTop, client: block.clientHeight, height: block.scrollHeight };
    }, en("nav.settings"));
    assert.ok(place.client > 0 && place.height > place.client * 2, JSON.stringify(place));
    assert.ok(place.height - (place.top + place.client) <= 4, `follows the end: ${JSON.stringify(place)}`);
  });

  test("lists ended sessions with their code, shows outside text as text, clears and disconnects", async (t) => {
    const hostile = '<img src="/x.png" onerror="document.title=1">';
    const sessions = harness.testing.sampleSessions();
    sessions.push({ ...sessions[0], id: "ended-one", alias: hostile, running: false, exitCode: null, pid: 5151 });
    const opened = await openSettings(t, {
      answers: {
        list_sessions: { value: sessions },
        disconnect_session: { value: [] },
        get_session_log: { value: `ERROR: ${hostile}` },
      },
    });
    const card = opened.page.locator("section.card", { has: opened.page.getByRole("heading", { name: en("settings.sessions.title") }) });
    await card.getByText(en("settings.sessions.ended", { code: "-" })).waitFor();
    await card.getByText(hostile, { exact: true }).waitFor();
    await card.getByText(`ERROR: ${hostile}`).waitFor();
    assert.equal(await opened.page.locator("img[src='/x.png']").count(), 0);
    await card.getByRole("button", { name: en("settings.sessions.clear") }).click();
    await opened.waitForCalls("clear_session_log");
    await card.getByText(en("settings.sessions.noOutput")).waitFor();
    await card.getByRole("button", { name: `${en("settings.sessions.disconnect")} Pixel 7` }).click();
    await opened.waitForCalls("disconnect_session");
    await card.getByText(en("settings.sessions.empty")).waitFor();
  });
});
