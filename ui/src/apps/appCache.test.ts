import { beforeEach, describe, expect, it } from "vitest";
import { createApi } from "../core/api";
import type { AppEntry } from "../core/types";
import { createFakeHost, fail, ok } from "../testing/fakeHost";
import { APP_LIST_MAX_AGE_MS, appListKey, readCachedApps, writeCachedApps } from "./appCache";
import { AppListLoader, type AppListState } from "./appLoader";

const NOW = 1_741_944_600_000;
const app = (name: string, pkg = `com.example.${name.toLowerCase()}`, system = false): AppEntry => ({ name, package: pkg, system });
const store = (deviceId: string, record: unknown) =>
  localStorage.setItem(appListKey(deviceId), typeof record === "string" ? record : JSON.stringify(record));

beforeEach(() => localStorage.clear());

describe("cached app list record", () => {
  it.each<[string, unknown, AppEntry[] | null]>([
    ["exactly 7 days old", { v: 1, savedAt: NOW - APP_LIST_MAX_AGE_MS, apps: [app("Maps")] }, [app("Maps")]],
    ["one millisecond older", { v: 1, savedAt: NOW - APP_LIST_MAX_AGE_MS - 1, apps: [app("Maps")] }, null],
    ["an empty list", { v: 1, savedAt: NOW, apps: [] }, []],
    [
      "some malformed entries",
      { v: 1, savedAt: NOW, apps: [app("Maps"), { name: "", package: "p", system: false }, { name: "X", package: "q", system: "no" }, null] },
      [app("Maps")],
    ],
    ["only malformed entries", { v: 1, savedAt: NOW, apps: [{ name: "X" }] }, null],
    ["another version", { v: 2, savedAt: NOW, apps: [] }, null],
    ["a savedAt that is no number", { v: 1, savedAt: "yesterday", apps: [] }, null],
    ["apps that are no list", { v: 1, savedAt: NOW, apps: {} }, null],
    ["unparsable text", "{not json", null],
    ["a bare list", [app("Maps")], null],
  ])("%s", (_name, record, expected) => {
    store("d1", record);
    expect(readCachedApps(localStorage, "d1", NOW)).toEqual(expected);
    expect(localStorage.getItem(appListKey("d1")) !== null).toBe(expected !== null);
  });

  it("keeps only the three fields of an entry and writes the current time", () => {
    store("d1", { v: 1, savedAt: NOW, apps: [{ ...app("Maps"), extra: "<script>" }] });
    expect(readCachedApps(localStorage, "d1", NOW)).toEqual([app("Maps")]);
    writeCachedApps(localStorage, "d2", [app("Clock")], NOW + 5);
    expect(JSON.parse(localStorage.getItem("vantrel-app-list:d2")!)).toEqual({ v: 1, savedAt: NOW + 5, apps: [app("Clock")] });
  });

  it("survives a store that throws", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
      removeItem: () => {
        throw new Error("denied");
      },
    };
    expect(readCachedApps(broken, "d1", NOW)).toBeNull();
    expect(() => writeCachedApps(broken, "d1", [], NOW)).not.toThrow();
  });
});

describe("loading a device's app list", () => {
  function setup(known = () => true) {
    const host = createFakeHost({ answers: { list_device_apps: ok([app("Maps"), app("Clock")]) } });
    const api = createApi(host.bridge);
    const state: AppListState = { lists: {}, loading: {}, errors: {} };
    let now = NOW;
    const loader = new AppListLoader(state, {
      listDeviceApps: api.listDeviceApps,
      storage: localStorage,
      now: () => now,
      isKnownDevice: known,
    });
    return { host, state, loader, advance: (ms: number) => (now += ms) };
  }
  const listCalls = (host: ReturnType<typeof createFakeHost>) => host.argsOf("list_device_apps");

  it("fetches, keeps the list in memory and in the cache, and uses memory the next time", async () => {
    const { host, state, loader } = setup();
    await loader.load("d1");
    expect(state.lists.d1).toEqual([app("Maps"), app("Clock")]);
    expect(readCachedApps(localStorage, "d1", NOW)).toEqual([app("Maps"), app("Clock")]);
    host.answer("list_device_apps", ok([]));
    await loader.load("d1");
    expect(listCalls(host)).toEqual([{ deviceId: "d1" }]);
    expect(state.loading).toEqual({});
  });

  it("uses a cache record 7 days old without a command, and fetches when it is a millisecond older", async () => {
    const { host, state, loader } = setup();
    store("d1", { v: 1, savedAt: NOW - APP_LIST_MAX_AGE_MS, apps: [] });
    await loader.load("d1");
    expect(state.lists.d1).toEqual([]);
    expect(listCalls(host)).toEqual([]);

    store("d2", { v: 1, savedAt: NOW - APP_LIST_MAX_AGE_MS - 1, apps: [app("Old")] });
    await loader.load("d2");
    expect(listCalls(host)).toEqual([{ deviceId: "d2" }]);
    expect(state.lists.d2).toEqual([app("Maps"), app("Clock")]);
  });

  it("joins a load in flight when the panel is closed and opened again", async () => {
    const { host, state, loader } = setup();
    host.hold("list_device_apps");
    const first = loader.load("d1");
    expect(state.loading.d1).toBe(true);
    const second = loader.load("d1");
    const refresh = loader.load("d1", true);
    expect(listCalls(host)).toHaveLength(1);
    host.release(() => true);
    await Promise.all([first, second, refresh]);
    expect(state.lists.d1).toHaveLength(2);
    expect(state.loading).toEqual({});
  });

  it("refreshes past memory and cache; a failed refresh keeps the list shown and records the error", async () => {
    const { host, state, loader, advance } = setup();
    await loader.load("d1");
    advance(1000);
    host.answer("list_device_apps", ok([app("Camera")]));
    await loader.load("d1", true);
    expect(state.lists.d1).toEqual([app("Camera")]);
    expect(JSON.parse(localStorage.getItem(appListKey("d1"))!).savedAt).toBe(NOW + 1000);

    const error = { code: "apps.listFailed", detail: "scrcpy exited" };
    host.answer("list_device_apps", fail(error));
    await loader.load("d1", true);
    expect(state.lists.d1).toEqual([app("Camera")]);
    expect(state.errors.d1).toEqual(error);
    host.answer("list_device_apps", ok([app("Camera")]));
    await loader.load("d1", true);
    expect(state.errors).toEqual({});
  });

  it("does not bring back a device deleted while its list was loading", async () => {
    let known = true;
    const { host, state, loader } = setup(() => known);
    host.hold("list_device_apps");
    const loading = loader.load("d1");
    known = false;
    host.release(() => true);
    await loading;
    expect(state.lists).toEqual({});
    expect(localStorage.getItem(appListKey("d1"))).toBeNull();
  });
});
