import { describe, expect, it } from "vitest";
import { errorText, failureText } from "./errorText";
import { translate, type Translate } from "./translate";

const inEnglish: Translate = (key, params) => translate(key, params, "en");
const inChinese: Translate = (key, params) => translate(key, params, "zh");

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["plain text unchanged", "Command get_config not found", "Command get_config not found"],
    ["exception by its message", new TypeError("boom"), "boom"],
    ["known code with detail", { code: "device.notFound", detail: "x" }, "Device not found: x"],
    ["known code with empty detail", { code: "device.notFound", detail: "" }, "Device not found"],
    ["known code without detail", { code: "config.saveFailed" }, "Could not save settings"],
    ["code without text, with detail", { code: "no.such.code", detail: "x" }, "x"],
    ["code without text or detail", { code: "no.such.code" }, "no.such.code"],
    ["code without text, null detail", { code: "no.such.code", detail: null }, "no.such.code"],
    ["code without text, empty detail", { code: "no.such.code", detail: "" }, "no.such.code"],
    [
      "params fill the placeholders",
      { code: "install.fallbackToBestFit", params: { version: "3.3.4" } },
      "Could not query the latest release; using best-fit v3.3.4",
    ],
    [
      "params that are not an object are ignored",
      { code: "install.fallbackToBestFit", params: "3.3.4" },
      "Could not query the latest release; using best-fit v{version}",
    ],
    ["an application-update error has no code", { kind: "noAsset", message: "没有安装包" }, "Unknown error"],
    ["a code that is not text", { code: 5, detail: "x" }, "Unknown error"],
    ["null", null, "Unknown error"],
    ["undefined", undefined, "Unknown error"],
    ["a number", 42, "Unknown error"],
    ["a key of Object.prototype is no text", { code: "constructor" }, "constructor"],
  ])("%s", (_, error, expected) => {
    expect(errorText(error, inEnglish)).toBe(expected);
  });

  it("uses the language's detail separator", () => {
    expect(errorText({ code: "device.notFound", detail: "x" }, inChinese)).toBe("设备不存在：x");
    expect(errorText({}, inChinese)).toBe("未知错误");
  });

  it.each<[string, unknown, string, string]>([
    ["a core code", { code: "session.deviceOffline" }, "Could not save the sort order: The device is offline or its connection ID is unknown", "保存排序失败：设备离线或连接标识未知，暂无法发起会话"],
    ["a code with its detail", { code: "config.saveFailed", detail: "disk full" }, "Could not save the sort order: Could not save settings: disk full", "保存排序失败：保存配置失败：disk full"],
    ["plain text", "disk full", "Could not save the sort order: disk full", "保存排序失败：disk full"],
    ["nothing known", undefined, "Could not save the sort order: Unknown error", "保存排序失败：未知错误"],
  ])("puts the page's own label before %s", (_, error, english, chinese) => {
    expect(failureText("device.sort.failed", error, inEnglish)).toBe(english);
    expect(failureText("device.sort.failed", error, inChinese)).toBe(chinese);
  });
});
