import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTestFrame } from "../testing/frame";
import { fail } from "../testing/fakeHost";
import { useWindowStore } from "./windowStore";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("window", () => {
  it.each<[string, string, (store: ReturnType<typeof useWindowStore>) => Promise<void>]>([
    ["plugin:window|minimize", "最小化窗口失败", (store) => store.minimizeWindow()],
    ["plugin:window|toggle_maximize", "切换窗口最大化失败", (store) => store.toggleMaximizeWindow()],
    ["plugin:window|close", "关闭窗口失败", (store) => store.closeWindow()],
    ["plugin:window|is_maximized", "读取窗口最大化状态失败", (store) => store.readMaximized()],
  ])("a failed %s is logged", async (operation, text, run) => {
    createTestFrame({ answers: { [operation]: fail("no window") } });
    await run(useWindowStore());
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toEqual([text]);
  });
});
