// Page tests of the devices page, its launch bar, the add-device dialog and the apps panel in headless
// Chromium against the fake host: both densities with 3 and 200 devices, mouse and keyboard reorder,
// the dialog's four methods, 500 apps with a search, hostile outside text, the notice of a
// configuration file the core could not read, axe and screenshots.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { LARGE_VIEWPORT, SCALES, harnessForFile, until } from "./harness.mjs";

const harness = harnessForFile();

const HOSTILE = "<img src=x onerror=alert(1)>";

function config(devices, extra = {}) {
  const base = harness.testing.sampleConfig();
  base.devices = devices;
  base.deviceList = { ...base.deviceList, manualOrder: devices.map((device) => device.id), revision: 9 };
  base.ui = { ...base.ui, language: "en", ...extra.ui };
  base.overrides = extra.overrides ?? {};
  return base;
}

function statusAnswer(cfg, statuses, sequence = 5) {
  return { value: { statuses, stale: false, probed: true, error: null, devices: cfg.devices, deviceList: cfg.deviceList, statusSequence: sequence } };
}

function manyDevices(count) {
  const devices = [];
  const statuses = {};
  for (let index = 0; index < count; index++) {
    const id = `dev-${index}`;
    const wifiKind = index % 3 === 0;
    devices.push({
      id,
      alias: `Device ${index + 1}`,
      kind: wifiKind ? "wifi" : "usb",
      serial: wifiKind ? "" : `SER${index}`,
      ip: wifiKind ? `10.0.${Math.floor(index / 250)}.${index % 250}` : "",
      port: wifiKind ? 5555 : 0,
      lastSessionStartedAt: index % 4 === 0 ? null : 1741944600000 - index * 3_600_000,
      connectionId: wifiKind ? `10.0.${Math.floor(index / 250)}.${index % 250}:5555` : `SER${index}`,
    });
    statuses[id] = ["idle", "offline", "connected"][index % 3];
  }
  return { devices, statuses };
}

const cardNames = (opened) => opened.page.locator(".device-card .alias").allTextContents();

async function openPage(t, cfg, statuses, options = {}) {
  const opened = await harness.open(t, {
    ...options,
    answers: { get_config: { value: cfg }, get_device_status: statusAnswer(cfg, statuses), ...options.answers },
  });
  await opened.page.locator(".device-card").first().waitFor();
  return opened;
}

describe("the devices page", () => {
  test("three devices in both densities, with the launch bar of the selected one", async (t) => {
    const opened = await harness.open(t, { language: "en" });
    const { page } = opened;
    await page.locator(".device-card").first().waitFor();
    assert.deepEqual(await cardNames(opened), ["Pixel 7", "Galaxy Tab S8", "Old Nexus"]);
    await page.getByRole("button", { name: "Connect", exact: true }).first().waitFor();
    // The offline USB device cannot connect; the idle Wi-Fi one can.
    const offline = page.locator('[data-device-id="dev-1741000000000-3"]');
    assert.equal(await offline.getByRole("button", { name: "Connect" }).isDisabled(), true);
    await offline.getByText("Check the USB connection").waitFor();

    await page.locator('[data-device-id="dev-1741000000000-2"] .alias').click();
    await page.getByText("Connect Galaxy Tab S8").waitFor();
    assert.match(await page.locator(".launch-bar .command").innerText(), /^scrcpy -s 192\.168\.1\.23:5555 .*--no-audio/);
    await opened.checkAccessibility("devices, detailed");
    await opened.assertNoHorizontalOverflow("devices, detailed");
    await opened.screenshot("devices/three-detailed");

    await page.getByRole("radio", { name: "Compact" }).click();
    await until("the density to be saved", async () =>
      (await opened.argsOf("save_config")).some((args) => args.config.ui.deviceListDensity === "compact"),
    );
    await page.locator(".device-list.compact").waitFor();
    await opened.checkAccessibility("devices, compact");
    await opened.assertNoHorizontalOverflow("devices, compact");
    await opened.screenshot("devices/three-compact");

    // The parameters button opens the option pages' dialog for that device.
    await page.locator('[data-device-id="dev-1741000000000-2"]').getByRole("button", { name: "Parameters" }).click();
    const params = page.getByRole("dialog", { name: "Device parameters" });
    await params.waitFor();
    await page.keyboard.press("Escape");
    await params.waitFor({ state: "detached" });

    await page.locator('[data-device-id="dev-1741000000000-2"]').getByRole("button", { name: "Connect" }).click();
    const [connect] = await opened.waitForCalls("connect_device");
    assert.equal(connect.request.deviceId, "dev-1741000000000-2");
    assert.ok(connect.request.args.includes("--no-audio"), JSON.stringify(connect.request.args));
  });

  for (const density of ["detailed", "compact"]) {
    test(`200 devices, ${density}`, async (t) => {
      const { devices, statuses } = manyDevices(200);
      const cfg = config(devices, { ui: { deviceListDensity: density } });
      const opened = await openPage(t, cfg, statuses, { viewport: LARGE_VIEWPORT });
      assert.equal(await opened.page.locator("li[data-device-id]").count(), 200);
      // The cards far below the window are stand-ins that still name their device.
      await opened.page.locator("li.stand-in").last().and(opened.page.getByLabel(/^Device 200 · /)).waitFor({ state: "attached" });
      await opened.checkAccessibility(`200 devices, ${density}`);
      await opened.assertNoHorizontalOverflow(`200 devices, ${density}`);
      await opened.screenshot(`devices/two-hundred-${density}`);
    });
  }

  // The list scrolls inside the page's section. Which cards cross the section's view widened by
  // `margin` and are not drawn in full (stand-ins), and the card each focus is in.
  const undrawnNear = (page, margin) =>
    page.evaluate((margin) => {
      const view = document.querySelector("#page-devices").getBoundingClientRect();
      return [...document.querySelectorAll(".device-list > li[data-device-id]")]
        .filter((item) => {
          const box = item.getBoundingClientRect();
          return box.bottom > view.top - margin && box.top < view.bottom + margin && !item.classList.contains("device-card");
        })
        .map((item) => item.dataset.deviceId);
    }, margin);
  const focusedCard = (page) =>
    page.evaluate(() => {
      const active = document.activeElement;
      const card = active?.closest(".device-list > li[data-device-id]");
      return { card: card?.dataset.deviceId ?? null, drawn: card?.classList.contains("device-card") ?? false, label: active?.getAttribute("aria-label") ?? active?.textContent?.trim() ?? "" };
    });

  test("twelve devices: all drawn in full, and Tab from the top of the page reaches a control on every card", async (t) => {
    const { devices, statuses } = manyDevices(12);
    const opened = await openPage(t, config(devices), statuses);
    const { page } = opened;
    assert.equal(await page.locator("li.stand-in").count(), 0);
    await page.getByRole("button", { name: "Add device" }).focus();
    const reached = new Set();
    for (let press = 0; press < 400 && reached.size < 12; press++) {
      await page.keyboard.press("Tab");
      const { card, drawn } = await focusedCard(page);
      if (card) {
        assert.ok(drawn, `focus on a stand-in of ${card}`);
        reached.add(card);
      }
    }
    assert.deepEqual([...reached], devices.map((device) => device.id));
    await opened.screenshot("devices/twelve-tabbed-to-last");
  });

  test("200 devices: the cards near the scrolled view are drawn, and the keyboard passes stand-ins as cards", async (t) => {
    const { devices, statuses } = manyDevices(200);
    const opened = await openPage(t, config(devices), statuses, { viewport: LARGE_VIEWPORT });
    const { page } = opened;
    const section = page.locator("#page-devices");
    // The section clips the list: the cards within 800 px below its view are drawn all the same.
    await until("the cards near the view drawn", async () => (await undrawnNear(page, 700)).length === 0);
    assert.ok((await page.locator("li.stand-in").count()) > 100);

    // Wheel down through the list: once the page has settled, no card in view is a blank stand-in.
    const box = await section.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    // The wheel returns before the browser has scrolled: each step first waits for the scroll to land, so
    // that the check is of the place the wheel took the list to.
    const scrolled = () => section.evaluate((element) => ({ top: element.scrollTop, end: element.scrollTop + element.clientHeight >= element.scrollHeight - 1 }));
    for (let step = 0; step < 6; step++) {
      const before = await scrolled();
      await page.mouse.wheel(0, 2500);
      await until(`the wheel's scroll of step ${step + 1}`, async () => {
        const now = await scrolled();
        return now.top !== before.top || now.end;
      });
      await until(`the cards in view drawn after step ${step + 1}`, async () => (await undrawnNear(page, 0)).length === 0);
    }
    await opened.screenshot("devices/two-hundred-scrolled");

    // Focus on a card keeps it drawn while the list scrolls far away; Tab from its last control lands
    // on the next card, a stand-in until then, which is drawn and takes the focus on its first control.
    await section.evaluate((element) => (element.scrollTop = 0));
    await page.locator('[data-device-id="dev-0"]').getByRole("button", { name: "Delete" }).focus();
    await section.evaluate((element) => (element.scrollTop = element.scrollHeight));
    await page.locator('li.stand-in[data-device-id="dev-1"]').waitFor({ state: "attached" });
    assert.equal(await page.locator('li.device-card[data-device-id="dev-0"]').count(), 1);
    await page.keyboard.press("Tab");
    await until("the focus on the second card's surface", async () => {
      const focused = await focusedCard(page);
      return focused.card === "dev-1" && focused.drawn && (await page.evaluate(() => document.activeElement.classList.contains("card-surface")));
    });

    // Shift+Tab from a card's surface onto the stand-in before it lands on that card's last control.
    await section.evaluate((element) => (element.scrollTop = element.scrollHeight));
    await page.locator('li.stand-in[data-device-id="dev-0"]').waitFor({ state: "attached" });
    await page.keyboard.press("Shift+Tab");
    await until("the focus on the first card's last control", async () => {
      const focused = await focusedCard(page);
      return focused.card === "dev-0" && focused.drawn && focused.label === "Delete";
    });
    await opened.checkAccessibility("200 devices, a stand-in woken by the keyboard");
  });

  test("200 devices: the sort list opened as the scroll that brought it into view is reported stays open; a scroll that moves it closes it", async (t) => {
    const { devices, statuses } = manyDevices(200);
    const opened = await openPage(t, config(devices), statuses, { viewport: LARGE_VIEWPORT });
    const { page } = opened;
    const section = page.locator("#page-devices");
    const sort = page.getByRole("combobox", { name: /^Sort devices/ });
    const nextFrames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await section.evaluate((element) => (element.scrollTop = element.scrollHeight));
    await nextFrames();
    // As a click of a driver, or Shift+Tab then Enter on a slow machine: the field comes into view and
    // opens before the browser's next frame reports that scroll.
    await sort.evaluate((field) => {
      field.scrollIntoView();
      field.click();
    });
    await page.getByRole("listbox").waitFor();
    await nextFrames();
    assert.equal(await sort.getAttribute("aria-expanded"), "true");
    await opened.screenshot("devices/sort-open-after-scroll");
    await section.evaluate((element) => (element.scrollTop += 40));
    await page.getByRole("listbox").waitFor({ state: "detached" });
  });

  test("200 devices sorted by status: a dialog whose card moved away gives the focus back to its button; a delete gives it to the stand-in now in its place", async (t) => {
    const { devices, statuses } = manyDevices(200);
    const cfg = config(devices);
    cfg.deviceList.sortMode = "status";
    const remaining = { ...cfg, devices: devices.filter((device) => device.id !== "dev-8"), deviceList: { ...cfg.deviceList, revision: 10 } };
    const opened = await openPage(t, cfg, statuses, { viewport: LARGE_VIEWPORT, answers: { delete_device: { value: remaining } } });
    const { page } = opened;
    const section = page.locator("#page-devices");
    const place = (id) => page.evaluate((id) => [...document.querySelectorAll(".device-list > li[data-device-id]")].findIndex((item) => item.dataset.deviceId === id), id);
    const focusedOn = async (id, label) => {
      const focused = await focusedCard(page);
      return focused.card === id && focused.drawn && focused.label === label;
    };

    // The connected ones come first. Each dialog is opened from the first card, whose device then goes
    // offline: its card moves among the offline ones, far below the view, while the dialog is open.
    let sequence = 5;
    for (const [id, button, dialog] of [["dev-2", "Apps", "Apps"], ["dev-5", "Parameters", "Device parameters"]]) {
      await section.evaluate((element) => (element.scrollTop = 0));
      assert.equal(await place(id), 0);
      await page.locator(`[data-device-id="${id}"]`).getByRole("button", { name: button, exact: true }).focus();
      await page.keyboard.press("Enter");
      await page.getByRole("dialog", { name: dialog }).waitFor();
      statuses[id] = "offline";
      await opened.emit("device-status", statusAnswer(cfg, statuses, ++sequence).value);
      await until(`${id} moved among the offline devices`, async () => (await place(id)) > 130);
      await page.keyboard.press("Escape");
      await until(`the focus back on ${id}'s ${button}`, () => focusedOn(id, button));
    }

    // The first card's Delete keeps the focus while the list scrolls far away, so the card after it
    // is a stand-in when the delete is confirmed.
    await section.evaluate((element) => (element.scrollTop = 0));
    await page.locator('[data-device-id="dev-8"]').getByRole("button", { name: "Delete" }).focus();
    await section.evaluate((element) => (element.scrollTop = element.scrollHeight));
    await page.locator('li.stand-in[data-device-id="dev-11"]').waitFor({ state: "attached" });
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Delete device" }).waitFor();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    assert.deepEqual(await opened.waitForCalls("delete_device"), [{ id: "dev-8" }]);
    await until("the focus on the next card's surface, drawn", async () =>
      (await focusedOn("dev-11", (await focusedCard(page)).label)) &&
      page.evaluate(() => document.activeElement.classList.contains("card-surface")),
    );
  });

  test("outside text is shown as text and creates no element", async (t) => {
    const cfg = config([
      { id: "h1", alias: HOSTILE, kind: "usb", serial: "<b>x</b>", ip: "", port: 0, lastSessionStartedAt: null, connectionId: "<b>x</b>" },
      { id: "h2", alias: "Plain", kind: "wifi", serial: "", ip: "10.0.0.2", port: 5555, lastSessionStartedAt: null, connectionId: "10.0.0.2:5555" },
    ]);
    const opened = await openPage(t, cfg, { h1: "offline", h2: "idle" }, {
      answers: { connect_device: { error: { code: "session.startFailed", detail: HOSTILE } } },
    });
    const { page } = opened;
    await page.getByText(HOSTILE, { exact: true }).first().waitFor();
    await page.locator('[data-device-id="h1"] .card-surface').click({ position: { x: 300, y: 12 } });
    await page.locator('[data-device-id="h2"]').getByRole("button", { name: "Connect" }).click();
    await page.locator('[data-device-id="h2"] .issue-chip').waitFor();
    await page.locator('[data-device-id="h1"]').getByRole("button", { name: "Delete" }).click();
    await page.getByRole("dialog").getByText(HOSTILE, { exact: false }).waitFor();
    assert.equal(await page.locator("img[src=x], b").count(), 0);
    await opened.screenshot("devices/hostile-text");
    await page.getByRole("button", { name: "Cancel" }).click();
  });

  test("a mouse drag on a handle reorders and announces the drop", async (t) => {
    const opened = await harness.open(t, { language: "en" });
    const { page } = opened;
    await page.locator(".device-card").first().waitFor();
    const handle = page.getByRole("button", { name: "Reorder Pixel 7" });
    const box = await handle.boundingBox();
    const last = await page.locator(".device-card").nth(2).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    // Under 5 px: no drag yet.
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 3);
    assert.equal(await page.locator(".drag-ghost .card-surface").count(), 0);
    await page.mouse.move(box.x + box.width / 2, last.y + last.height - 4, { steps: 8 });
    await page.locator(".drag-ghost .card-surface").waitFor();
    await opened.screenshot("devices/drag-in-progress");
    await page.mouse.up();
    const [reorder] = await opened.waitForCalls("reorder_devices");
    assert.deepEqual(reorder.orderedIds, ["dev-1741000000000-2", "dev-1741000000000-3", "dev-1741000000000-1"]);
    await page.getByRole("status").filter({ hasText: "Pixel 7 dropped at position 3 of 3" }).waitFor();
  });

  test("the keyboard grabs, moves and drops on a handle, with each step announced", async (t) => {
    const opened = await harness.open(t, { language: "en" });
    const { page } = opened;
    await page.locator(".device-card").first().waitFor();
    await page.getByRole("button", { name: "Reorder Old Nexus" }).focus();
    await page.keyboard.press("Space");
    await page.getByRole("status").filter({ hasText: "Old Nexus picked up" }).waitFor();
    await page.keyboard.press("ArrowUp");
    await page.getByRole("status").filter({ hasText: "Old Nexus moved to position 2 of 3" }).waitFor();
    assert.deepEqual(await cardNames(opened), ["Pixel 7", "Old Nexus", "Galaxy Tab S8"]);
    await page.keyboard.press("Enter");
    const [reorder] = await opened.waitForCalls("reorder_devices");
    assert.deepEqual(reorder.orderedIds, ["dev-1741000000000-1", "dev-1741000000000-3", "dev-1741000000000-2"]);
    await page.getByRole("status").filter({ hasText: "Old Nexus dropped at position 2 of 3" }).waitFor();
    await until("focus back on the handle", () =>
      page.evaluate(() => document.activeElement?.getAttribute("aria-label") === "Reorder Old Nexus"),
    );

    await page.keyboard.press("Space");
    await page.keyboard.press("Escape");
    await page.getByRole("status").filter({ hasText: "Move cancelled" }).waitFor();
    assert.equal((await opened.argsOf("reorder_devices")).length, 1);
  });

  test("renaming, port editing and deleting go through the device-list commands", async (t) => {
    const cfg = config([
      { id: "a", alias: "Alpha", kind: "usb", serial: "S1", ip: "", port: 0, lastSessionStartedAt: null, connectionId: "S1" },
      { id: "w", alias: "Wire", kind: "wifi", serial: "", ip: "10.0.0.9", port: 5555, lastSessionStartedAt: null, connectionId: "10.0.0.9:5555" },
    ]);
    const opened = await openPage(t, cfg, { a: "idle", w: "offline" });
    const { page } = opened;
    const alpha = page.locator('[data-device-id="a"]');
    await alpha.getByRole("button", { name: "Rename device" }).click();
    const input = page.getByRole("textbox", { name: "Device alias" });
    await input.fill("   ");
    await input.press("Enter");
    await alpha.getByText("Alias cannot be empty").waitFor();
    await alpha.getByRole("button", { name: "Rename device" }).click();
    await page.getByRole("textbox", { name: "Device alias" }).fill("  Alpha Prime ");
    await page.getByRole("textbox", { name: "Device alias" }).press("Enter");
    assert.deepEqual(await opened.waitForCalls("rename_device"), [{ id: "a", alias: "Alpha Prime" }]);

    const wire = page.locator('[data-device-id="w"]');
    await wire.getByRole("button", { name: "Change port" }).click();
    const port = page.getByRole("spinbutton", { name: "Port" });
    await port.fill("65536");
    await port.press("Enter");
    await wire.getByText("Enter an integer port from 1 to 65535").waitFor();
    await wire.getByRole("button", { name: "Change port" }).click();
    await page.getByRole("spinbutton", { name: "Port" }).fill("40123");
    await page.getByRole("spinbutton", { name: "Port" }).press("Escape");
    assert.equal((await opened.argsOf("set_wifi_port")).length, 0);
    await wire.getByRole("button", { name: "Change port" }).click();
    await page.getByRole("spinbutton", { name: "Port" }).fill("40123");
    await page.getByRole("spinbutton", { name: "Port" }).press("Enter");
    assert.deepEqual(await opened.waitForCalls("set_wifi_port"), [{ id: "w", port: 40123 }]);

    await wire.getByRole("button", { name: "Delete" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete device" });
    await dialog.getByText("Delete Wire (10.0.0.9:5555) from the device list?").waitFor();
    await opened.checkAccessibility("delete confirmation");
    await opened.screenshot("devices/delete-confirmation");
    await dialog.getByRole("button", { name: "Delete" }).click();
    assert.deepEqual(await opened.waitForCalls("delete_device"), [{ id: "w" }]);
    await dialog.waitFor({ state: "detached" });
  });

  test("connect all with only offline Wi-Fi devices sends nothing; disconnect all without sessions says so", async (t) => {
    const cfg = config([
      { id: "w1", alias: "W1", kind: "wifi", serial: "", ip: "10.0.0.1", port: 5555, lastSessionStartedAt: null, connectionId: "10.0.0.1:5555" },
    ]);
    const opened = await openPage(t, cfg, { w1: "offline" }, { answers: { list_sessions: { value: [] } } });
    const { page } = opened;
    assert.equal(await page.getByRole("button", { name: "Connect all", exact: true }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Disconnect all" }).isDisabled(), true);
    await page.locator('[data-device-id="w1"]').getByText("Connect to restore the wireless link").waitFor();
    assert.equal(await page.locator('[data-device-id="w1"]').getByRole("button", { name: "Connect" }).isDisabled(), false);
  });
});

describe("the add-device dialog", () => {
  async function openDialog(t, options = {}) {
    const opened = await harness.open(t, { language: "en", ...options });
    await opened.page.getByRole("button", { name: "Add device" }).click();
    const dialog = opened.page.getByRole("dialog", { name: "Add device" });
    await dialog.waitFor();
    return { opened, dialog, page: opened.page };
  }

  test("USB: an empty form adds a device under the default alias and closes", async (t) => {
    const { opened, dialog } = await openDialog(t);
    await opened.checkAccessibility("add device, USB");
    await opened.screenshot("devices/add-usb");
    // The arrows walk the methods round without choosing one.
    const usbMethod = dialog.getByRole("button", { name: /^USB/ });
    await usbMethod.focus();
    await opened.page.keyboard.press("ArrowLeft");
    await until("the focus to wrap round to pairing", () =>
      opened.page.evaluate(() => document.activeElement?.textContent?.trim() === "Pair with code"));
    await opened.page.keyboard.press("ArrowDown");
    await until("the focus to come back to USB", () => usbMethod.evaluate((button) => button === document.activeElement));
    assert.equal(await usbMethod.getAttribute("aria-pressed"), "true");
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    const [added] = await opened.waitForCalls("add_device");
    assert.deepEqual(added.device, { id: "", alias: "Device 4", kind: "usb", serial: "", ip: "", port: 0, lastSessionStartedAt: null });
    await dialog.waitFor({ state: "detached" });
  });

  test("address: ip and port make a Wi-Fi device", async (t) => {
    const { opened, dialog } = await openDialog(t);
    await dialog.getByRole("button", { name: /Manual/ }).click();
    await dialog.getByRole("textbox", { name: "IP address" }).fill(" 10.0.0.44 ");
    await dialog.getByRole("spinbutton", { name: "Port" }).fill("40001");
    await dialog.getByRole("textbox", { name: "Alias" }).fill("Lab tablet");
    await opened.checkAccessibility("add device, address");
    await opened.screenshot("devices/add-address");
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    const [added] = await opened.waitForCalls("add_device");
    assert.deepEqual(added.device, { id: "", alias: "Lab tablet", kind: "wifi", serial: "", ip: "10.0.0.44", port: 40001, lastSessionStartedAt: null });
  });

  test("network scan: found devices are joined one by one and the dialog stays", async (t) => {
    const found = (ip, port, registered = false) => ({ ip, port, connectionId: `${ip}:${port}`, registered, source: "mdns" });
    const { opened, dialog } = await openDialog(t, {
      answers: {
        scan_wireless: { value: { devices: [found("10.0.0.5", 5555), found("10.0.0.5", 41000), found("10.0.0.6", 5555, true)], mdnsError: null } },
      },
    });
    await dialog.getByRole("button", { name: "Find on network" }).click();
    await dialog.getByRole("button", { name: "Scan", exact: true }).click();
    await dialog.getByText("Devices found: 3").waitFor();
    await dialog.getByRole("textbox", { name: "Alias 10.0.0.5:41000" }).fill(HOSTILE);
    await opened.checkAccessibility("add device, scan");
    await opened.screenshot("devices/add-scan");
    await dialog.getByRole("listitem").filter({ hasText: "10.0.0.5:41000" }).getByRole("button", { name: "Add" }).click();
    const [join] = await opened.waitForCalls("join_wireless");
    assert.deepEqual(join.request, { ip: "10.0.0.5", port: 41000, alias: HOSTILE });
    await until("both entries of the ip to read as added", async () => (await dialog.getByText("Added", { exact: true }).count()) === 3);
    await dialog.getByText(`Added ${HOSTILE}`).waitFor();
    assert.equal(await opened.page.locator("img[src=x]").count(), 0);
  });

  test("pairing: the one target fills the address, the code is sent trimmed and kept nowhere", async (t) => {
    const { opened, dialog, page } = await openDialog(t, {
      answers: { scan_pairing_targets: { value: [{ ip: "10.0.0.5", port: 37123, connectionId: "10.0.0.5:37123" }] } },
    });
    await dialog.getByRole("button", { name: "Pair with code" }).click();
    await dialog.getByText("Found a device waiting to pair").waitFor();
    assert.equal(await dialog.getByRole("textbox", { name: "Pairing address" }).inputValue(), "10.0.0.5:37123");
    const code = dialog.getByRole("textbox", { name: "Pairing code" });
    const pair = dialog.getByRole("button", { name: "Pair and add" });
    await code.fill("12345");
    assert.equal(await pair.isDisabled(), true);
    await code.fill("604211");
    await opened.checkAccessibility("add device, pairing");
    await opened.screenshot("devices/add-pair");
    await pair.click();
    const [paired] = await opened.waitForCalls("pair_wireless");
    assert.deepEqual(paired.request, { address: "10.0.0.5:37123", code: "604211" });
    await dialog.waitFor({ state: "detached" });
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    assert.ok(!stored.includes("604211"));
    const carrying = (await opened.calls()).filter((call) => JSON.stringify(call.args).includes("604211"));
    assert.deepEqual(carrying.map((call) => call.command), ["pair_wireless"]);
  });
});

describe("the apps panel", () => {
  test("500 apps, a search, pins and opening in a new window", async (t) => {
    const apps = Array.from({ length: 500 }, (_, index) => ({
      name: index === 7 ? HOSTILE : `App ${String(index).padStart(3, "0")}`,
      package: `com.example.app${index}`,
      system: index % 5 === 0,
    }));
    const opened = await harness.open(t, { language: "en", answers: { list_device_apps: { value: apps } } });
    const { page } = opened;
    await page.locator('[data-device-id="dev-1741000000000-2"]').getByRole("button", { name: "Apps" }).click();
    const dialog = page.getByRole("dialog", { name: "Apps" });
    await dialog.locator("li.app").first().waitFor();
    // Rows come a page at a time as the list scrolls; every one of the 500 is reached.
    await until("all 500 apps by scrolling", async () => {
      await dialog.locator(".body").evaluate((element) => element.scrollTo(0, element.scrollHeight));
      return (await dialog.locator("li.app").count()) === 500;
    });
    assert.deepEqual(await opened.argsOf("list_device_apps"), [{ deviceId: "dev-1741000000000-2" }]);
    assert.equal(await page.locator("img[src=x]").count(), 0);
    await dialog.getByText(HOSTILE).waitFor();

    await dialog.getByRole("searchbox").fill("  APP 04 ");
    await until("the search to filter", async () => (await dialog.locator("li.app").count()) === 10);
    await dialog.getByRole("button", { name: "Pin App 042" }).click();
    await dialog.getByText("Pinned", { exact: true }).waitFor();
    await opened.checkAccessibility("apps panel");
    await opened.screenshot("devices/apps-search");
    await dialog.getByRole("listitem").filter({ hasText: "com.example.app42" }).getByRole("button", { name: "New window" }).click();
    const [request] = await opened.waitForCalls("open_app");
    assert.equal(request.request.packageName, "com.example.app42");
    assert.equal(request.request.mode, "newWindow");
    await dialog.getByText("Opened App 042 in a new window").waitFor();
    const pins = JSON.parse(await page.evaluate(() => localStorage.getItem("vantrel-app-pins")));
    assert.deepEqual(pins, { v: 1, devices: { "dev-1741000000000-2": ["com.example.app42"] } });

    await dialog.getByRole("searchbox").fill("nothing like this");
    await dialog.getByText("No app matches your search").waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.locator('[data-device-id="dev-1741000000000-2"]').getByRole("button", { name: "Apps" }).click();
    await page.getByRole("dialog", { name: "Apps" }).getByText("com.example.app0", { exact: true }).waitFor();
    assert.equal((await opened.argsOf("list_device_apps")).length, 1);
  });
});

describe("a configuration file the core could not read", () => {
  const failure = {
    path: "/home/me/.local/share/Vantrel2/config.json",
    error: "syntax error while parsing object key - unexpected '}'; expected string literal at line 4, column 1",
    keptAs: null,
    replaced: false,
  };
  const kept = { ...failure, keptAs: "/home/me/.local/share/Vantrel2/config.json.broken-1765713600000", replaced: true };
  // The core runs on the factory configuration then: no devices, no option defaults.
  function factory(lang, theme, scale) {
    const base = config([], { ui: { language: lang, theme, uiScale: scale } });
    base.deviceList = { ...base.deviceList, manualOrder: [], revision: 0 };
    base.defaults = null;
    return base;
  }
  const text = (lang, key) => harness.texts[lang][key];

  async function openUnreadable(t, lang, theme, scale) {
    const cfg = factory(lang, theme, scale);
    return harness.open(t, {
      answers: { get_config: { value: cfg }, get_device_status: statusAnswer(cfg, {}) },
      setupArg: { failure, kept },
      setup: (host, testing, arg) => {
        host.answer("get_config_read_failure", testing.ok(arg.failure));
        host.answer(
          "save_config",
          testing.respond(() => {
            host.answer("get_config_read_failure", testing.ok(arg.kept));
            return null;
          }),
        );
      },
    });
  }

  test("stands where the list would be, names the file and the error, and saves nothing until a change", async (t) => {
    // Every scale, each theme and language twice, at the smallest window.
    const looks = [["en", "dark"], ["zh", "light"], ["en", "light"], ["zh", "dark"]];
    for (const [index, scale] of SCALES.entries()) {
      const [lang, theme] = looks[index];
      const opened = await openUnreadable(t, lang, theme, scale);
      const { page } = opened;
      const notice = page.getByRole("status", { name: text(lang, "config.unreadable.title") });
      await notice.waitFor();
      assert.equal(await page.locator(".devices-page .empty").count(), 0);
      const shown = await notice.innerText();
      for (const part of [failure.path, failure.error, text(lang, "config.unreadable.held")]) {
        assert.ok(shown.includes(part), `${lang} ${scale}: ${shown}`);
      }
      await opened.checkAccessibility(`unreadable configuration, ${lang} ${theme} ${scale}`);
      await opened.assertNoHorizontalOverflow(`unreadable configuration, ${lang} ${theme} ${scale}`);
      await opened.screenshot(`devices/unreadable-config-${lang}-${theme}-${scale}`);
      assert.deepEqual(await opened.argsOf("save_config"), [], "the load saved over the unreadable file");
      await opened.close();
    }
  });

  test("is reached by keyboard, and after the first change names the copy the core kept", async (t) => {
    const opened = await openUnreadable(t, "en", "dark", "100");
    const { page } = opened;
    const notice = page.getByRole("status", { name: text("en", "config.unreadable.title") });
    await notice.waitFor();
    // Tab from the density choice, the last control before it.
    await page.getByRole("radio", { name: "Detailed" }).focus();
    await page.keyboard.press("Tab");
    assert.equal(await notice.evaluate((element) => element === document.activeElement), true);

    await page.getByRole("radio", { name: "Compact" }).click();
    const saved = await until("the first save", async () => (await opened.argsOf("save_config")).at(0)?.config);
    assert.equal(saved.ui.deviceListDensity, "compact");
    assert.notEqual(saved.defaults, null);
    await notice.getByText(kept.keptAs).waitFor();
    const shown = await notice.innerText();
    assert.ok(shown.includes(text("en", "config.unreadable.saved")), shown);
    assert.ok(!shown.includes(text("en", "config.unreadable.held")), shown);
    await opened.checkAccessibility("unreadable configuration after the first save");
    await opened.screenshot("devices/unreadable-config-kept");
  });
});

describe("reasons and small controls", () => {
  const OFFLINE_CARD = '[data-device-id="dev-1741000000000-3"]';
  const OFFLINE_REASON = "The device is offline: adb does not see it, so it cannot connect";
  const focusedState = (page) =>
    page.evaluate(() => {
      const element = document.activeElement;
      const described = element.getAttribute("aria-describedby");
      const tip = document.getElementById("app-tip-layer");
      return {
        text: element.textContent.trim(),
        blocked: element.getAttribute("aria-disabled"),
        description: described ? document.getElementById(described)?.textContent.trim() : null,
        tipShown: tip.classList.contains("shown"),
      };
    });
  async function tabTo(page, what, check) {
    for (let step = 0; step < 12; step++) {
      await page.keyboard.press("Tab");
      const state = await focusedState(page);
      if (check(state)) return state;
    }
    throw new Error(`Tab never reached ${what}: ${JSON.stringify(await focusedState(page))}`);
  }

  test("blocked buttons keep the keyboard's focus and tell their reason; pressing them does nothing", async (t) => {
    const opened = await harness.open(t, { language: "en" });
    const { page } = opened;
    const offline = page.locator(OFFLINE_CARD);
    await offline.getByText("Check the USB connection").waitFor();
    await offline.locator(".card-surface").focus();
    await page.keyboard.press("Enter");

    const connect = await tabTo(page, "the offline card's connect", (state) => state.text === "Connect");
    assert.deepEqual(connect, { text: "Connect", blocked: "true", description: OFFLINE_REASON, tipShown: true });
    await opened.screenshot("devices/blocked-connect-reason");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Space");
    const apps = await tabTo(page, "the offline card's apps", (state) => state.text === "Apps");
    assert.deepEqual(apps, { text: "Apps", blocked: "true", description: "The device is offline, so its apps cannot be read", tipShown: true });
    await page.keyboard.press("Enter");
    await opened.checkAccessibility("a blocked button with its reason shown");

    // The launch bar's entry for the selected offline device.
    await page.locator(".launch-bar .copy").focus();
    const entry = await tabTo(page, "the launch bar's entry", (state) => state.text === "Connect Old Nexus");
    assert.deepEqual(entry, { text: "Connect Old Nexus", blocked: "true", description: OFFLINE_REASON, tipShown: true });
    await page.keyboard.press("Enter");
    assert.equal(await page.getByRole("dialog").count(), 0, "the blocked apps button opened no panel");
    const sent = (await opened.calls()).map((call) => call.command);
    assert.ok(!sent.includes("connect_device") && !sent.includes("list_device_apps"), JSON.stringify(sent));
  });

  test("a connect under way on the card holds the launch bar's entry, by keyboard; one command is sent", async (t) => {
    const opened = await harness.open(t, { language: "en", setup: (host) => host.hold("connect_device") });
    const { page } = opened;
    const tablet = page.locator('[data-device-id="dev-1741000000000-2"]');
    await tablet.getByRole("button", { name: "Connect", exact: true }).waitFor();
    await tablet.locator(".card-surface").focus();
    await page.keyboard.press("Enter");
    await tabTo(page, "the tablet's connect", (state) => state.text === "Connect");
    await page.keyboard.press("Enter");
    await tablet.getByRole("button", { name: "Connecting…" }).waitFor();

    await page.locator(".launch-bar .copy").focus();
    const entry = await tabTo(page, "the launch bar's entry", (state) => state.text === "Connect Galaxy Tab S8");
    assert.deepEqual(entry, { text: "Connect Galaxy Tab S8", blocked: "true", description: "Working…", tipShown: true });
    await page.keyboard.press("Enter");
    assert.equal((await opened.argsOf("connect_device")).length, 1);
    await opened.screenshot("devices/connect-under-way");

    await opened.release("connect_device");
    await tablet.getByRole("button", { name: "Connect", exact: true }).waitFor();
    await until("the entry free again", async () => (await page.locator(".launch-bar .entry").getAttribute("aria-disabled")) === null);
    assert.equal(await page.locator(".launch-bar .entry-error").count(), 0);
  });

  test("without a device the copy button keeps its focus and says there is nothing to copy", async (t) => {
    const cfg = config([]);
    const opened = await harness.open(t, { answers: { get_config: { value: cfg }, get_device_status: statusAnswer(cfg, {}) } });
    const { page } = opened;
    await page.locator(".launch-bar .placeholder").waitFor();
    await page.locator(".launch-bar .command").focus();
    const copy = await tabTo(page, "the copy button", (state) => state.blocked === "true");
    assert.equal(copy.description, "Nothing to copy");
    assert.equal(copy.tipShown, true);
  });

  test("a failed copy is told beside the button, with the reason as its own tooltip", async (t) => {
    const opened = await harness.open(t, {
      language: "en",
      setup: () => {
        Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("denied")) } });
        document.execCommand = () => false;
      },
    });
    const { page } = opened;
    await page.locator('[data-device-id="dev-1741000000000-2"] .alias').click();
    await page.getByText("Connect Galaxy Tab S8").waitFor();
    await page.locator(".launch-bar .copy").focus();
    await page.keyboard.press("Enter");
    const failed = page.locator(".launch-bar .copy-error");
    await failed.waitFor();
    assert.equal(await failed.textContent(), "Copy failed");
    await page.keyboard.press("Tab");
    assert.deepEqual(await focusedState(page), {
      text: "Copy failed",
      blocked: null,
      description: "The clipboard is unavailable, so the copy was rejected",
      tipShown: true,
    });
    await opened.screenshot("devices/copy-failed");
    // The copy button itself keeps its own tooltip.
    await page.keyboard.press("Shift+Tab");
    assert.equal((await focusedState(page)).description, "Copy the command");
  });

  test("the app sort list opens on its last option with Up and End; the pin button names its action", async (t) => {
    const apps = [
      { name: "Alpha", package: "com.example.alpha", system: false },
      { name: "Beta", package: "com.example.beta", system: false },
    ];
    const opened = await harness.open(t, { language: "en", answers: { list_device_apps: { value: apps } } });
    const { page } = opened;
    await page.locator('[data-device-id="dev-1741000000000-2"]').getByRole("button", { name: "Apps" }).click();
    const dialog = page.getByRole("dialog", { name: "Apps" });
    await dialog.locator("li.app").first().waitFor();
    const sort = dialog.getByRole("combobox");
    const highlighted = async () => {
      const id = await sort.getAttribute("aria-activedescendant");
      return id ? (await page.locator(`[id="${id}"]`).textContent()).trim() : null;
    };
    for (const key of ["ArrowUp", "End"]) {
      await sort.focus();
      await page.keyboard.press(key);
      await until(`${key} to open the list on its last option`, async () => (await highlighted())?.startsWith("Package"));
      await page.keyboard.press("Escape");
    }
    // Down and Home still start at the current mode.
    await page.keyboard.press("ArrowDown");
    await until("Down to open on the current mode", async () => (await highlighted())?.startsWith("Default"));
    await page.keyboard.press("Escape");

    const alpha = dialog.getByRole("listitem").filter({ hasText: "com.example.alpha" });
    const pin = alpha.getByRole("button", { name: "Pin Alpha" });
    assert.equal((await pin.innerText()).trim(), "Pin");
    await pin.click();
    const unpin = dialog.getByRole("listitem").filter({ hasText: "com.example.alpha" }).getByRole("button", { name: "Unpin Alpha" });
    await unpin.waitFor();
    assert.equal((await unpin.innerText()).trim(), "Unpin");
    await opened.checkAccessibility("apps panel with visible pin texts");
    await opened.assertNoHorizontalOverflow("apps panel with visible pin texts");
    await opened.screenshot("devices/apps-pin-texts");
  });
});
