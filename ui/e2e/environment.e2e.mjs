// End-to-end flows of the environment page, the settings page and the about dialog in the real window
// against the real core, with the release hosts on a loopback HTTPS server: the set-up guide installs the
// runtime, an unverified download is confirmed, a mirror added on the page takes over after a channel
// switch, the about dialog downloads the newer program, and the local control switch shows an address
// that answers.
// Usage: node environment.e2e.mjs <program>
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { By } from "selenium-webdriver";
import { atEnd, flowRoot } from "./flow_ends.mjs";
import { finders, privateEnv, request, startDriven, until, xpathLiteral as quoted } from "./program_harness.mjs";
import { startReleaseServer } from "./release_server.mjs";

const [program] = process.argv.slice(2);
if (!program) throw new Error("usage: environment.e2e.mjs <program>");

const root = flowRoot("environment");

// A control found as a user finds it: by its role and its visible text or accessible label.
const named = (name) => `(normalize-space(.)=${quoted(name)} or @aria-label=${quoted(name)})`;

test("environment, settings and about in the real window", async (t) => {
  const releases = await startReleaseServer(path.join(root, "releases"), {
    appRelease: { version: "2.8.0", body: Buffer.from("a newer Vantrel package") },
  });
  atEnd(t, () => releases.close());
  const { env, appData } = privateEnv(path.join(root, "user"));
  env.LANG = "C.UTF-8";
  env.LANGUAGE = "en";
  // Anything not on loopback goes to a closed loopback port: the factory mirrors are never reached.
  for (const name of ["http_proxy", "https_proxy", "all_proxy"]) env[name] = "http://127.0.0.1:9";
  env.VANTREL_TEST_RELEASE_SITE = releases.base;
  env.VANTREL_TEST_RELEASE_API = releases.base;
  env.VANTREL_TEST_CA_FILE = releases.caFile;

  const { driver, stop } = await startDriven(program, env);
  atEnd(t, stop);

  const { visible, waitFor, clickOn } = finders(driver);
  const button = (name, within = "") => waitFor(`the button ${name}`, `${within}//button[${named(name)}]`);
  const press = (name, within = "") => clickOn(`the button ${name}`, `${within}//button[${named(name)}]`);
  const text = (selector) => driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? ""`);
  const pageShown = (id) => `//section[@id='page-${id}' and not(contains(@style,'display: none'))]`;
  const openPage = async (name, id) => {
    await press(name, "//nav");
    await waitFor(`the ${id} page`, pageShown(id));
  };
  // Every text the progress block's phase line takes, in order.
  const watchPhases = () =>
    driver.executeScript(`
      window.__phases = [];
      const note = () => {
        const line = document.querySelector("#page-environment .progress-phase")?.textContent ?? "";
        if (line && window.__phases.at(-1) !== line) window.__phases.push(line);
      };
      window.__phaseObserver?.disconnect();
      window.__phaseObserver = new MutationObserver(note);
      window.__phaseObserver.observe(document.body, { subtree: true, childList: true, characterData: true });`);
  const phases = () => driver.executeScript("return window.__phases");
  const channelLine = () => text("#page-environment .progress-channel");

  await t.test("on a fresh home the set-up guide installs the runtime and the page ends ready", async () => {
    const guide = await waitFor("the set-up guide", "//*[@role='dialog'][.//h2[normalize-space(.)='Set up the scrcpy environment']]");
    assert.match(await guide.getText(), /scrcpy, adb/);
    await watchPhases();
    await press("Download now", "//*[@role='dialog']");
    await waitFor("the environment page", pageShown("environment"));
    await until("the install to finish", async () => (await channelLine()).startsWith("Downloaded through Official"), 60000);
    assert.equal(await channelLine(), "Downloaded through Official, verified against the official checksum");
    const seen = await phases();
    assert.equal(seen.at(-1), "Installed scrcpy v5.0.1", seen.join(" | "));
    const order = ["Verifying", "Extract", "Replacing", "Installed"].map((start) => seen.findIndex((line) => line.startsWith(start)));
    assert.ok(order.every((index) => index >= 0) && order.every((index, i) => i === 0 || index > order[i - 1]), seen.join(" | "));
    await until("the status to be ready", async () => (await text("#page-environment .status-line")).includes("Ready · scrcpy v5.0.1"));
    assert.ok(fs.existsSync(path.join(appData, "scrcpy-linux-x86_64-v5.0.1", "scrcpy")));
    assert.equal(await visible("//*[@role='dialog']"), null);
  });

  await t.test("with the checksum list withheld the unverified dialog asks, and its confirm installs", async () => {
    releases.faults.withholdChecksums = true;
    t.after(() => (releases.faults.withholdChecksums = false));
    await press("Download best fit");
    const dialog = await waitFor("the unverified dialog", "//*[@role='dialog'][.//h2[normalize-space(.)='Install an unverified download?']]", 60000);
    assert.match(await dialog.getText(), /scrcpy-linux-x86_64-v5\.0\.1\.tar\.gz/);
    assert.equal(await text("#page-environment .progress-phase"), "Waiting for your confirmation");
    await press("Install anyway", "//*[@role='dialog']");
    await until("the confirmed install", async () => (await channelLine()) === "Downloaded through Official, not verified", 60000);
    assert.equal(await visible("//*[@role='dialog']"), null);
    releases.faults.withholdChecksums = false;
  });

  await t.test("a mirror added on the page is listed and takes over after a channel switch", async () => {
    // The factory's two mirrors go first, so that no channel leads off this machine.
    for (let left = 2; left > 0; left -= 1) {
      await clickOn("a mirror's delete button", "//li[contains(@class,'channel')]//button[starts-with(@aria-label,'Delete ')]");
      await until("the row to go", async () =>
        (await driver.findElements(By.xpath("//li[contains(@class,'channel')]//button[starts-with(@aria-label,'Delete ')]"))).length === left - 1);
    }
    await waitFor("the empty mirror list", "//li[normalize-space(.)='No mirror added']");
    const mirror = releases.base;
    const field = await waitFor("the mirror field", "//input[@aria-label='Mirror']");
    await field.sendKeys(mirror);
    await press("Add");
    await waitFor("the mirror's row", `//li[contains(@class,'channel')][.//*[normalize-space(.)=${quoted(mirror)}]]`);
    assert.equal(await field.getAttribute("value"), "");

    releases.faults.stallArchive = true;
    t.after(() => (releases.faults.stallArchive = false));
    const before = releases.requests.length;
    await press("Download best fit");
    await button("Switch channel", "//*[contains(@class,'install-progress')]");
    await until("the stalled download", () => releases.requests.slice(before).some((url) => url.endsWith(".tar.gz")));
    await press("Switch channel", "//*[contains(@class,'install-progress')]");
    await until("the install through the mirror", async () => (await channelLine()).startsWith("Downloaded through Mirror"), 60000);
    assert.equal(await channelLine(), `Downloaded through Mirror ${mirror}, verified against the official checksum`);
    assert.ok(
      releases.requests.slice(before).some((url) => url.startsWith(`/${mirror}/Genymobile/scrcpy/releases/download/`)),
      releases.requests.slice(before).join("\n"),
    );
    releases.faults.stallArchive = false;
  });

  await t.test("the about dialog finds the newer version and downloads it until it is ready", async () => {
    await press("About", "//nav");
    await press("Check for updates", "//*[@role='dialog']");
    await waitFor("the newer version", "//*[@role='dialog']//h2[normalize-space(.)='Vantrel v2.8.0 is available']", 60000);
    await press("Download update", "//*[@role='dialog']");
    await waitFor("the downloaded update", "//*[@role='dialog']//h2[normalize-space(.)='Ready to update']", 60000);
    assert.ok(await visible("//*[@role='dialog']//button[normalize-space(.)='Restart and update']"));
    // A verified Debian package waits in the data directory under the update's file prefix.
    const kept = fs.readdirSync(appData).filter((name) => name.startsWith(".vl2-app-update-2.8.0-") && name.endsWith(".deb"));
    assert.equal(kept.length, 1, fs.readdirSync(appData).join(", "));
    assert.equal(fs.readFileSync(path.join(appData, kept[0]), "utf8"), "a newer Vantrel package");
    await press("Close", "//*[@role='dialog']");
    await until("the dialog to close", async () => (await visible("//*[@role='dialog']")) === null);
  });

  await t.test("the local control switch shows the service's address, which answers with the discovery token", async () => {
    await openPage("Settings", "settings");
    const toggleXpath = "//section[contains(@class,'card')][.//h3[normalize-space(.)='Remote control']]//button[@role='switch']";
    await clickOn("the remote control switch", toggleXpath);
    const line = await waitFor("the service's address", "//p[contains(@class,'control-line')][.//button[normalize-space(.)='API docs']]", 60000);
    const address = (await line.findElement(By.css(".mono")).getText()).trim();
    assert.match(address, /^127\.0\.0\.1:\d+$/);
    const discovery = await until("the discovery file", () => {
      const file = path.join(appData, "tovu-local.json");
      return fs.existsSync(file) && JSON.parse(fs.readFileSync(file, "utf8"));
    });
    assert.equal(discovery.baseUrl, `http://${address}`);
    const state = await request("GET", discovery.baseUrl, "/v1/state", { token: discovery.token });
    assert.equal(state.status, 200, state.body);
    assert.ok(Array.isArray(JSON.parse(state.body).devices), state.body);
  });
});
