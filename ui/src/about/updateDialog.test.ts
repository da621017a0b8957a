import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApi } from "../core/api";
import type { AppUpdateCheck } from "../core/types";
import { createFakeHost, fail, ok, type FakeHost } from "../testing/fakeHost";
import { createUpdateDialog, type AboutRequest, type UpdateDialog } from "./updateDialog";

const AVAILABLE: AppUpdateCheck = { current: "2.7.0", latest: "2.8.0", state: "updateAvailable" };

let host: FakeHost;
let busy: boolean[];
let closes: number;
let dialog: UpdateDialog;

beforeEach(() => {
  host = createFakeHost({
    answers: {
      check_app_update: ok(AVAILABLE),
      start_app_update: ok({ status: "ready", version: "2.8.0" }),
      cancel_app_update: ok(null),
      switch_app_update_channel: fail("当前没有进行中的应用更新下载"),
      apply_app_update: ok(null),
    },
  });
  busy = [];
  closes = 0;
});
afterEach(() => dialog?.destroy());

async function open(request: AboutRequest | null) {
  const api = createApi(host.bridge);
  dialog = createUpdateDialog(
    {
      api,
      sharedCheck: () => api.checkAppUpdate(),
      programVersion: () => "2.7.0",
      setBusy: (value) => busy.push(value),
      closeDialog: () => {
        closes += 1;
        dialog.destroy();
      },
    },
    request,
  );
  await dialog.start();
  return dialog;
}

const sent = (command: string) => host.argsOf(command).length;

describe("opening", () => {
  it("shows the about view without a request and checks nothing", async () => {
    await open(null);
    expect(dialog.state.view).toBe("about");
    expect(sent("check_app_update")).toBe(0);
    expect(busy).toEqual([false]);
    expect(host.listenerCount("app-update-progress")).toBe(1);
  });

  it("shows the scheduler's result without a new check", async () => {
    await open({ mode: "result", result: AVAILABLE });
    expect(dialog.state.view).toBe("update");
    expect(dialog.state.update).toMatchObject({ kind: "available", latest: "2.8.0" });
    expect(sent("check_app_update")).toBe(0);
  });

  it("checks at once for a check request", async () => {
    await open({ mode: "check" });
    expect(sent("check_app_update")).toBe(1);
    expect(dialog.state.update.kind).toBe("available");
  });

  it("switches from the about view to the update view with a check", async () => {
    await open(null);
    await dialog.showUpdateView();
    expect(dialog.state.view).toBe("update");
    expect(sent("check_app_update")).toBe(1);
  });
});

describe("checking", () => {
  it("shows only the answer of the newer of two quick checks", async () => {
    host.hold("check_app_update");
    await open({ mode: "result", result: AVAILABLE });
    const first = dialog.check();
    const second = dialog.check();
    expect(dialog.state.update.kind).toBe("checking");
    host.release(1, ok({ current: "2.7.0", latest: "2.7.0", state: "upToDate" }));
    await second;
    host.release(0, ok(AVAILABLE));
    await first;
    expect(dialog.state.update).toMatchObject({ kind: "upToDate", latest: "2.7.0" });
  });

  it.each([
    [{ kind: "check", message: "无法读取发布信息" }, "check"],
    [{ kind: "noAsset", message: "没有适合本平台的安装包" }, "noAsset"],
    ["Command check_app_update not found", "check"],
  ])("shows a failed check %j as %s", async (error, failure) => {
    host.answer("check_app_update", fail(error));
    await open({ mode: "check" });
    expect(dialog.state.update).toMatchObject({ kind: "failed", failure });
  });

  it("drops an answer that comes after the dialog is gone", async () => {
    host.hold("check_app_update");
    await open(null);
    const running = dialog.showUpdateView();
    dialog.destroy();
    host.release(0);
    await running;
    expect(dialog.state.update.kind).toBe("checking");
  });
});

describe("downloading", () => {
  it("follows the progress and ends ready with the downloaded version, busy meanwhile", async () => {
    host.hold("start_app_update");
    await open({ mode: "result", result: AVAILABLE });
    const running = dialog.download();
    expect(dialog.state.update).toMatchObject({ kind: "downloading", percent: 0, channel: null, phase: "download" });
    expect(busy).toEqual([false, true]);
    host.emit("app-update-progress", { phase: "download", percent: 37, channelView: { kind: "proxy", url: "https://m.example.org" } });
    expect(dialog.state.update).toMatchObject({ percent: 37, channel: { kind: "proxy", url: "https://m.example.org" } });
    host.emit("app-update-progress", { phase: "verify", percent: 100, channelView: null });
    expect(dialog.state.update).toMatchObject({ phase: "verify", channel: null });
    await dialog.download();
    expect(sent("start_app_update")).toBe(1);
    host.release(0, ok({ status: "ready", version: "" }));
    await running;
    expect(dialog.state.update).toMatchObject({ kind: "ready", latest: "2.8.0", percent: 100, phase: "verify" });
    expect(busy).toEqual([false, true, false]);
  });

  it("ignores progress while not downloading", async () => {
    await open({ mode: "result", result: AVAILABLE });
    host.emit("app-update-progress", { phase: "download", percent: 50, channelView: null });
    expect(dialog.state.update.percent).toBe(0);
  });

  it("closes the dialog when the download answers anything but ready, without cancelling", async () => {
    host.answer("start_app_update", ok({ status: "canceled", version: "" }));
    await open({ mode: "result", result: AVAILABLE });
    await dialog.download();
    expect(closes).toBe(1);
    expect(sent("cancel_app_update")).toBe(0);
  });

  it("sends one cancel when closed during a download, and drops the late answer", async () => {
    host.hold("start_app_update");
    await open({ mode: "result", result: AVAILABLE });
    const running = dialog.download();
    dialog.close();
    dialog.destroy();
    expect(sent("cancel_app_update")).toBe(1);
    host.release(0, ok({ status: "canceled", version: "" }));
    await running;
    expect(closes).toBe(1);
    expect(busy.at(-1)).toBe(false);
  });

  it("sends one cancel when taken down during a download", async () => {
    host.hold("start_app_update");
    await open({ mode: "result", result: AVAILABLE });
    void dialog.download();
    dialog.destroy();
    dialog.destroy();
    expect(sent("cancel_app_update")).toBe(1);
    expect(host.listenerCount("app-update-progress")).toBe(0);
  });

  it("the cancel button cancels once and closes", async () => {
    host.hold("start_app_update");
    await open({ mode: "result", result: AVAILABLE });
    void dialog.download();
    await dialog.run("cancelDownload");
    expect(sent("cancel_app_update")).toBe(1);
    expect(closes).toBe(1);
  });

  it("retries the download after a download failure, and checks again after another failure", async () => {
    host.answer("start_app_update", fail({ kind: "download", message: "所有通道均失败" }));
    await open({ mode: "result", result: AVAILABLE });
    await dialog.download();
    expect(dialog.state.update).toMatchObject({ kind: "failed", failure: "download" });
    host.answer("start_app_update", ok({ status: "ready", version: "2.8.0" }));
    await dialog.run("retry");
    expect(sent("start_app_update")).toBe(2);
    expect(dialog.state.update.kind).toBe("ready");

    host.answer("check_app_update", fail({ kind: "check", message: "x" }));
    await dialog.check();
    await dialog.run("retry");
    expect(sent("check_app_update")).toBe(2);
    expect(sent("start_app_update")).toBe(2);
  });

  it("ignores a failed channel switch", async () => {
    await open({ mode: "result", result: AVAILABLE });
    dialog.switchChannel();
    await vi.waitFor(() => expect(sent("switch_app_update_channel")).toBe(1));
    expect(dialog.state.update.kind).toBe("available");
  });
});

describe("applying", () => {
  it("shows an error without a known kind as the write failure, which offers no action", async () => {
    host.answer("apply_app_update", fail("无法定位当前程序"));
    await open({ mode: "result", result: { current: "2.7.0", latest: "2.8.0", state: "ready" } });
    await dialog.apply();
    expect(dialog.state.update).toMatchObject({ kind: "failed", failure: "write" });
    expect(busy).toEqual([false, true, false]);
  });

  it("shows the error's own kind", async () => {
    host.answer("apply_app_update", fail({ kind: "download", message: "没有已下载的更新包，请重新检查更新" }));
    await open({ mode: "result", result: { current: "2.7.0", latest: "2.8.0", state: "ready" } });
    await dialog.apply();
    expect(dialog.state.update.failure).toBe("download");
  });

  it("sends one apply while the first is under way", async () => {
    host.hold("apply_app_update");
    await open({ mode: "result", result: { current: "2.7.0", latest: "2.8.0", state: "ready" } });
    const first = dialog.apply();
    await dialog.apply();
    expect(sent("apply_app_update")).toBe(1);
    host.release(0);
    await first;
  });
});
