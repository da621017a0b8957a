import { describe, expect, it } from "vitest";
import type { ConnectResult } from "../core/types";
import { errorText, type DisplayError } from "../texts/errorText";
import { translate, type Translate } from "../texts/translate";
import { parsePort, portOutcome, renameOutcome } from "./edits";
import { relativeTime } from "./relativeTime";
import { connectAllSummary, deviceMessageText, disconnectSummary } from "./summaries";

const t: Translate = (key, params) => translate(key, params, "en");
const describeError: DisplayError = (error) => errorText(error, t);

describe("rename", () => {
  it.each<[string, string, string, boolean, unknown]>([
    ["blanks", "   ", "Phone", false, { action: "error", code: "device.aliasEmpty" }],
    ["the same alias with blanks around", "  Phone ", "Phone", false, { action: "none" }],
    ["a new alias, trimmed", "  Tablet  ", "Phone", false, { action: "rename", alias: "Tablet" }],
    ["cancelled", "Tablet", "Phone", true, { action: "none" }],
    ["cancelled blanks", "  ", "Phone", true, { action: "none" }],
    ["hostile text kept as typed", "<img src=x onerror=alert(1)>", "Phone", false, { action: "rename", alias: "<img src=x onerror=alert(1)>" }],
  ])("%s", (_name, edit, current, cancelled, outcome) => {
    expect(renameOutcome(edit, current, cancelled)).toEqual(outcome);
  });
});

describe("port edit", () => {
  it.each<[string | number, number | null]>([
    ["0", null],
    ["65536", null],
    ["12.5", null],
    [12.5, null],
    ["", null],
    ["  ", null],
    ["-1", null],
    ["1e3", null],
    ["0x50", null],
    ["1", 1],
    [" 65535 ", 65535],
    ["05555", 5555],
    [37123, 37123],
  ])("reads %j as %j", (edit, port) => {
    expect(parsePort(edit)).toBe(port);
  });

  it("sends a changed valid port, nothing for the same port or a cancel, an error otherwise", () => {
    expect(portOutcome("37123", 5555, false)).toEqual({ action: "setPort", port: 37123 });
    expect(portOutcome("5555", 5555, false)).toEqual({ action: "none" });
    expect(portOutcome("99999", 5555, true)).toEqual({ action: "none" });
    for (const edit of ["0", "65536", "12.5"]) {
      expect(portOutcome(edit, 5555, false)).toEqual({ action: "error", code: "wireless.editPort.invalid" });
    }
  });
});

describe("relative time", () => {
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;
  it.each<[number, string]>([
    [-5 * minute, "just now"],
    [0, "just now"],
    [minute - 1, "just now"],
    [minute, "1 minute ago"],
    [59 * minute + 59_999, "59 minutes ago"],
    [hour, "1 hour ago"],
    [2 * hour, "2 hours ago"],
    [day - 1, "23 hours ago"],
    [day, "1 day ago"],
    [29 * day, "29 days ago"],
    [30 * day, "1 month ago"],
    [59 * day, "1 month ago"],
    [60 * day, "2 months ago"],
    [400 * day, "13 months ago"],
  ])("%d ms ago reads %j", (elapsed, text) => {
    const now = 1_741_944_600_000;
    const { key, params } = relativeTime(now - elapsed, now);
    expect(t(key, params)).toBe(text);
  });
});

describe("bulk actions", () => {
  const outcome = (deviceId: string, alias: string, ok: boolean, error: unknown = null) => ({ deviceId, alias, ok, error, warning: null });
  const result = (outcomes: unknown[], warning: unknown = null) => ({ outcomes, sessions: [], degraded: false, warning }) as ConnectResult;

  it.each<[string, ConnectResult, string]>([
    ["all connected", result([outcome("a", "A", true), outcome("b", "B", true)]), "Connected: 2"],
    [
      "some failed, one without alias or reason",
      result([outcome("a", "A", true), outcome("b", "B", false, { code: "session.deviceOffline" }), outcome("c", "", false)]),
      `Connected: 1 · Failed: 2 (B: ${t("session.deviceOffline")}; c: unknown reason)`,
    ],
    ["only a warning", result([], { code: "session.noConnectableDevices" }), t("session.noConnectableDevices")],
    ["nothing", result([]), "Nothing was connected"],
  ])("connect-all summary: %s", (_name, answer, text) => {
    expect(connectAllSummary(answer, t, describeError)).toBe(text);
  });

  it("words a warning by the error display", () => {
    const warning = { code: "session.noConnectableDevices" };
    expect(deviceMessageText({ kind: "warning", warning }, t, describeError)).toBe(t("session.noConnectableDevices"));
  });

  it("counts ended sessions, and says none ran when none did", () => {
    expect(disconnectSummary(0, 0, t)).toBe("No session was running");
    expect(disconnectSummary(3, 1, t)).toBe("Sessions ended: 2");
    expect(deviceMessageText({ kind: "disconnectPair", before: 2, after: 0 }, t, describeError)).toBe("Sessions ended: 2");
    expect(deviceMessageText({ kind: "error", labelKey: "device.disconnectAllFailed", error: "boom" }, t, describeError)).toBe(
      "Could not disconnect all: boom",
    );
  });
});
