import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defineComponent, h, nextTick, ref } from "vue";
import { apiKey } from "../core/useApi";
import { createTestFrame } from "../testing/frame";
import { useLanguageStore } from "../texts/languageStore";
import AppDialog from "./AppDialog.vue";
import ChipGroup from "./ChipGroup.vue";
import { numberInputText, numberInputValue, rangeFill, rangeValueText } from "./fieldValues";
import HelpPopover from "./HelpPopover.vue";
import IssueChip from "./IssueChip.vue";
import NumberField from "./NumberField.vue";
import SegmentedChoice from "./SegmentedChoice.vue";

describe("field values", () => {
  it.each([
    [0, "Auto", "Mbps", "Auto"],
    ["", "Auto", "Mbps", "Auto"],
    [null, "Auto", "Mbps", "Auto"],
    [undefined, "Auto", "Mbps", "Auto"],
    [8, "Auto", "Mbps", "8 Mbps"],
    [1920, "Auto", "px", "1920 px"],
    [60, undefined, undefined, "60"],
    [0, undefined, "Kbps", "0 Kbps"],
    [undefined, undefined, "px", ""],
    ["abc", "Auto", "px", "abc px"],
  ])("a slider at %j with zero text %j and unit %j reads %j", (value, zero, unit, text) => {
    expect(rangeValueText(value, zero, unit)).toBe(text);
  });

  it.each([
    [0, 0, 2560, 0],
    [1280, 0, 2560, 50],
    [64, 0, 64, 100],
    [-5, 0, 64, 0],
    [9000, 0, 240, 100],
    ["32", 0, 64, 50],
    ["x", 0, 64, 0],
    [null, 0, 64, 0],
    [5, 5, 5, 0],
  ])("a slider at %j from %i to %i fills %i%%", (value, min, max, fill) => {
    expect(rangeFill(value, min, max)).toBe(fill);
  });

  it.each([
    ["", ""],
    ["  ", ""],
    ["0", 0],
    ["0.1", 0.1],
    ["-3", -3],
  ])("a number input holding %j stores %j", (text, value) => {
    expect(numberInputValue(text)).toBe(value);
  });

  it.each([
    [null, ""],
    [undefined, ""],
    ["", ""],
    [0, "0"],
    [12.5, "12.5"],
  ])("a number %j shows as %j", (value, text) => {
    expect(numberInputText(value)).toBe(text);
  });
});

describe("chips", () => {
  const options = ["lalt", "lsuper", "lctrl"].map((value) => ({ value, label: value }));

  it("appends a chip after the chosen ones and removes it on a second press", async () => {
    const wrapper = mount(ChipGroup, { props: { modelValue: ["lctrl"], options, label: "Mod" } });
    const chip = (name: string) => wrapper.findAll("button").find((button) => button.text() === name)!;
    expect(chip("lctrl").attributes("aria-pressed")).toBe("true");
    await chip("lalt").trigger("click");
    expect(wrapper.emitted("update:modelValue")!.at(-1)).toEqual([["lctrl", "lalt"]]);
    await wrapper.setProps({ modelValue: ["lctrl", "lalt"] });
    await chip("lalt").trigger("click");
    expect(wrapper.emitted("update:modelValue")!.at(-1)).toEqual([["lctrl"]]);
  });

  it("counts a value that is no list as empty", async () => {
    const wrapper = mount(ChipGroup, { props: { modelValue: "lalt", options, label: "Mod" } });
    expect(wrapper.findAll("[aria-pressed=true]")).toHaveLength(0);
    await wrapper.findAll("button")[1].trigger("click");
    expect(wrapper.emitted("update:modelValue")).toEqual([[["lsuper"]]]);
  });
});

describe("number field", () => {
  it("stores an emptied input as blank and ignores a half-typed number", async () => {
    const wrapper = mount(NumberField, { props: { modelValue: 30, min: 1, max: 240, label: "FPS" } });
    const input = wrapper.get("input");
    expect((input.element as HTMLInputElement).value).toBe("30");
    await input.setValue("");
    expect(wrapper.emitted("update:modelValue")).toEqual([[""]]);
    await input.setValue("0");
    expect(wrapper.emitted("update:modelValue")!.at(-1)).toEqual([0]);
  });
});

describe("segmented choice", () => {
  const options = [
    { value: "system", label: "System" },
    { value: "dark", label: "Dark" },
    { value: "light", label: "Light", disabled: true },
    { value: "sepia", label: "Sepia" },
  ];

  let wrapper: VueWrapper | undefined;
  beforeEach(() => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: false, media: query }));
  });
  afterEach(() => {
    wrapper?.unmount();
    vi.unstubAllGlobals();
  });

  it("is a radio group with one button in the tab order, moved by the arrows over disabled ones", async () => {
    wrapper = mount(SegmentedChoice, { props: { modelValue: "dark", options, label: "Theme" }, attachTo: document.body });
    const radios = wrapper.findAll("[role=radio]");
    expect(radios.map((radio) => radio.attributes("aria-checked"))).toEqual(["false", "true", "false", "false"]);
    expect(radios.map((radio) => radio.attributes("tabindex"))).toEqual(["-1", "0", "-1", "-1"]);
    await radios[1].trigger("keydown", { key: "ArrowRight" });
    expect(wrapper.emitted("update:modelValue")).toEqual([["sepia"]]);
    expect(document.activeElement).toBe(radios[3].element);
    await radios[1].trigger("keydown", { key: "ArrowLeft" });
    expect(wrapper.emitted("update:modelValue")!.at(-1)).toEqual(["system"]);
    await radios[0].trigger("keydown", { key: "ArrowLeft" }); // wraps round
    expect(wrapper.emitted("update:modelValue")!.at(-1)).toEqual(["sepia"]);
  });

  it("slides its marker only after a press on the row, and dims it on a disabled active button", async () => {
    wrapper = mount(SegmentedChoice, { props: { modelValue: "dark", options, label: "Theme" }, attachTo: document.body });
    const marker = () => wrapper!.find(".segmented-marker");
    await wrapper.setProps({ modelValue: "system" }); // from elsewhere: jumps
    expect(marker().classes()).not.toContain("animate");
    await wrapper.findAll("[role=radio]")[3].trigger("click");
    await wrapper.setProps({ modelValue: "sepia" });
    expect(marker().classes()).toContain("animate");
    await wrapper.setProps({ modelValue: "light" });
    expect(marker().classes()).toContain("dim");
  });

  it("does not slide under reduced motion", async () => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query.includes("reduce"), media: query }));
    wrapper = mount(SegmentedChoice, { props: { modelValue: "dark", options, label: "Theme" }, attachTo: document.body });
    await wrapper.findAll("[role=radio]")[0].trigger("click");
    await wrapper.setProps({ modelValue: "system" });
    expect(wrapper.find(".segmented-marker").classes()).not.toContain("animate");
  });
});

describe("with the frame's stores", () => {
  let wrapper: VueWrapper | undefined;
  afterEach(() => {
    wrapper?.unmount();
    wrapper = undefined;
    document.body.innerHTML = "";
  });

  function mountWith(component: Parameters<typeof mount>[0], props: Record<string, unknown> = {}) {
    const frame = createTestFrame();
    useLanguageStore().setLang("en");
    wrapper = mount(component, {
      props,
      attachTo: document.body,
      global: { plugins: [frame.pinia], provide: { [apiKey as symbol]: frame.api } },
    });
    return { ...frame, wrapper };
  }

  it("labels a help button by its field and opens and closes its panel", async () => {
    mountWith(HelpPopover, { field: "--max-size", paragraphs: ["Limits the width and height.", "0 keeps the size."] });
    const button = wrapper!.get("button");
    expect(button.attributes("aria-label")).toBe("Help for --max-size");
    await button.trigger("click");
    const panel = wrapper!.get("[role=dialog]");
    expect(panel.findAll("p").map((p) => p.text())).toEqual(["--max-size", "Limits the width and height.", "0 keeps the size."]);
    await panel.trigger("keydown", { key: "Escape" });
    expect(wrapper!.find("[role=dialog]").exists()).toBe(false);
    expect(document.activeElement).toBe(button.element);
    await button.trigger("click");
    document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    await nextTick();
    expect(wrapper!.find("[role=dialog]").exists()).toBe(false);
  });

  it("names an issue chip by label and detail and renders outside text as text", () => {
    mountWith(IssueChip, { label: "Connect failed", detail: "<img src=x onerror=alert(1)>", tone: "danger" });
    const chip = wrapper!.get(".issue-chip");
    expect(chip.attributes("aria-label")).toBe("Connect failed：<img src=x onerror=alert(1)>");
    expect(chip.find("img").exists()).toBe(false);
    expect(chip.classes()).toContain("danger");
  });

  describe("dialog", () => {
    const Opener = defineComponent({
      props: { locked: Boolean, returnFocus: { type: Function, default: undefined } },
      setup(props) {
        const open = ref(false);
        const closes = ref(0);
        // Pressed, the opener goes while the dialog is open.
        const openerShown = ref(true);
        return () =>
          h("div", [
            h("button", { id: "first" }, "First"),
            openerShown.value ? h("button", { id: "opener", onClick: () => (open.value = true) }, "Open") : null,
            h("button", { id: "remove-opener", onClick: () => (openerShown.value = false) }, "Remove"),
            open.value
              ? h(
                  AppDialog,
                  {
                    title: "Delete device",
                    closeLabel: "Close",
                    locked: props.locked,
                    returnFocus: props.returnFocus as (() => void) | undefined,
                    onClose: () => ((open.value = false), (closes.value += 1)),
                  },
                  // Locked, as while a delete runs: every control of it disabled.
                  {
                    default: () => [h("p", "Sure?"), props.locked ? null : h(HelpPopover, { field: "Alias", paragraphs: ["The name you see."] })],
                    foot: () => [
                      h("button", { id: "cancel", disabled: props.locked }, "Cancel"),
                      h("button", { id: "confirm", disabled: props.locked }, "Delete"),
                    ],
                  },
                )
              : null,
            h("span", { id: "closes" }, String(closes.value)),
          ]);
      },
    });

    const byId = (id: string) => document.getElementById(id) as HTMLElement;
    const key = (name: string, shift = false) =>
      document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: name, shiftKey: shift, bubbles: true, cancelable: true }));

    async function openDialog(locked = false, returnFocus?: () => void) {
      mountWith(Opener, { locked, returnFocus });
      byId("opener").focus();
      byId("opener").click();
      await nextTick();
      await nextTick();
    }

    it("is a labelled modal that takes focus, keeps Tab inside and gives focus back when it closes", async () => {
      await openDialog();
      const dialog = document.querySelector("[role=dialog]")!;
      expect(dialog.getAttribute("aria-modal")).toBe("true");
      expect(document.getElementById(dialog.getAttribute("aria-labelledby")!)!.textContent).toBe("Delete device");
      // the first control after the head's close button
      expect((document.activeElement as HTMLElement).getAttribute("aria-label")).toBe("Help for Alias");
      byId("confirm").focus(); // Tab between the ends is the page's own
      key("Tab");
      expect((document.activeElement as HTMLElement).getAttribute("aria-label")).toBe("Close");
      key("Tab", true);
      expect(document.activeElement).toBe(byId("confirm"));
      key("Escape");
      await nextTick();
      expect(document.querySelector("[role=dialog]")).toBeNull();
      expect(document.activeElement).toBe(byId("opener"));
    });

    // The web view takes the focus off a control that becomes disabled (a locked dialog's buttons) and
    // leaves it on the document's body, with no element to go to.
    it("takes back the focus the web view dropped to the document, and still gives it back when it closes", async () => {
      await openDialog();
      const panel = document.querySelector<HTMLElement>("[role=dialog]")!;
      byId("confirm").focus();
      byId("confirm").blur();
      await vi.waitFor(() => expect(document.activeElement).toBe(panel), { timeout: 60_000, interval: 10 });
      byId("confirm").focus();
      byId("confirm").blur();
      key("Escape");
      await nextTick();
      expect(document.activeElement).toBe(byId("opener"));
    });

    it.each<[string, boolean, string]>([
      ["the caller's place", true, "remove-opener"],
      ["the page's first control", false, "first"],
    ])("with its opener gone, gives the focus to %s", async (_name, withReturn, focused) => {
      const returned = vi.fn(() => byId("remove-opener").focus());
      await openDialog(false, withReturn ? returned : undefined);
      byId("remove-opener").click();
      await nextTick();
      key("Escape");
      await nextTick();
      expect(document.activeElement).toBe(byId(focused));
      expect(returned).toHaveBeenCalledTimes(withReturn ? 1 : 0);
    });

    it("leaves Escape to an open help panel inside it first", async () => {
      await openDialog();
      const help = document.querySelector<HTMLElement>("[aria-label='Help for Alias']")!;
      help.focus();
      help.click();
      await nextTick();
      expect(document.querySelectorAll("[role=dialog]")).toHaveLength(2);
      key("Escape");
      await nextTick();
      expect(document.querySelectorAll("[role=dialog]")).toHaveLength(1);
      key("Escape");
      await nextTick();
      expect(document.querySelectorAll("[role=dialog]")).toHaveLength(0);
    });

    it("closes from the backdrop only when both press and release land on it", async () => {
      await openDialog();
      const backdrop = document.querySelector(".dialog-backdrop")!;
      const panel = document.querySelector("[role=dialog]")!;
      panel.dispatchEvent(new Event("pointerdown", { bubbles: true }));
      backdrop.dispatchEvent(new Event("pointerup", { bubbles: true }));
      await nextTick();
      expect(byId("closes").textContent).toBe("0");
      backdrop.dispatchEvent(new Event("pointerdown", { bubbles: true }));
      panel.dispatchEvent(new Event("pointerup", { bubbles: true }));
      await nextTick();
      expect(byId("closes").textContent).toBe("0");
      backdrop.dispatchEvent(new Event("pointerdown", { bubbles: true }));
      backdrop.dispatchEvent(new Event("pointerup", { bubbles: true }));
      await nextTick();
      expect(byId("closes").textContent).toBe("1");
    });

    it("stays while locked, its panel keeping the focus through Tab and Shift+Tab", async () => {
      await openDialog(true);
      const panel = document.querySelector<HTMLElement>("[role=dialog]")!;
      expect(document.activeElement).toBe(panel);
      // Not let through: the browser's own Tab would go on to the page behind.
      for (const backwards of [false, true]) {
        expect(key("Tab", backwards)).toBe(false);
        expect(document.activeElement).toBe(panel);
      }
      key("Escape");
      const backdrop = document.querySelector(".dialog-backdrop")!;
      backdrop.dispatchEvent(new Event("pointerdown", { bubbles: true }));
      backdrop.dispatchEvent(new Event("pointerup", { bubbles: true }));
      await nextTick();
      expect(document.querySelector("[role=dialog]")).not.toBeNull();
    });

    it("moves the window from its head, except from a control in it", async () => {
      const { host } = mountWith(Opener);
      byId("opener").click();
      await nextTick();
      const head = document.querySelector(".dialog-head")!;
      head.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 }));
      head.querySelector("button")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 }));
      head.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 2, detail: 1 }));
      head.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, button: 0, detail: 2 }));
      await Promise.resolve();
      expect(host.calls.map((call) => call.command)).toEqual(["plugin:window|start_dragging", "plugin:window|internal_toggle_maximize"]);
    });
  });
});
