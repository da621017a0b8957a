// The option cards in the first moments after start: until the configuration has loaded they show the
// built-in defaults, and an edit then would change nothing (the store takes edits only once it holds a
// configuration), so no field takes one; once it has loaded every field does, and the edit is saved.
import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import OptionCards from "./OptionCards.vue";
import { GROUP_PAGES } from "./schema";
import { apiKey } from "../core/useApi";
import type { AppConfig } from "../core/types";
import { optionModelKey } from "./useOptionModel";
import { createTestFrame, settle, testOptionModel } from "../testing/frame";
import { useConfigStore } from "../config/configStore";
import { useLanguageStore } from "../texts/languageStore";

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

// Each kind of control the video page draws, by its label.
const controls = ["--video-codec", "--max-size", "--angle", "--video-buffer"];

function control(label: string): HTMLInputElement | HTMLButtonElement {
  const row = [...document.querySelectorAll("label, [id]")].find((element) => element.textContent?.trim() === label);
  if (!row) throw new Error(`no field labelled ${label}`);
  const target = row instanceof HTMLLabelElement && row.htmlFor ? document.getElementById(row.htmlFor) : null;
  return (target ?? document.querySelector(`[aria-labelledby~="${row.id}"]`)) as HTMLInputElement | HTMLButtonElement;
}

// A control that takes no input: disabled itself, or (a row of buttons) said to be.
function disabledOf(element: HTMLElement): boolean {
  return element.matches(":disabled") || element.getAttribute("aria-disabled") === "true";
}

describe("the option cards before the configuration has loaded", () => {
  it("take no edit until it has, then every field does and the edit is saved", async () => {
    vi.useFakeTimers();
    const { host, pinia, api } = createTestFrame();
    useLanguageStore().setLang("en");
    host.hold("get_config");
    const config = useConfigStore();
    const loading = config.load();
    const cards = GROUP_PAGES.find((page) => page.group === "video")!.cards;
    mount(OptionCards, {
      props: { cards },
      attachTo: document.body,
      global: { plugins: [pinia], provide: { [apiKey as symbol]: api, [optionModelKey as symbol]: testOptionModel } },
    });
    await settle();
    expect(controls.filter((label) => !disabledOf(control(label)))).toEqual([]);

    host.release((call) => call.command === "get_config");
    await loading;
    await settle();
    expect(controls.filter((label) => disabledOf(control(label)))).toEqual([]);
    const buffer = control("--video-buffer") as HTMLInputElement;
    buffer.value = "250";
    buffer.dispatchEvent(new Event("input", { bubbles: true }));
    await vi.advanceTimersByTimeAsync(400);
    const saved = host.argsOf("save_config").map((args) => (args as { config: AppConfig }).config);
    expect(saved.map((sent) => sent.defaults?.video?.videoBuffer)).toEqual([250]);
    expect(buffer.value).toBe("250");
  });
});
