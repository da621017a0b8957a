// Where the keyboard's focus is on the mounted devices page once a rename, a port edit or a delete has
// ended: on the button that started the edit, on the card that stands in the deleted one's place; and
// once the control holding it goes with a status change or the card with its device: on the card, else
// on the one in its place.
import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import type { AppConfig, Device, DeviceStatus, SortMode } from "../core/types";
import { apiKey } from "../core/useApi";
import { optionModelKey } from "../options/useOptionModel";
import { sampleConfig, sampleDeviceStatus } from "../testing/defaultAnswers";
import { usb, wifi } from "../testing/devices";
import { ok, respond } from "../testing/fakeHost";
import { createTestFrame, settle, testOptionModel } from "../testing/frame";
import { useConfigStore } from "../config/configStore";
import { useLanguageStore } from "../texts/languageStore";
import DevicesPage from "./DevicesPage.vue";
import { useDevicesStore } from "./devicesStore";

const ALPHA = usb("a", "Alpha");
// Offline, so its card offers the port edit.
const WIRE = wifi("w", "Wire", "10.0.0.9");
const BETA = usb("b", "Beta");
const GAMMA = usb("g", "Gamma");

function configWith(devices: Device[], revision = 4, sortMode: SortMode = "manual"): AppConfig {
  const config = sampleConfig();
  config.devices = devices;
  config.deviceList = { ...config.deviceList, sortMode, manualOrder: devices.map((device) => device.id), revision };
  config.overrides = {};
  return config;
}

let wrapper: VueWrapper | undefined;
beforeEach(() => {
  // jsdom has no CSS.escape; the ids here need none.
  vi.stubGlobal("CSS", { escape: (text: string) => text });
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

// What the page was mounted with, for the events that change it.
let shownDevices: Device[] = [];
let shownStatuses: Record<string, DeviceStatus> = {};
let sequence = 1;

// A "device-status" event: the device's new status, or the list without it, one revision on.
function statusEvent(id: string, change: DeviceStatus | "removed"): void {
  if (change === "removed") shownDevices = shownDevices.filter((device) => device.id !== id);
  else shownStatuses = { ...shownStatuses, [id]: change };
  const config = configWith(shownDevices, 10 + sequence);
  useDevicesStore().applyStatusPayload({ ...sampleDeviceStatus(config), statuses: shownStatuses, statusSequence: ++sequence });
}

// Past what the page hands on in a later turn.
async function settleTurn(): Promise<void> {
  await settle();
  await new Promise((resolve) => setTimeout(resolve));
  await settle();
}

async function mountPage(devices: Device[], sortMode: SortMode = "manual") {
  const config = configWith(devices, 4, sortMode);
  const statuses = Object.fromEntries(devices.map((device): [string, DeviceStatus] => [device.id, device.kind === "wifi" ? "offline" : "idle"]));
  shownDevices = devices;
  shownStatuses = statuses;
  sequence = 1;
  const frame = createTestFrame({
    answers: {
      get_config: ok(config),
      get_device_status: ok({ ...sampleDeviceStatus(config), statuses }),
      // The answer the core gives: the device renamed, one revision on.
      rename_device: respond(({ id, alias }: { id: string; alias: string }) =>
        configWith(devices.map((device) => (device.id === id ? { ...device, alias } : device)), 5, sortMode),
      ),
      set_wifi_port: ok(config),
      // The answer the core gives: the list without the device, one revision on.
      delete_device: respond(({ id }: { id: string }) => configWith(devices.filter((device) => device.id !== id), 5)),
    },
  });
  useLanguageStore().setLang("en");
  await useConfigStore().load();
  await useDevicesStore().loadStatus();
  wrapper = mount(DevicesPage, {
    attachTo: document.body,
    global: { plugins: [frame.pinia], provide: { [apiKey as symbol]: frame.api, [optionModelKey as symbol]: testOptionModel } },
  });
  await settle();
  return frame;
}

const card = (id: string) => document.querySelector<HTMLElement>(`li.device-card[data-device-id="${id}"]`)!;
const named = (root: ParentNode, name: string) =>
  [...root.querySelectorAll<HTMLElement>("button")].find((button) => (button.getAttribute("aria-label") ?? button.textContent!.trim()) === name)!;
const surface = (id: string) => card(id).querySelector<HTMLElement>(".card-surface")!;
const field = () => document.querySelector<HTMLInputElement>(".device-list input")!;

// As the keyboard does it: the focus on the button, then its press.
async function press(button: HTMLElement): Promise<void> {
  button.focus();
  button.click();
  await settle();
}

async function key(name: string): Promise<void> {
  document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true }));
  await settle();
}

// An edit from its button, with `meanwhile` happening while the field is open.
async function edit(button: HTMLElement, text: string, end: "Enter" | "Escape", meanwhile?: () => void): Promise<void> {
  await press(button);
  await nextTick();
  expect(document.activeElement).toBe(field());
  field().value = text;
  field().dispatchEvent(new Event("input"));
  if (meanwhile) {
    meanwhile();
    await settleTurn();
  }
  if (field()) await key(end);
  expect(field()).toBeNull();
  await settleTurn();
}

async function confirmDelete(id: string): Promise<void> {
  await press(named(card(id), "Delete"));
  // The dialog is a part loaded later, which a busy machine takes its time over.
  const patience = { timeout: 60_000, interval: 10 };
  const dialog = await vi.waitFor(() => {
    const shown = document.querySelector<HTMLElement>("[role=dialog]");
    if (!shown) throw new Error("no dialog yet");
    return shown;
  }, patience);
  await press(named(dialog, "Delete"));
  await vi.waitFor(() => expect(document.querySelector("[role=dialog]")).toBeNull(), patience);
  await settle();
}

describe("the focus after an edit or a delete on the devices page", () => {
  it.each<[string, Device[], () => Promise<void>, () => HTMLElement, string[], SortMode?]>([
    ["a rename ended by Enter", [ALPHA, BETA], () => edit(named(card("b"), "Rename device"), "Bee", "Enter"), () => named(card("b"), "Rename device"), ["rename_device"]],
    // The list sorted by name takes the renamed card out and puts it back further down.
    ["a rename that moves its card", [ALPHA, BETA, GAMMA], () => edit(named(card("a"), "Rename device"), "Zed", "Enter"), () => named(card("a"), "Rename device"), ["rename_device"], "name"],
    ["a rename ended by Escape", [ALPHA, BETA], () => edit(named(card("b"), "Rename device"), "Bee", "Escape"), () => named(card("b"), "Rename device"), []],
    ["a port edit ended by Enter", [ALPHA, WIRE], () => edit(named(card("w"), "Change port"), "40123", "Enter"), () => named(card("w"), "Change port"), ["set_wifi_port"]],
    ["a port edit ended by Escape", [ALPHA, WIRE], () => edit(named(card("w"), "Change port"), "40123", "Escape"), () => named(card("w"), "Change port"), []],
    // The port was right: the device comes online, and its port button, which had the focus back, goes.
    [
      "a port edit that works, its button gone",
      [ALPHA, WIRE],
      async () => {
        await edit(named(card("w"), "Change port"), "40123", "Enter");
        statusEvent("w", "idle");
        await settleTurn();
      },
      () => surface("w"),
      ["set_wifi_port"],
    ],
    ["a port edit whose device came online meanwhile, ended by Enter", [ALPHA, WIRE], () => edit(named(card("w"), "Change port"), "40123", "Enter", () => statusEvent("w", "idle")), () => surface("w"), ["set_wifi_port"]],
    ["a port edit whose device came online meanwhile, ended by Escape", [ALPHA, WIRE], () => edit(named(card("w"), "Change port"), "40123", "Escape", () => statusEvent("w", "idle")), () => surface("w"), []],
    ["a port edit whose device was removed meanwhile", [WIRE, ALPHA], () => edit(named(card("w"), "Change port"), "40123", "Enter", () => statusEvent("w", "removed")), () => surface("a"), []],
    ["a delete with a card after it: that card", [ALPHA, WIRE, BETA], () => confirmDelete("a"), () => surface("w"), ["delete_device"]],
    ["a delete of the last card: the one before it", [ALPHA, WIRE, BETA], () => confirmDelete("b"), () => surface("w"), ["delete_device"]],
    ["a delete of the only card: Add device", [BETA], () => confirmDelete("b"), () => named(document, "Add device"), ["delete_device"]],
  ])("%s", async (_name, devices, act, focused, sent, sortMode) => {
    const { host } = await mountPage(devices, sortMode);
    await act();
    expect(document.activeElement).toBe(focused());
    const edits = ["rename_device", "set_wifi_port", "delete_device"];
    expect(host.calls.map((call) => call.command).filter((command) => edits.includes(command))).toEqual(sent);
  });

  it("a click elsewhere commits the rename and leaves the focus where the user put it", async () => {
    const { host } = await mountPage([ALPHA, BETA]);
    await press(named(card("b"), "Rename device"));
    await nextTick();
    field().value = "Bee";
    field().dispatchEvent(new Event("input"));
    const elsewhere = named(card("a"), "Connect");
    elsewhere.focus();
    await settle();
    expect(field()).toBeNull();
    expect(host.calls.filter((call) => call.command === "rename_device")).toHaveLength(1);
    expect(document.activeElement).toBe(elsewhere);
  });
});
