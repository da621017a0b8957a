// Two benchmarks of the devices page in the real window (WebKitGTK), each beside a plain page without a
// framework in the same window and run:
// 1. a "device-status" event for 1,000 devices to the next painted frame, against plain rows that take
//    the same 1,000 statuses from the same delivery;
// 2. one search keystroke in the apps panel with 5,000 apps to the next painted frame, against plain
//    rows filtered by the same keystroke.
// Events are handed to the page's bridge exactly as the program hands them (its delivery function with
// the payload's JSON text), so only the page's own work is measured. The plain rows listen under an
// event name of their own, so the interface does no work while they are measured, and the interface is
// hidden meanwhile.
// Usage: node devices_ui.mjs <program> <fake_scrcpy> [rounds]
import fs from "node:fs";
import path from "node:path";
import { privateEnv, startDriven, tempRoot, until } from "../ui/e2e/program_harness.mjs";

const [program, fakeScrcpy, roundsText] = process.argv.slice(2);
if (!fakeScrcpy) throw new Error("usage: devices_ui.mjs <program> <fake_scrcpy> [rounds]");
const rounds = Number(roundsText ?? 21);

const root = tempRoot("bench-devices");

// A runtime directory that counts as ready: the fake scrcpy and an adb that answers nothing.
const { env, appData } = privateEnv(path.join(root, "user"));
env.LANG = "en_US.UTF-8";
env.LANGUAGE = "en";
env.ANDROID_ADB_SERVER_PORT = "9"; // nothing listens there: the tracker finds no server
const runtime = path.join(appData, "scrcpy-linux-x86_64-v5.0.1");
fs.mkdirSync(runtime, { recursive: true });
fs.writeFileSync(path.join(runtime, "adb"), "#!/bin/sh\nexit 1\n", { mode: 0o755 });
fs.copyFileSync(fakeScrcpy, path.join(runtime, "scrcpy"));
fs.chmodSync(path.join(runtime, "scrcpy"), 0o755);
fs.writeFileSync(
  path.join(runtime, "scrcpy.json"),
  JSON.stringify({ modes: { "--version": { stdout: ["scrcpy 5.0.1 <https://github.com/Genymobile/scrcpy>"] } } }),
);

const DEVICES = 1000;
const APPS = 5000;

// Runs in the page: finds the program's delivery function, and measures from a call to the next painted
// frame (the frame's rAF, then a message after it has been drawn).
const PAGE_TOOLS = `
  window.__bench = window.__bench || (() => {
    const name = Object.getOwnPropertyNames(window).find((key) => {
      try { return typeof window[key] === "function" && window[key].name === "deliver"; } catch { return false; }
    });
    const deliver = window[name];
    const painted = () => new Promise((resolve) => requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(0);
    }));
    return { deliver, painted };
  })();`;

// `flip` decides the statuses: every device alternates between idle and offline with it; with `only`
// set, just that device does and the others keep their first status.
function devicesPayload(sequence, revision, flip, only = null) {
  const devices = [];
  const statuses = {};
  for (let index = 0; index < DEVICES; index++) {
    const id = `bench-${index}`;
    devices.push({
      id, alias: `Device ${index + 1}`, kind: "usb", serial: `SER${index}`, ip: "", port: 0,
      lastSessionStartedAt: index % 3 === 0 ? null : 1_741_944_600_000 - index * 60_000, connectionId: `SER${index}`,
    });
    const turn = only === null || only === index ? flip : 0;
    statuses[id] = (index + turn) % 2 === 0 ? "idle" : "offline";
  }
  return {
    statuses, stale: false, probed: true, error: null, devices, statusSequence: sequence,
    deviceList: { sortMode: "manual", directions: { status: "asc", name: "asc", lastConnected: "desc" }, manualOrder: devices.map((d) => d.id), revision },
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function main() {
  const session = await startDriven(program, env);
  const { driver } = session;
  try {
    await until("the devices page", async () => (await driver.executeScript("return document.querySelectorAll('.devices-page').length")) === 1, 30000);
    await driver.executeScript(PAGE_TOOLS);
    // Big numbers: whatever the program's own tracker reports later is older and loses.
    let sequence = 1_000_000;
    const revision = 1_000_000;

    // The interface: 1,000 devices arrive, then statuses flip.
    await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__bench.deliver("device-status", arguments[0]);
       window.__bench.painted().then(() => done());`,
      JSON.stringify(devicesPayload(sequence++, revision, 0)),
    );
    await until("1,000 cards", async () => (await driver.executeScript("return document.querySelectorAll('li[data-device-id]').length")) === DEVICES, 60000);
    const statusRound = (event, text) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const start = performance.now();
         window.__bench.deliver(arguments[0], arguments[1]);
         window.__bench.painted().then((end) => done(end - start));`,
        event,
        text,
      );
    const appStatus = [];
    for (let round = 0; round < rounds; round++) {
      appStatus.push(await statusRound("device-status", JSON.stringify(devicesPayload(sequence++, revision, round + 1))));
    }
    const appOneStatus = [];
    for (let round = 0; round < rounds; round++) {
      appOneStatus.push(await statusRound("device-status", JSON.stringify(devicesPayload(sequence++, revision, round + 1, 500))));
    }

    // The apps panel of the first device with 5,000 cached apps.
    const apps = Array.from({ length: APPS }, (_, index) => ({ name: `App ${index}`, package: `com.example.app${index}`, system: false }));
    await driver.executeScript(
      `localStorage.setItem("vantrel-app-list:bench-0", JSON.stringify({ v: 1, savedAt: Date.now(), apps: arguments[0] }));
       window.__bench.deliver("device-status", arguments[1]);`,
      apps,
      JSON.stringify({ ...devicesPayload(sequence++, revision, 0) }),
    );
    await until("the apps button", () =>
      driver.executeScript(`const button = [...document.querySelectorAll('[data-device-id="bench-0"] button')].find((b) => b.textContent.trim() === "Apps");
        if (!button || button.disabled) return false; button.click(); return true;`), 30000);
    // The panel draws its rows a page at a time; the search filters all 5,000.
    await until("the apps listed", async () => (await driver.executeScript("return document.querySelectorAll('li.app').length")) > 0, 60000);
    const queries = ["1", "12", "1", "12"];
    const searchRound = (selector, text) =>
      driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const input = document.querySelector(arguments[0]);
         const start = performance.now();
         input.value = arguments[1];
         input.dispatchEvent(new Event("input", { bubbles: true }));
         window.__bench.painted().then((end) => done(end - start));`,
        selector,
        text,
      );
    const appSearch = [];
    for (let round = 0; round < rounds; round++) appSearch.push(await searchRound("input[type=search]", queries[round % queries.length]));

    // The plain page: rows of its own, fed by the same delivery, with the interface hidden.
    await driver.executeScript(
      `document.getElementById("app").style.display = "none";
       for (const node of document.querySelectorAll("body > :not(#app)")) node.style.display = "none";
       const box = document.createElement("div");
       box.id = "plain";
       box.style.cssText = "position:fixed;inset:0;overflow:auto;background:#111;color:#eee;font:13px sans-serif";
       document.body.append(box);
       const rows = new Map();
       for (let index = 0; index < ${DEVICES}; index++) {
         const row = document.createElement("div");
         const name = document.createElement("span");
         const status = document.createElement("span");
         name.textContent = "Device " + (index + 1) + " ";
         row.append(name, status);
         box.append(row);
         rows.set("bench-" + index, status);
       }
       window.vantrel.listen("bench-status", (event) => {
         for (const [id, status] of Object.entries(event.payload.statuses)) {
           const cell = rows.get(id);
           if (cell) cell.textContent = status;
         }
       });`,
    );
    const plainStatus = [];
    for (let round = 0; round < rounds; round++) {
      plainStatus.push(await statusRound("bench-status", JSON.stringify(devicesPayload(sequence++, revision, round + 1))));
    }
    const plainOneStatus = [];
    for (let round = 0; round < rounds; round++) {
      plainOneStatus.push(await statusRound("bench-status", JSON.stringify(devicesPayload(sequence++, revision, round + 1, 500))));
    }
    await driver.executeScript(
      `const box = document.getElementById("plain");
       box.replaceChildren();
       const input = document.createElement("input");
       input.type = "search";
       input.id = "plain-search";
       box.append(input);
       const rows = [];
       for (const app of arguments[0]) {
         const row = document.createElement("div");
         row.textContent = app.name + " " + app.package;
         rows.push([row, (app.name + " " + app.package).toLowerCase()]);
         box.append(row);
       }
       input.addEventListener("input", () => {
         const needle = input.value.trim().toLowerCase();
         for (const [row, text] of rows) row.hidden = needle !== "" && !text.includes(needle);
       });`,
      apps,
    );
    const plainSearch = [];
    for (let round = 0; round < rounds; round++) plainSearch.push(await searchRound("#plain-search", queries[round % queries.length]));

    const report = (label, page, plain) => {
      const ratio = median(page) / median(plain);
      console.log(
        `${label}: interface median ${median(page).toFixed(1)} ms, plain page median ${median(plain).toFixed(1)} ms, ratio ${ratio.toFixed(2)}x`,
      );
    };
    report(`device-status event, ${DEVICES} devices all changing, to next paint`, appStatus, plainStatus);
    report(`device-status event, ${DEVICES} devices one changing, to next paint`, appOneStatus, plainOneStatus);
    report(`search keystroke, ${APPS} apps, to next paint`, appSearch, plainSearch);
  } finally {
    await session.stop();
  }
}

await main();
