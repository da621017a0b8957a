// The devices page's DOM glue on its own: the inline editor of a card, the relative-time clock, the
// reorder's pointer and keys, and the near-card drawing, each ending with the scope it lives in.
import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defineComponent, effectScope, h, nextTick, reactive, ref, type ObjectDirective } from "vue";
import { DRAWN_IN_FULL_UP_TO, FIRST_DRAWN } from "./cardDrawing";
import { Frames, placeBox } from "../testing/layoutBoxes";
import InlineEdit from "./InlineEdit.vue";
import { ReorderController, type ReorderContext } from "./reorder";
import { useCardReorder } from "./useCardReorder";
import { useNearCards } from "./useNearCards";
import { useRelativeClock } from "./useRelativeClock";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

describe("the inline editor", () => {
  function host(type?: string) {
    const text = ref<string>("Phone");
    const heard: string[] = [];
    const wrapper = mount(
      defineComponent(() => () =>
        h("div", { onKeydown: () => heard.push("parent keydown") }, [
          h(InlineEdit, {
            modelValue: text.value,
            "onUpdate:modelValue": (value: string) => (text.value = value),
            onCommit: () => heard.push("commit"),
            onCancel: () => heard.push("cancel"),
            type,
            "aria-label": "Alias",
          }),
        ]),
      ),
      { attachTo: document.body },
    );
    return { wrapper, text, heard, input: wrapper.get("input") };
  }

  it("appears focused with its text selected and takes the attributes given", async () => {
    const { input } = host();
    await nextTick();
    const element = input.element as HTMLInputElement;
    expect(document.activeElement).toBe(element);
    expect([element.selectionStart, element.selectionEnd]).toEqual([0, "Phone".length]);
    expect(element.getAttribute("aria-label")).toBe("Alias");
    expect(element.classList.contains("input")).toBe(true);
  });

  it.each([
    ["Enter", false, ["commit", "parent keydown"]],
    ["Escape", false, ["cancel"]],
    ["a", false, ["parent keydown"]],
    ["Enter", true, ["parent keydown"]],
    ["Escape", true, ["parent keydown"]],
  ])("%s (composing: %s) gives %j, and Escape goes no further", async (key, isComposing, heard) => {
    const edit = host();
    await edit.input.trigger("keydown", { key, isComposing });
    expect(edit.heard).toEqual(heard);
  });

  it("leaving the field commits; typing reaches the model, as a number in a number field", async () => {
    const name = host();
    await name.input.setValue("Tablet");
    expect(name.text.value).toBe("Tablet");
    await name.input.trigger("blur");
    expect(name.heard).toEqual(["commit"]);

    const port = host("number");
    await port.input.setValue("40123");
    expect(port.text.value).toBe(40123);
  });
});

describe("the relative-time clock", () => {
  it("moves on every half minute and stops with its scope", () => {
    vi.useFakeTimers({ now: 1_000 });
    const scope = effectScope();
    const now = scope.run(() => useRelativeClock())!;
    expect(now.value).toBe(1_000);
    vi.advanceTimersByTime(30_000);
    expect(now.value).toBe(31_000);
    scope.stop();
    vi.advanceTimersByTime(60_000);
    expect(now.value).toBe(31_000);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("the reorder glue", () => {
  function rig() {
    document.body.innerHTML = `<ul>${["a", "b", "c"]
      .map((id) => `<li data-device-id="${id}"><div class="card-surface"><button data-handle-for="${id}"></button></div></li>`)
      .join("")}</ul><div id="ghost"></div>`;
    const list = ref(document.querySelector("ul") as HTMLElement);
    const announced: string[] = [];
    const context = (): ReorderContext => ({ shown: ["a", "b", "c"], signature: "abc", renaming: false });
    // Reactive like the page's, so the glue sees a drag end.
    const wrapped = new ReorderController(
      { save: async () => undefined, announce: (key) => announced.push(key), aliasOf: (id) => id, setSortError: () => undefined },
      <T extends object>(value: T): T => reactive(value) as T,
    );
    const scope = effectScope();
    const glue = scope.run(() => useCardReorder({ list, reorder: wrapped, context }))!;
    glue.ghost.value = document.getElementById("ghost")!;
    return { scope, announced, wrapped, glue };
  }

  function press(glue: ReturnType<typeof useCardReorder>, id: string, x: number, y: number) {
    const handle = document.querySelector(`[data-handle-for="${id}"]`)!;
    const down = new PointerEvent("pointerdown", { button: 0, clientX: x, clientY: y });
    Object.defineProperty(down, "currentTarget", { value: handle });
    glue.onHandleDown(id, down);
    glue.onHandleMove(new PointerEvent("pointermove", { clientX: x, clientY: y + 20 }));
  }

  beforeEach(() => {
    vi.stubGlobal("PointerEvent", class extends MouseEvent {
      pointerId = 1;
    });
    vi.stubGlobal("CSS", { escape: (text: string) => text });
  });

  it("a drag shows its ghost; Escape ends it, clears the ghost and says so", () => {
    const { glue, wrapped, announced } = rig();
    press(glue, "a", 10, 10);
    expect(wrapped.state.drag?.active).toBe(true);
    expect(document.getElementById("ghost")!.children).toHaveLength(1);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(wrapped.state.drag).toBeNull();
    expect(document.getElementById("ghost")!.children).toHaveLength(0);
    expect(announced).toEqual(["device.sort.cancelled"]);
  });

  it("a drag the list's change ends leaves no ghost", async () => {
    const { glue, wrapped } = rig();
    press(glue, "a", 10, 10);
    wrapped.listChanged("ab");
    expect(document.getElementById("ghost")!.children).toHaveLength(0);
  });

  it("the window losing focus cancels a drag, until the scope ends", () => {
    const { glue, wrapped, scope } = rig();
    press(glue, "a", 10, 10);
    window.dispatchEvent(new Event("blur"));
    expect(wrapped.state.drag).toBeNull();

    press(glue, "b", 10, 10);
    scope.stop();
    window.dispatchEvent(new Event("blur"));
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(wrapped.state.drag?.deviceId).toBe("b");
  });
});

describe("the near-card drawing", () => {
  let frames: Frames;
  beforeEach(() => {
    frames = new Frames().install();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("draws by what the watcher measures, keeps held and focused cards drawn, and stops measuring with its scope", async () => {
    const count = DRAWN_IN_FULL_UP_TO + 1;
    const held = ref<string | null>(null);
    const list = ref<HTMLElement>();
    const scope = effectScope();
    const near = scope.run(() =>
      useNearCards({ list, count: () => count, held: (id) => id === held.value, label: (id) => id, labelSource: () => null }),
    )!;
    const wrapper = mount(
      defineComponent(() => () =>
        h("ul", { ref: list, onFocusin: near.onFocusIn, onFocusout: near.onFocusOut }, [
          h("li", { "data-device-id": "far" }, [h("button", "far")]),
        ]),
      ),
      { attachTo: document.body },
    );
    const item = wrapper.get("li").element as HTMLElement;
    // Nothing below the document clips the list: the viewport is the root.
    const farAway = innerHeight + 10_000;
    placeBox(item, farAway, 100);
    (near.vNear as ObjectDirective<HTMLElement, string>).mounted!(item, { value: "far" } as never, null as never, null as never);

    // Before the watcher has measured, the first ones count as near.
    expect([near.drawn("far", 0), near.drawn("far", FIRST_DRAWN)]).toEqual([true, false]);
    placeBox(item, 0, 100);
    frames.run();
    expect(near.drawn("far", FIRST_DRAWN)).toBe(true);
    placeBox(item, farAway, 100);
    window.dispatchEvent(new Event("scroll"));
    frames.run();
    expect(near.drawn("far", FIRST_DRAWN)).toBe(false);

    held.value = "far";
    expect(near.drawn("far", FIRST_DRAWN)).toBe(true);
    held.value = null;
    (wrapper.get("button").element as HTMLElement).focus();
    expect(near.drawn("far", FIRST_DRAWN)).toBe(true);
    (wrapper.get("button").element as HTMLElement).blur();
    expect(near.drawn("far", FIRST_DRAWN)).toBe(false);

    // With its scope, the watcher stops: a scroll measures nothing.
    scope.stop();
    placeBox(item, 0, 100);
    window.dispatchEvent(new Event("scroll"));
    expect(frames.pending).toBe(0);
    expect(near.drawn("far", FIRST_DRAWN)).toBe(false);
    wrapper.unmount();
  });

  it("writes every stand-in's label once when what labels are made of changes, and only labels that differ", async () => {
    const statuses = reactive<Record<string, string>>({ a: "Online", b: "Offline" });
    const unrelated = ref(0);
    const scope = effectScope();
    let labelled = 0;
    const near = scope.run(() =>
      useNearCards({
        list: ref<HTMLElement>(),
        count: () => 2,
        held: () => false,
        label: (id) => {
          labelled += 1;
          return `${id.toUpperCase()} · ${statuses[id]}`;
        },
        labelSource: () => ({ ...statuses }),
      }),
    )!;
    const vLabel = near.vLabel as ObjectDirective<HTMLElement, string>;
    const spans = ["a", "b"].map((id) => {
      const span = document.createElement("span");
      document.body.append(span);
      vLabel.mounted!(span, { value: id } as never, null as never, null as never);
      return span;
    });
    const labels = () => spans.map((span) => span.getAttribute("aria-label"));
    expect(labels()).toEqual(["A · Online", "B · Offline"]);

    // Both change in one turn: one pass writes both.
    labelled = 0;
    statuses.a = "Offline";
    statuses.b = "Online";
    await nextTick();
    expect(labels()).toEqual(["A · Offline", "B · Online"]);
    expect(labelled).toBe(2);

    // A change elsewhere writes no label.
    unrelated.value += 1;
    await nextTick();
    expect(labelled).toBe(2);

    // An unmounted stand-in is no longer written.
    vLabel.beforeUnmount!(spans[1], { value: "b" } as never, null as never, null as never);
    statuses.b = "Offline";
    statuses.a = "Online";
    await nextTick();
    expect(labels()).toEqual(["A · Online", "B · Online"]);
    scope.stop();
  });
});
