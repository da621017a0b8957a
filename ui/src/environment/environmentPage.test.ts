import { describe, expect, it } from "vitest";
import { useEnvironmentStore } from "./environmentStore";
import { useNavigationStore } from "../frame/navigationStore";
import {
  SAMPLE_ASSET,
  sampleConfig,
  sampleEnvStatus,
  sampleInstallProgress,
  unverifiedInstallOutcome,
} from "../testing/defaultAnswers";
import { ok } from "../testing/fakeHost";
import { byRole, click, pageForEachTest, press, settle, theOne, typeInto } from "../testing/environmentPage";

const MISSING = sampleEnvStatus({ ready: false, missing: ["scrcpy", "adb"] });

const { open } = pageForEachTest("environment");

const guide = () => byRole("dialog", "Set up the scrcpy environment")[0] ?? null;

describe("the set-up guide", () => {
  it("shows while the runtime is missing, until put aside for this run; a new run shows it again", async () => {
    const firstRun = await open({ get_env_status: ok(MISSING) });
    expect(guide()?.textContent).toContain("scrcpy, adb");
    await click(theOne("button", "Later", guide()!));
    expect(guide()).toBeNull();
    firstRun.close();

    await open({ get_env_status: ok(MISSING) });
    expect(guide()).not.toBeNull();
  });

  it("installs the best fit from the environment page", async () => {
    const { host } = await open({ get_env_status: ok(MISSING) });
    useNavigationStore().navigate("devices");
    host.hold("start_scrcpy_install");
    await click(theOne("button", "Download now", guide()!));
    expect(guide()).toBeNull();
    expect(useNavigationStore().currentPage).toBe("environment");
    expect(host.argsOf("start_scrcpy_install")).toEqual([{ mode: "bestFit" }]);
    expect(useEnvironmentStore().guideDismissed).toBe(true);
  });
});

describe("the directory", () => {
  it("applies an empty field as null and flashes that the default is back", async () => {
    const { host } = await open({ set_scrcpy_dir: ok(sampleConfig()) });
    const field = theOne("textbox", "Environment directory path");
    await typeInto(field, "   ");
    await press(field, "Enter");
    expect(host.argsOf("set_scrcpy_dir")).toEqual([{ path: null }]);
    expect(document.querySelector(".flash")?.textContent).toBe("Back to the default directory");
  });
});

describe("the install", () => {
  it("offers no channel switch while downloading without a proxy", async () => {
    const { host } = await open({ get_proxy_list: ok({ direct: "https://github.com/Genymobile/scrcpy/releases/", proxies: [] }) });
    host.hold("start_scrcpy_install");
    await click(theOne("button", "Download best fit"));
    host.emit(
      "scrcpy-install-progress",
      sampleInstallProgress({ percent: 30, asset: SAMPLE_ASSET, done: 3000, total: 10000, channelView: { kind: "official" } }),
    );
    await settle();
    expect(document.querySelector(".install-progress")?.textContent).toContain("Downloading… 2.9 KB / 9.8 KB");
    expect(byRole("button", "Cancel")).toHaveLength(1);
    expect(byRole("button", "Switch channel")).toHaveLength(0);
  });

  it("asks before an unverified install, with the fallback note, and shows the verdict once confirmed", async () => {
    const pending = unverifiedInstallOutcome();
    const { host } = await open({
      start_scrcpy_install: ok(pending),
      confirm_scrcpy_install: ok({ ...pending, status: "done" }),
    });
    await click(theOne("button", "Download latest"));
    const dialog = byRole("dialog", "Install an unverified download?")[0];
    expect(dialog.textContent).toContain("Could not query the latest release; using best-fit v5.0.1");
    expect(document.querySelector(".install-progress")?.textContent).toContain("using best-fit v5.0.1");
    await click(theOne("button", "Install anyway", dialog));
    expect(host.argsOf("confirm_scrcpy_install")).toHaveLength(1);
    expect(byRole("dialog", "Install an unverified download?")).toHaveLength(0);
    expect(document.querySelector(".install-progress")?.textContent).toContain(
      "Downloaded through Mirror https://mirror-one.example.org, not verified",
    );
  });
});
