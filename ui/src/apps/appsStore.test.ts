import { beforeEach, describe, expect, it } from "vitest";
import { createTestFrame } from "../testing/frame";
import { useAppsStore } from "./appsStore";

beforeEach(() => localStorage.clear());

describe("dropping a device's apps", () => {
  it("drops the list, loading mark and error in memory and the device's stored records", () => {
    createTestFrame();
    const apps = useAppsStore();
    const entry = { name: "Chrome", package: "com.android.chrome", system: false };
    apps.lists = { a: [entry], b: [entry] };
    apps.loading = { a: true };
    apps.errors = { a: "failed" };
    localStorage.setItem("vantrel-app-list:a", JSON.stringify({ v: 1, savedAt: 1, apps: [entry] }));
    localStorage.setItem("vantrel-app-list:b", JSON.stringify({ v: 1, savedAt: 1, apps: [entry] }));
    localStorage.setItem("vantrel-app-pins", JSON.stringify({ v: 1, devices: { a: ["x"], b: ["y"] } }));
    localStorage.setItem(
      "vantrel-app-usage",
      JSON.stringify({ v: 1, devices: { a: { x: { lastOpenedAt: 1, launchCount: 2 } } } }),
    );
    localStorage.setItem("vantrel-ui-app-sort", JSON.stringify({ v: 2, mode: "name" }));

    apps.dropDevice("a");
    expect([apps.lists, apps.loading, apps.errors]).toEqual([{ b: [entry] }, {}, {}]);
    expect(localStorage.getItem("vantrel-app-list:a")).toBeNull();
    expect(localStorage.getItem("vantrel-app-list:b")).not.toBeNull();
    expect(JSON.parse(localStorage.getItem("vantrel-app-pins")!)).toEqual({ v: 1, devices: { b: ["y"] } });
    expect(JSON.parse(localStorage.getItem("vantrel-app-usage")!)).toEqual({ v: 1, devices: {} });
    expect(localStorage.getItem("vantrel-ui-app-sort")).not.toBeNull();
  });

  it.each<[string, string]>([
    ["not JSON", "{"],
    ["another version", JSON.stringify({ v: 2, devices: { a: [] } })],
    ["devices that are a list", JSON.stringify({ v: 1, devices: [] })],
    ["null", "null"],
  ])("removes a pins record that is %s", (_, stored) => {
    createTestFrame();
    localStorage.setItem("vantrel-app-pins", stored);
    useAppsStore().dropDevice("a");
    expect(localStorage.getItem("vantrel-app-pins")).toBeNull();
  });

  it("leaves a record without the device untouched", () => {
    createTestFrame();
    const stored = JSON.stringify({ v: 1, devices: { b: ["y"] }, extra: true });
    localStorage.setItem("vantrel-app-pins", stored);
    useAppsStore().dropDevice("a");
    expect(localStorage.getItem("vantrel-app-pins")).toBe(stored);
  });

  it("survives a storage that refuses access", () => {
    createTestFrame();
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
      removeItem: () => {
        throw new Error("denied");
      },
    } as unknown as Storage;
    const apps = useAppsStore();
    apps.lists = { a: [] };
    expect(() => apps.dropDevice("a", refusing)).not.toThrow();
    expect(apps.lists).toEqual({});
  });
});
