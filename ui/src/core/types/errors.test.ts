import { describe, expect, it } from "vitest";
import { isAppUpdateError, isUserError } from "./errors";

describe("error shapes", () => {
  it.each([
    ["UserError", { code: "device.notFound" }, true, false],
    ["UserError with detail", { code: "config.saveFailed", detail: "磁盘已满" }, true, false],
    ["AppUpdateError", { kind: "noAsset", message: "没有适合本平台的安装包" }, false, true],
    ["plain text", "Command get_config not found", false, false],
    ["null", null, false, false],
    ["code that is not text", { code: 5 }, false, false],
    ["kind without message", { kind: "check" }, false, false],
  ])("%s", (_, value, userError, appUpdateError) => {
    expect(isUserError(value)).toBe(userError);
    expect(isAppUpdateError(value)).toBe(appUpdateError);
  });
});
