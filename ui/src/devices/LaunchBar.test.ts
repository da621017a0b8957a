// The launch bar while its argument rules (a chunk of their own) are still loading, and once they are
// there: the line waits in a box of its own height, copy cannot act meanwhile, connect works throughout.
// Its connect and disconnect share the card's busy mark: one command per device from either side.
import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import LaunchBar from "./LaunchBar.vue";
import { apiKey } from "../core/useApi";
import type { AppConfig } from "../core/types";
import { optionModelKey } from "../options/useOptionModel";
import { createTestFrame, settle, testOptionModel } from "../testing/frame";
import { sampleConfig } from "../testing/defaultAnswers";
import { useConfigStore } from "../config/configStore";
import { useDevicesStore } from "./devicesStore";
import { useDevicesPageStore } from "./devicesPageStore";
import { useLanguageStore } from "../texts/languageStore";

// The rules' chunk arrives when the test lets it.
const chunk = vi.hoisted(() => ({ release: () => {} }));
vi.mock("../options/loadOptionParts", async () => {
  const parts = await vi.importActual<typeof import("../options/optionParts")>("../options/optionParts");
  let loaded: typeof parts | null = null;
  const arrived = new Promise<typeof parts>((resolve) => {
    chunk.release = () => {
      loaded = parts;
      resolve(parts);
    };
  });
  return { loadOptionParts: () => arrived, loadedOptionParts: () => loaded };
});

// Idle in the sample status, so it can connect.
const TABLET = "dev-1741000000000-2";
// Connected in the sample status, so it can disconnect.
const PHONE = "dev-1741000000000-1";

// Recording switched on to a relative path: one invalid option, left out of the line.
function configWithInvalidRecordPath(): AppConfig {
  const config = sampleConfig();
  config.defaults = { ...config.defaults, record: { ...config.defaults?.record, recordOn: true, recordPath: "Videos/clip.mp4" } };
  return config;
}

describe("the launch bar", () => {
  let wrapper: VueWrapper | undefined;
  const writeText = vi.fn(async (_text: string) => {});

  beforeEach(() => {
    writeText.mockClear();
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    Object.defineProperty(window, "isSecureContext", { value: true, configurable: true });
  });
  afterEach(() => {
    wrapper?.unmount();
    wrapper = undefined;
  });

  async function mountBar(selected = TABLET) {
    const frame = createTestFrame({ answers: { get_config: { value: configWithInvalidRecordPath() } } });
    useLanguageStore().setLang("en");
    await useConfigStore().load();
    await useDevicesStore().loadStatus();
    useDevicesStore().select(selected);
    wrapper = mount(LaunchBar, {
      global: { plugins: [frame.pinia], provide: { [apiKey as symbol]: frame.api, [optionModelKey as symbol]: testOptionModel } },
    });
    await settle();
    return { ...frame, wrapper };
  }

  const copyButton = () => wrapper!.find("button.copy");
  const entryButton = () => wrapper!.find("button.entry");

  it("holds the line's place until the rules arrive, then draws the line and its invalid count", async () => {
    const { host } = await mountBar();

    // Before: a blank line of the line's own element (so the bar keeps its height), no count, copy inert.
    const pending = wrapper!.find(".command code.line.pending");
    expect(pending.exists()).toBe(true);
    expect(pending.attributes("aria-hidden")).toBe("true");
    expect(pending.text()).toBe("");
    expect(wrapper!.find(".placeholder").exists()).toBe(false);
    expect(wrapper!.find(".invalid").exists()).toBe(false);
    expect(copyButton().attributes("aria-disabled")).toBe("true");
    await copyButton().trigger("click");
    await settle();
    expect(writeText).not.toHaveBeenCalled();

    // Connect does not wait for the line: it sends the option model's arguments.
    expect(entryButton().text()).toBe("Connect Galaxy Tab S8");
    await entryButton().trigger("click");
    await settle();
    const connect = host.calls.find((call) => call.command === "connect_device");
    expect(connect?.args).toMatchObject({ request: { deviceId: TABLET, args: [`--device=${TABLET}`, "--max-size=1920"] } });

    chunk.release();
    await settle();

    const line = wrapper!.find(".command code.line:not(.pending)");
    expect(line.exists()).toBe(true);
    expect(wrapper!.find(".pending").exists()).toBe(false);
    expect(line.text()).toMatch(/^scrcpy -s 192\.168\.1\.23:5555( |$)/);
    expect(line.text()).not.toContain("--record=");
    expect(wrapper!.find(".invalid").text()).toBe("Invalid options left out: 1");
    expect(copyButton().attributes("aria-disabled")).toBeUndefined();
    await copyButton().trigger("click");
    await settle();
    expect(writeText).toHaveBeenCalledWith(line.text().replace(/\s+/g, " ").trim());
  });

  // Each action started on one side, then on the other.
  const BOTH_WAYS = [
    ["connect", TABLET, "the card", "the launch bar"],
    ["connect", TABLET, "the launch bar", "the card"],
    ["disconnect", PHONE, "the card", "the launch bar"],
    ["disconnect", PHONE, "the launch bar", "the card"],
  ] as const;
  type Side = (typeof BOTH_WAYS)[number][2];

  // The card's button runs the page controller's connect or disconnect; the bar's is its entry button.
  function pressOn(side: Side, action: "connect" | "disconnect", deviceId: string) {
    return side === "the card" ? void useDevicesPageStore().controller[action](deviceId) : entryButton().trigger("click");
  }

  it.each(BOTH_WAYS)("a %s of %s pressed on %s, then on %s, sends one command", async (action, deviceId, first, second) => {
    const { host } = await mountBar(deviceId);
    const page = useDevicesPageStore();
    const command = `${action}_device`;
    host.hold(command);
    const press = (side: Side) => pressOn(side, action, deviceId);

    await press(first);
    await settle();
    // Either side shows the one action under way: the card busy, the bar's entry inert.
    expect(page.state.busy[deviceId]).toBe(true);
    expect(entryButton().attributes("aria-disabled")).toBe("true");
    await press(second);
    await settle();
    expect(host.argsOf(command)).toHaveLength(1);

    host.release((call) => call.command === command);
    await settle();
    expect(page.state.busy[deviceId]).toBeUndefined();
    expect(page.state.operationErrors[deviceId]).toBeUndefined();
    expect(wrapper!.find(".entry-error").exists()).toBe(false);
    expect(entryButton().attributes("aria-disabled")).toBeUndefined();
  });

  it("a failed connect from the launch bar is told in the bar, not on the card", async () => {
    const { host } = await mountBar();
    const page = useDevicesPageStore();
    host.answer("connect_device", { error: { code: "session.startFailed" } });
    await entryButton().trigger("click");
    await settle();
    expect(wrapper!.find(".entry-error").text()).toBe("Connect failed");
    expect(page.state.operationErrors[TABLET]).toBeUndefined();
    expect(page.state.busy[TABLET]).toBeUndefined();
  });

  // The bar shows the failure of the device it was for, whichever device is selected when it comes back.
  it("a failed connect of one device, answered after another was selected, is told only for its own", async () => {
    const { host } = await mountBar(TABLET);
    const devices = useDevicesStore();
    host.hold("connect_device");
    await entryButton().trigger("click");
    await settle();
    devices.select(PHONE);
    await settle();
    host.release((call) => call.command === "connect_device", { error: { code: "session.startFailed" } });
    await settle();
    expect(wrapper!.find(".entry-error").exists()).toBe(false);
    // Back on the device, the user meets the failure they did not see.
    devices.select(TABLET);
    await settle();
    expect(wrapper!.find(".entry-error").text()).toBe("Connect failed");
    expect(useDevicesPageStore().state.operationErrors[TABLET]).toBeUndefined();
  });

  // A failure shown on one side goes when an action on the same device starts from the other.
  it.each(BOTH_WAYS)("a %s of %s that failed on %s is cleared by one started on %s", async (action, deviceId, failedOn, retriedOn) => {
    const { host } = await mountBar(deviceId);
    const page = useDevicesPageStore();
    const command = `${action}_device`;
    const press = (side: Side) => pressOn(side, action, deviceId);
    const shown = () => ({ card: page.state.operationErrors[deviceId] !== undefined, bar: wrapper!.find(".entry-error").exists() });

    host.hold(command);
    await press(failedOn);
    host.release((call) => call.command === command, { error: { code: "session.startFailed" } });
    await settle();
    expect(shown()).toEqual({ card: failedOn === "the card", bar: failedOn === "the launch bar" });

    await press(retriedOn);
    await settle();
    expect(shown()).toEqual({ card: false, bar: false });
    host.release((call) => call.command === command);
    await settle();
    expect(shown()).toEqual({ card: false, bar: false });
  });

  it("draws the line at once when the rules are already there", async () => {
    chunk.release();
    await mountBar();
    expect(wrapper!.find(".pending").exists()).toBe(false);
    expect(wrapper!.find(".command code.line").text()).toMatch(/^scrcpy -s 192\.168\.1\.23:5555/);
    expect(wrapper!.find(".invalid").exists()).toBe(true);
  });
});
