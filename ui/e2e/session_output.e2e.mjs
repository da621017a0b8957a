// End-to-end run of the sessions panel in the real window: a session started from the devices page, of
// the fake scrcpy on the project's fake device behind Debian's real adb server, is brought into view by
// the card's log button, shows its output following the end of a long output, has every control reached
// by Tab, and is disconnected from the panel.
// Usage: node session_output.e2e.mjs <program> <fake_android_device> <fake_scrcpy>
import { test } from "node:test";
import assert from "node:assert/strict";
import { startDeviceRig } from "./adb_rig.mjs";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { finders, PAGE_DRAWN_LIMIT_MS, startDriven, until } from "./program_harness.mjs";
import { tabRound } from "./tab_round.mjs";

const [program, fakeDevice, fakeScrcpy] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: session_output.e2e.mjs <program> <fake_android_device> <fake_scrcpy>");

const root = flowRoot("sessions");

test("the sessions panel in the real window", async (t) => {
  const { device, env, scrcpyProcess } = await startDeviceRig(t, root, {
    fakeDevice,
    fakeScrcpy,
    session: { stdout: ["INFO: scrcpy 5.0.1", "INFO: Renderer: opengl"], stdoutBytes: 24000, stayMs: -1, onTerm: "obey" },
  });
  env.LANG = "C.UTF-8";
  env.LANGUAGE = "en";

  const { driver, invoke, stop } = await startDriven(program, env);
  atEnd(t, stop);

  const { waitFor, clickOn } = finders(driver);

  const added = await invoke("add_device", {
    device: { id: "", alias: "Fake Pixel", kind: "wifi", serial: "", ip: "127.0.0.1", port: device.port },
  });
  assert.equal(added.ok, true, JSON.stringify(added));
  const deviceId = added.value.devices.find((stored) => stored.alias === "Fake Pixel").id;
  await until("the device to be idle", async () => (await invoke("get_device_status")).value.statuses?.[deviceId] === "idle");

  await waitFor("the device's card", "//li[contains(@class,'device-card')]//span[contains(@class,'alias') and normalize-space(.)='Fake Pixel']");

  let pid;
  let session;
  await t.test("a session started from the devices page shows its output in the panel, scrolled to its end", async () => {
    const card = "//li[contains(@class,'device-card')][.//span[contains(@class,'alias') and normalize-space(.)='Fake Pixel']]";
    await clickOn("the card's connect button", `${card}//button[normalize-space(.)='Connect']`);
    pid = await until("the running session", async () => (await invoke("list_sessions")).value.find((info) => info.running)?.pid);
    session = scrcpyProcess(pid);
    assert.ok(session, `no fake scrcpy runs as ${pid}`);

    // The card's log button opens the settings page scrolled to the session card, which lies far below
    // the top of the page: the page ends with it, so the whole card comes into view.
    await clickOn("the card's log button", `${card}//button[normalize-space(.)='Log' or @aria-label='Log']`);
    const sessionsCard = await waitFor("the session card", "//section[contains(@class,'card')][.//h3[normalize-space(.)='Session output']]");
    await until("the session card in view", () =>
      driver.executeScript(
        `const box = arguments[0].getBoundingClientRect();
         return box.top >= 0 && box.bottom <= innerHeight && document.querySelector("#page-settings").scrollTop > 0;`,
        sessionsCard,
      ),
    );
    const entry = await waitFor("the session's entry", `//li[contains(@class,'session-entry')][.//*[normalize-space(.)='Running · PID ${pid}']]`);
    const textOf = (element) => driver.executeScript("return arguments[0].textContent", element);
    assert.match(await textOf(entry), /Fake Pixel/);
    const output = await waitFor("the output", "//pre[contains(@class,'output')]");
    await until("the scrcpy output", async () => (await textOf(output)).includes("INFO: Renderer: opengl"), PAGE_DRAWN_LIMIT_MS);
    const metrics = () =>
      driver.executeScript("const o = arguments[0]; return { top: o.scrollTop, client: o.clientHeight, height: o.scrollHeight };", output);
    // The end is shown once the page that was hidden when the text came is drawn, which a busy web view
    // may put off for seconds.
    const atEnd = await until("the output at its end", async () => {
      const now = await metrics();
      return now.height > now.client * 2 && now.height - (now.top + now.client) <= 4 ? now : null;
    }, PAGE_DRAWN_LIMIT_MS).catch(async () => assert.fail(`follows the end: ${JSON.stringify(await metrics())}`));
    assert.ok(atEnd.top > 0);
    assert.match(await driver.executeScript("return arguments[0].previousElementSibling.textContent", output), /lines/);
    await tabRound(driver, "the settings page with a running session", false);
  });

  await t.test("the panel's disconnect ends the session and the entry says so", async () => {
    await clickOn("the disconnect button", "//button[@aria-label='Disconnect Fake Pixel']");
    await until("the fake scrcpy to end", () => !session.running());
    await waitFor("the ended entry", "//li[contains(@class,'session-entry')][.//*[starts-with(normalize-space(.),'Ended · exit code')]]");
  });
});
