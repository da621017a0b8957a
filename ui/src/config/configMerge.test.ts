import { describe, expect, it } from "vitest";
import type { AppConfig } from "../core/types";
import { sampleConfig } from "../testing/defaultAnswers";
import { factoryConfig, mergeConfigAnswer } from "./configMerge";

const [first, second, third] = sampleConfig().devices.map((device) => device.id);

// The page's copy with unsaved edits in every part the pages edit.
function localWithEdits(): AppConfig {
  const local = sampleConfig();
  local.ui = { ...local.ui, language: "en", theme: "light" };
  local.tray = { ...local.tray, closeToTray: true };
  local.update = { ...local.update, autoCheck: true };
  local.logging = { retention: "30d" };
  local.defaults = { video: { maxSize: 1024 } };
  local.migrations = { inputModeDefaults: true, later: true };
  local.externalControl = { tovuEnabled: true };
  local.overrides = {
    [first]: { enabled: false, values: { video: { maxFps: 30 } } },
    [second]: { enabled: true, values: { video: { maxSize: 800 } } },
  };
  return local;
}

// What the core answers to a rename: the saved parts, a new alias, a new revision.
function renameAnswer(): AppConfig {
  const answer = sampleConfig();
  answer.devices = answer.devices.map((device) => (device.id === third ? { ...device, alias: "Desk" } : device));
  answer.deviceList = { ...answer.deviceList, revision: 5 };
  answer.scrcpyDir = "/opt/scrcpy";
  answer.overrides = {
    [second]: { enabled: true, values: { video: { maxSize: 1280 } } },
    [third]: { enabled: true, values: { audio: { audio: false } } },
    gone: { enabled: true, values: {} },
  };
  return answer;
}

describe("configuration merge", () => {
  it("with unsaved edits keeps the page's own parts and the override entries of listed devices", () => {
    const local = localWithEdits();
    const answer = renameAnswer();
    const held = { devices: answer.devices, deviceList: answer.deviceList };
    const merged = mergeConfigAnswer(local, answer, true, held);

    for (const part of ["ui", "tray", "update", "logging", "defaults", "migrations", "externalControl"] as const) {
      expect(merged[part], part).toEqual(local[part]);
    }
    expect(merged.overrides).toEqual({
      [first]: local.overrides[first], // only the page has it
      [second]: local.overrides[second], // the page's entry wins
      [third]: answer.overrides[third], // only the answer has it
      gone: answer.overrides.gone, // not listed: the answer's
    });
    expect(merged.scrcpyDir).toBe("/opt/scrcpy");
    expect(merged.devices.find((device) => device.id === third)?.alias).toBe("Desk");
  });

  it("with unsaved edits drops the page's override entry of a device the answer no longer lists", () => {
    const local = localWithEdits();
    const answer = sampleConfig();
    answer.devices = answer.devices.filter((device) => device.id !== first);
    answer.deviceList = { ...answer.deviceList, revision: 5 };
    answer.overrides = {};
    const merged = mergeConfigAnswer(local, answer, true, { devices: answer.devices, deviceList: answer.deviceList });
    expect(merged.overrides).toEqual({ [second]: local.overrides[second] });
  });

  it("without unsaved edits takes the answer whole", () => {
    const answer = renameAnswer();
    const merged = mergeConfigAnswer(localWithEdits(), answer, false, {
      devices: answer.devices,
      deviceList: answer.deviceList,
    });
    expect(merged).toEqual(answer);
  });

  it("takes the devices the stores hold, so a rejected snapshot does not roll the list back", () => {
    const newer = sampleConfig();
    newer.devices = newer.devices.slice(0, 1);
    newer.deviceList = { ...newer.deviceList, revision: 9 };
    const held = { devices: newer.devices, deviceList: newer.deviceList };
    for (const dirty of [false, true]) {
      const merged = mergeConfigAnswer(localWithEdits(), renameAnswer(), dirty, held);
      expect(merged.devices).toBe(held.devices);
      expect(merged.deviceList.revision).toBe(9);
      expect(merged.scrcpyDir).toBe("/opt/scrcpy");
    }
  });

  it("before any configuration is loaded takes the answer", () => {
    const answer = renameAnswer();
    const merged = mergeConfigAnswer(null, answer, true, { devices: answer.devices, deviceList: answer.deviceList });
    expect(merged).toEqual(answer);
  });
});

describe("factory configuration", () => {
  it("holds the built-in defaults and no device", () => {
    const factory = factoryConfig({ video: { maxSize: 0 } });
    expect(factory).toMatchObject({
      schemaVersion: 1,
      scrcpyDir: null,
      devices: [],
      deviceList: { sortMode: "manual", manualOrder: [], revision: 0 },
      defaults: { video: { maxSize: 0 } },
      overrides: {},
      migrations: {},
      channels: { proxies: [] },
      logging: { retention: "7d" },
      ui: { language: "system", theme: "system", accent: "#6366f1", uiScale: "100", deviceListDensity: "detailed" },
      update: { autoCheck: false, frequency: "launch", lastCheckedAt: null },
      tray: { iconStyle: "color", closeToTray: false },
      externalControl: { tovuEnabled: false },
    });
    expect(factory.deviceList.directions).toEqual({ status: "asc", name: "asc", lastConnected: "desc" });
  });
});
