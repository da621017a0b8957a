import { afterEach, describe, expect, it, vi } from "vitest";
import type { EnvStatus, InstallOutcome } from "../../core/types";
import { useEnvironmentStore } from "../../stores/environment";
import { useShellStore } from "../../stores/shell";
import { sampleConfig } from "../../testing/defaultAnswers";
import { ok, type AnswerTable } from "../../testing/fakeHost";
import { byRole, click, press, settle, startTestPage, theOne, typeInto } from "./testPage";

const MISSING: EnvStatus = {
  dir: "/home/user/.local/share/Vantrel2/scrcpy-linux-x86_64-v5.0.1",
  dirHint: "$XDG_DATA_HOME/Vantrel2/scrcpy-{OS}-v{Version}",
  ready: false,
  missing: ["scrcpy", "adb"],
  isCustom: false,
};

let page: Awaited<ReturnType<typeof startTestPage>> | undefined;

afterEach(() => {
  page?.close();
  page = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function open(answers: AnswerTable = {}) {
  vi.spyOn(console, "error").mockImplementation(() => {});
  page = await startTestPage({ answers });
  useShellStore().navigate("environment");
  await settle();
  return page;
}

const guide = () => byRole("dialog", "Set up the scrcpy environment")[0] ?? null;

describe("the set-up guide", () => {
  it("shows while the runtime is missing, until put aside for this run; a new run shows it again", async () => {
    await open({ get_env_status: ok(MISSING) });
    expect(guide()?.textContent).toContain("scrcpy, adb");
    await click(theOne("button", "Later", guide()!));
    expect(guide()).toBeNull();
    page!.close();

    await open({ get_env_status: ok(MISSING) });
    expect(guide()).not.toBeNull();
  });

  it("installs the best fit from the environment page", async () => {
    const { host } = await open({ get_env_status: ok(MISSING) });
    useShellStore().navigate("devices");
    host.hold("start_scrcpy_install");
    await click(theOne("button", "Download now", guide()!));
    expect(guide()).toBeNull();
    expect(useShellStore().currentPage).toBe("environment");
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
    host.emit("scrcpy-install-progress", {
      phase: "download",
      percent: 30,
      attempt: 0,
      attemptTotal: 0,
      asset: "scrcpy-linux-x86_64-v5.0.1.tar.gz",
      done: 3000,
      total: 10000,
      version: null,
      channelView: { kind: "official" },
      attemptChannelView: null,
      replaceStoppingAdb: null,
    });
    await settle();
    expect(document.querySelector(".install-progress")?.textContent).toContain("Downloading… 2.9 KB / 9.8 KB");
    expect(byRole("button", "Cancel")).toHaveLength(1);
    expect(byRole("button", "Switch channel")).toHaveLength(0);
  });

  it("asks before an unverified install, with the fallback note, and shows the verdict once confirmed", async () => {
    const pending: InstallOutcome = {
      status: "needsConfirmation",
      version: "5.0.1",
      asset: "scrcpy-linux-x86_64-v5.0.1.tar.gz",
      channelUrl: "https://mirror-one.example.org/x.tar.gz",
      verified: false,
      channelView: { kind: "proxy", url: "https://mirror-one.example.org" },
      unverifiedReasonMessage: { code: "install.unverified", detail: "校验文件无法获取" },
      noteMessage: { code: "install.fallbackToBestFit", params: { version: "5.0.1" } },
    };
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
