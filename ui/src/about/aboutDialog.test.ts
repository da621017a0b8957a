import { describe, expect, it } from "vitest";
import type { AppUpdateCheck, DeviceStatusPayload } from "../core/types";
import { useDevicesStore } from "../devices/devicesStore";
import { useAboutStore } from "./aboutStore";
import { sampleDeviceStatus } from "../testing/defaultAnswers";
import { fail, ok } from "../testing/fakeHost";
import { byRole, click, pageForEachTest, press, settle, theOne } from "../testing/environmentPage";

const AVAILABLE: AppUpdateCheck = { current: "2.7.0", latest: "2.8.0", state: "updateAvailable" };
const READY: AppUpdateCheck = { ...AVAILABLE, state: "ready" };

const { open } = pageForEachTest();

async function openDialog(request: Parameters<ReturnType<typeof useAboutStore>["openAbout"]>[0]) {
  useAboutStore().openAbout(request);
  await settle();
}

const dialog = () => document.querySelector<HTMLElement>("[role=dialog]");
const heading = () => dialog()?.querySelector("h2")?.textContent;

describe("about dialog", () => {
  it("shows the scheduler's result without a new check", async () => {
    const { host } = await open();
    await openDialog({ mode: "result", result: AVAILABLE });
    expect(heading()).toBe("Vantrel v2.8.0 is available");
    expect(dialog()?.getAttribute("aria-label")).toBe("Check for updates");
    expect(host.argsOf("check_app_update")).toEqual([]);
  });

  it("copies a version and opens the update view with a check from the about view", async () => {
    const { host } = await open({ check_app_update: ok(AVAILABLE) });
    await openDialog(null);
    expect(dialog()?.getAttribute("aria-label")).toBe("About Vantrel");
    expect(theOne("button", /^Copy the Vantrel version/).textContent).toContain("2.7.0");
    await click(theOne("button", "Check for updates", dialog()!));
    expect(host.argsOf("check_app_update")).toHaveLength(1);
    expect(heading()).toBe("Vantrel v2.8.0 is available");
    expect(document.activeElement).toBe(dialog()?.querySelector("h2"));
  });

  it("cancels a running download once when closed, and the frame's flag goes down", async () => {
    const { host } = await open();
    host.hold("start_app_update");
    await openDialog({ mode: "result", result: AVAILABLE });
    await click(theOne("button", "Download update"));
    expect(useAboutStore().appUpdateBusy).toBe(true);
    await press(dialog()!, "Escape");
    expect(useAboutStore().aboutOpen).toBe(false);
    expect(dialog()).toBeNull();
    expect(host.argsOf("cancel_app_update")).toHaveLength(1);
    host.release((call) => call.command === "start_app_update", ok({ status: "canceled", version: "" }));
    await settle();
    expect(host.argsOf("cancel_app_update")).toHaveLength(1);
    expect(useAboutStore().appUpdateBusy).toBe(false);
  });

  it("closes when the download answers anything but ready", async () => {
    const { host } = await open({ start_app_update: ok({ status: "canceled", version: "" }) });
    await openDialog({ mode: "result", result: AVAILABLE });
    await click(theOne("button", "Download update"));
    expect(useAboutStore().aboutOpen).toBe(false);
    expect(host.argsOf("cancel_app_update")).toEqual([]);
  });

  it("shows an apply error of no known kind as the write failure, with no action", async () => {
    await open({ apply_app_update: fail("无法定位当前程序") });
    await openDialog({ mode: "result", result: READY });
    await click(theOne("button", "Restart and update"));
    expect(heading()).toBe("Cannot update in place");
    expect(dialog()?.textContent).toContain("Vantrel cannot write next to its own program file.");
    expect(dialog()?.querySelectorAll(".update-actions button")).toHaveLength(0);
  });

  it("warns that restarting ends the sessions of two connected devices", async () => {
    await open();
    const status: DeviceStatusPayload = sampleDeviceStatus();
    const [first, second] = status.devices.map((device) => device.id);
    useDevicesStore().applyStatusPayload({
      ...status,
      statuses: { ...status.statuses, [first]: "connected", [second]: "connected" },
      statusSequence: 99,
    });
    await openDialog({ mode: "result", result: READY });
    expect(dialog()?.querySelector(".restart-hint")?.textContent).toBe(
      "2 devices are connected; restarting ends their sessions.",
    );
    expect(byRole("button", "Restart and update")).toHaveLength(1);
  });
});
