import { describe, expect, it, vi } from "vitest";
import { autoScrollStep, dropOrder, ReorderController, type CardMiddle, type ReorderContext } from "./reorder";

function setup(saveImpl: (order: string[]) => Promise<unknown> = async () => undefined) {
  const announced: Array<[string, unknown]> = [];
  const sortErrors: unknown[] = [];
  const focused: string[] = [];
  const save = vi.fn(saveImpl);
  const controller = new ReorderController({
    save,
    announce: (key, params) => announced.push([key, params]),
    aliasOf: (id) => `alias-${id}`,
    setSortError: (error) => sortErrors.push(error),
    focusHandle: (id) => focused.push(id),
  });
  return { controller, save, announced, sortErrors, focused };
}

const context = (shown = ["a", "b", "c", "d"], extra: Partial<ReorderContext> = {}): ReorderContext => ({
  shown,
  signature: "a|b|c|d",
  renaming: false,
  ...extra,
});

// Cards 40 px tall from y = 0: middles 20, 60, 100, 140.
function middles(order: string[], except: string): CardMiddle[] {
  return order.map((id, index) => ({ id, middle: 20 + 40 * index })).filter((card) => card.id !== except);
}

describe("drop target", () => {
  it.each<[number, string[], string | null]>([
    [0, ["a", "b", "c", "d"], "b"],
    [25, ["b", "a", "c", "d"], "c"],
    [65, ["b", "c", "a", "d"], "d"],
    [101, ["b", "c", "d", "a"], null],
  ])("a pointer at y=%d gives %j before %j", (y, order, target) => {
    const others = [
      { id: "b", middle: 20 },
      { id: "c", middle: 60 },
      { id: "d", middle: 100 },
    ];
    expect(dropOrder(["a", "b", "c", "d"], "a", y, others)).toEqual({ order, targetId: target });
  });

  it("scrolls near the edges of the scrolling box only", () => {
    expect(autoScrollStep(100, 100, 600)).toBe(-12);
    expect(autoScrollStep(147, 100, 600)).toBe(-12);
    expect(autoScrollStep(148, 100, 600)).toBe(0);
    expect(autoScrollStep(552, 100, 600)).toBe(0);
    expect(autoScrollStep(553, 100, 600)).toBe(12);
  });
});

describe("pointer drag", () => {
  it("a 4 px move is no drag: releasing it saves nothing and leaves no state", async () => {
    const { controller, save } = setup();
    expect(controller.pointerDown("a", { x: 10, y: 20 }, context())).toBe(true);
    controller.pointerMove({ x: 10, y: 24 }, middles(["a", "b", "c", "d"], "a"));
    expect(controller.state.drag?.active).toBe(false);
    await controller.pointerUp();
    expect(save).not.toHaveBeenCalled();
    expect(controller.state.drag).toBeNull();
  });

  it.each<[string, boolean, { x: number; y: number }]>([
    ["just under 5 px", false, { x: 10, y: 24.99 }],
    ["5 px straight down", true, { x: 10, y: 25 }],
    ["5 px on a slant", true, { x: 13, y: 24 }],
    ["5 px up", true, { x: 10, y: 15 }],
  ])("a move of %s from the press starts a drag: %s", (_, active, to) => {
    const { controller } = setup();
    controller.pointerDown("a", { x: 10, y: 20 }, context());
    controller.pointerMove(to, middles(["a", "b", "c", "d"], "a"));
    expect(controller.state.drag?.active).toBe(active);
  });

  it("a drag released at its starting place saves nothing", async () => {
    const { controller, save } = setup();
    controller.pointerDown("b", { x: 10, y: 60 }, context());
    controller.pointerMove({ x: 10, y: 160 }, middles(["a", "b", "c", "d"], "b"));
    expect(controller.state.drag?.order).toEqual(["a", "c", "d", "b"]);
    controller.pointerMove({ x: 10, y: 58 }, middles(["a", "c", "d", "b"], "b"));
    expect(controller.state.drag?.order).toEqual(["a", "b", "c", "d"]);
    await controller.pointerUp();
    expect(save).not.toHaveBeenCalled();
    expect(controller.state.drag).toBeNull();
  });

  it("a real move saves the new order and announces where it landed", async () => {
    const { controller, save, announced, sortErrors } = setup();
    controller.pointerDown("a", { x: 0, y: 20 }, context());
    controller.pointerMove({ x: 3, y: 30 }, middles(["a", "b", "c", "d"], "a"));
    expect(controller.state.drag?.active).toBe(true);
    controller.pointerMove({ x: 3, y: 110 }, middles(["a", "b", "c", "d"], "a"));
    expect(controller.state.drag?.targetId).toBe("d");
    await controller.pointerUp();
    expect(save).toHaveBeenCalledWith(["b", "c", "a", "d"]);
    expect(announced).toEqual([["device.sort.dropped", { alias: "alias-a", index: 3, total: 4 }]]);
    expect(sortErrors).toEqual([null]);
    expect(controller.state).toEqual({ drag: null, grab: null, saving: false });
  });

  it("a failed save shows the error and drops the drag", async () => {
    const error = { code: "device.invalid", detail: "设备列表已变化，请重试" };
    const { controller, announced, sortErrors } = setup(() => Promise.reject(error));
    controller.pointerDown("d", { x: 0, y: 140 }, context());
    controller.pointerMove({ x: 0, y: 0 }, middles(["a", "b", "c", "d"], "d"));
    await controller.pointerUp();
    expect(sortErrors).toEqual([null, error]);
    expect(announced).toEqual([]);
    expect(controller.state.drag).toBeNull();
  });

  it("keeps the drag while its save runs and refuses new reorders until it ends", async () => {
    let finish!: () => void;
    const { controller } = setup(() => new Promise<void>((resolve) => (finish = resolve)));
    controller.pointerDown("a", { x: 0, y: 20 }, context());
    controller.pointerMove({ x: 0, y: 200 }, middles(["a", "b", "c", "d"], "a"));
    const saving = controller.pointerUp();
    expect(controller.state.saving).toBe(true);
    expect(controller.state.drag?.order).toEqual(["b", "c", "d", "a"]);
    expect(controller.pointerDown("b", { x: 0, y: 0 }, context())).toBe(false);
    expect(controller.keyDown("b", " ", context())).toBe(false);
    expect(controller.escape()).toBe(false);
    controller.pointerCancel();
    controller.listChanged("a|b|c|d|e");
    expect(controller.state.drag).not.toBeNull();
    finish();
    await saving;
    expect(controller.state.drag).toBeNull();
  });

  it.each<[string, Partial<ReorderContext>]>([
    ["a rename", { renaming: true }],
    ["a single device", { shown: ["a"] }],
  ])("does not start during %s", (_name, extra) => {
    const { controller } = setup();
    expect(controller.pointerDown("a", { x: 0, y: 0 }, context(undefined, extra))).toBe(false);
    expect(controller.keyDown("a", "Enter", context(undefined, extra))).toBe(false);
    expect(controller.state.drag).toBeNull();
    expect(controller.state.grab).toBeNull();
  });

  it("a device added by another path cancels an active drag with an announcement", async () => {
    const { controller, save, announced } = setup();
    controller.pointerDown("a", { x: 0, y: 20 }, context());
    controller.pointerMove({ x: 0, y: 90 }, middles(["a", "b", "c", "d"], "a"));
    controller.listChanged("a|b|c|d");
    expect(controller.state.drag).not.toBeNull();
    controller.listChanged("a|b|c|d|e");
    expect(controller.state.drag).toBeNull();
    expect(announced).toEqual([["device.sort.listChanged", undefined]]);
    await controller.pointerUp();
    expect(save).not.toHaveBeenCalled();
  });

  it("a cancelled pointer ends silently, Escape ends with an announcement", () => {
    const { controller, announced } = setup();
    controller.pointerDown("a", { x: 0, y: 20 }, context());
    controller.pointerMove({ x: 0, y: 90 }, middles(["a", "b", "c", "d"], "a"));
    controller.pointerCancel();
    expect(controller.state.drag).toBeNull();
    expect(announced).toEqual([]);
    controller.pointerDown("a", { x: 0, y: 20 }, context());
    controller.pointerMove({ x: 0, y: 90 }, middles(["a", "b", "c", "d"], "a"));
    expect(controller.escape()).toBe(true);
    expect(controller.state.drag).toBeNull();
    expect(announced).toEqual([["device.sort.cancelled", undefined]]);
  });
});

describe("keyboard grab", () => {
  it("grabs, moves without wrapping, and saves on drop with focus back on the handle", async () => {
    const { controller, save, announced, focused } = setup();
    const ctx = context(["a", "b", "c"], { signature: "a|b|c" });
    expect(controller.keyDown("b", " ", ctx)).toBe(true);
    expect(controller.keyDown("b", "ArrowUp", ctx)).toBe(true);
    expect(controller.keyDown("b", "ArrowUp", ctx)).toBe(true); // at the top: nothing
    expect(controller.state.grab?.order).toEqual(["b", "a", "c"]);
    expect(controller.keyDown("b", "ArrowDown", ctx)).toBe(true);
    expect(controller.keyDown("b", "ArrowDown", ctx)).toBe(true);
    expect(controller.keyDown("b", "ArrowDown", ctx)).toBe(true); // at the bottom: nothing
    expect(controller.keyDown("b", "Enter", ctx)).toBe(true);
    await vi.waitFor(() => expect(focused).toEqual(["b"]));
    expect(save).toHaveBeenCalledWith(["a", "c", "b"]);
    expect(announced).toEqual([
      ["device.sort.grabbed", { alias: "alias-b" }],
      ["device.sort.moved", { alias: "alias-b", index: 1, total: 3 }],
      ["device.sort.moved", { alias: "alias-b", index: 2, total: 3 }],
      ["device.sort.moved", { alias: "alias-b", index: 3, total: 3 }],
      ["device.sort.dropped", { alias: "alias-b", index: 3, total: 3 }],
    ]);
    expect(controller.state.grab).toBeNull();
  });

  it("dropping an unchanged order announces a cancel and saves nothing", () => {
    const { controller, save, announced } = setup();
    controller.keyDown("a", "Enter", context());
    controller.keyDown("a", "ArrowDown", context());
    controller.keyDown("a", "ArrowUp", context());
    controller.keyDown("a", " ", context());
    expect(save).not.toHaveBeenCalled();
    expect(announced.at(-1)).toEqual(["device.sort.cancelled", undefined]);
    expect(controller.state.grab).toBeNull();
  });

  it("Escape cancels aloud; Tab, blur and a grab of another handle cancel silently", () => {
    const { controller, announced } = setup();
    controller.keyDown("a", " ", context());
    expect(controller.keyDown("a", "Escape", context())).toBe(true);
    expect(announced.at(-1)).toEqual(["device.sort.cancelled", undefined]);

    controller.keyDown("a", " ", context());
    expect(controller.keyDown("a", "Tab", context())).toBe(false); // focus moves on
    expect(controller.state.grab).toBeNull();

    controller.keyDown("a", " ", context());
    controller.handleBlur("b");
    expect(controller.state.grab?.deviceId).toBe("a");
    controller.handleBlur("a");
    expect(controller.state.grab).toBeNull();

    controller.keyDown("a", " ", context());
    controller.keyDown("a", "ArrowDown", context());
    controller.keyDown("c", " ", context());
    expect(controller.state.grab).toEqual({ deviceId: "c", order: ["a", "b", "c", "d"], startOrder: ["a", "b", "c", "d"], signature: "a|b|c|d" });
    expect(announced.filter(([key]) => key === "device.sort.cancelled")).toHaveLength(1);
  });

  it("arrows on a handle that holds no grab are left to the page", () => {
    const { controller } = setup();
    expect(controller.keyDown("a", "ArrowDown", context())).toBe(false);
    expect(controller.keyDown("a", "x", context())).toBe(false);
  });

  it("does not grab during a pointer drag", () => {
    const { controller } = setup();
    controller.pointerDown("a", { x: 0, y: 0 }, context());
    expect(controller.keyDown("b", " ", context())).toBe(false);
    expect(controller.state.grab).toBeNull();
  });

  it("a list change cancels the grab with an announcement", () => {
    const { controller, announced } = setup();
    controller.keyDown("a", " ", context());
    controller.listChanged("a|b|c");
    expect(controller.state.grab).toBeNull();
    expect(announced.at(-1)).toEqual(["device.sort.listChanged", undefined]);
  });
});
