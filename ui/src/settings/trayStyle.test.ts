import { describe, expect, it, vi } from "vitest";
import type { TrayIconStyle } from "../core/types";
import { createTrayStyleChoice } from "./trayStyle";

describe("tray icon style", () => {
  function setup() {
    let style: TrayIconStyle = "color";
    const written: TrayIconStyle[] = [];
    const answers: Array<{ resolve: () => void; reject: (error: unknown) => void }> = [];
    const choose = createTrayStyleChoice({
      setTrayIconStyle: () => new Promise<void>((resolve, reject) => answers.push({ resolve, reject })),
      currentStyle: () => style,
      writeStyle: (next) => {
        style = next;
        written.push(next);
      },
    });
    return { choose, written, answers, style: () => style };
  }

  it("sends nothing for the current style", async () => {
    const rig = setup();
    await rig.choose("color");
    expect(rig.answers).toHaveLength(0);
  });

  it("puts the previous style back when the tray refuses", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const rig = setup();
    const running = rig.choose("white");
    expect(rig.style()).toBe("white");
    rig.answers[0].reject("托盘不可用");
    await running;
    expect(rig.written).toEqual(["white", "color"]);
    expect(errors).toHaveBeenCalledWith("切换托盘图标失败，已恢复原样式");
    errors.mockRestore();
  });

  it("keeps a newer choice when an older one fails", async () => {
    const rig = setup();
    const first = rig.choose("white");
    const second = rig.choose("black");
    rig.answers[0].reject("托盘不可用");
    rig.answers[1].resolve();
    await Promise.all([first, second]);
    expect(rig.style()).toBe("black");
    expect(rig.written).toEqual(["white", "black"]);
  });
});
