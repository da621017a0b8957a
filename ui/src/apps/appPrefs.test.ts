import { beforeEach, describe, expect, it } from "vitest";
import {
  APP_PINS_KEY,
  APP_SORT_KEY,
  APP_USAGE_KEY,
  chooseAppSort,
  defaultAppSort,
  readAppSort,
  readPins,
  readUsage,
  recordOpen,
  togglePin,
  writeAppSort,
  writePins,
  writeUsage,
  type AppSort,
} from "./appPrefs";

beforeEach(() => localStorage.clear());
const put = (key: string, value: unknown) => localStorage.setItem(key, typeof value === "string" ? value : JSON.stringify(value));
const stored = (key: string) => {
  const text = localStorage.getItem(key);
  return text === null ? null : JSON.parse(text);
};

describe("app sort record", () => {
  it.each<[string, unknown, AppSort, boolean]>([
    ["a version 2 record", { v: 2, mode: "package", directions: { name: "desc", package: "asc" } }, { mode: "package", directions: { name: "desc", package: "asc" } }, true],
    ["version 1, name descending", { v: 1, mode: "name", desc: true }, { mode: "name", directions: { name: "desc", package: "asc" } }, true],
    ["version 1, package descending", { v: 1, mode: "package", desc: true }, { mode: "package", directions: { name: "asc", package: "desc" } }, true],
    ["version 1, recent", { v: 1, mode: "recent", desc: true }, { mode: "recent", directions: { name: "asc", package: "asc" } }, true],
    ["version 3", { v: 3, mode: "name", directions: { name: "desc", package: "asc" } }, defaultAppSort(), false],
    ["an unknown mode", { v: 2, mode: "size", directions: {} }, defaultAppSort(), false],
    ["unparsable text", "{", defaultAppSort(), false],
  ])("reads %s", (_name, record, sort, kept) => {
    put(APP_SORT_KEY, record);
    expect(readAppSort(localStorage)).toEqual(sort);
    expect(localStorage.getItem(APP_SORT_KEY) !== null).toBe(kept);
  });

  it("flips the direction when the current column is chosen again, and writes version 2", () => {
    let sort = chooseAppSort(defaultAppSort(), "name");
    expect(sort).toEqual({ mode: "name", directions: { name: "asc", package: "asc" } });
    sort = chooseAppSort(sort, "name");
    expect(sort.directions.name).toBe("desc");
    sort = chooseAppSort(sort, "recent");
    sort = chooseAppSort(sort, "recent");
    expect(sort).toEqual({ mode: "recent", directions: { name: "desc", package: "asc" } });
    writeAppSort(localStorage, sort);
    expect(stored(APP_SORT_KEY)).toEqual({ v: 2, mode: "recent", directions: { name: "desc", package: "asc" } });
    expect(readAppSort(localStorage)).toEqual(sort);
  });
});

describe("pins", () => {
  it("keeps distinct non-empty package names, drops malformed members and removes a record that yields nothing", () => {
    put(APP_PINS_KEY, { v: 1, devices: { d1: ["a", "a", "", 7, "b"], d2: "x", d3: [] } });
    expect({ ...readPins(localStorage) }).toEqual({ d1: ["a", "b"] });
    put(APP_PINS_KEY, { v: 1, devices: { d2: "x" } });
    expect({ ...readPins(localStorage) }).toEqual({});
    expect(localStorage.getItem(APP_PINS_KEY)).toBeNull();
    put(APP_PINS_KEY, { v: 2, devices: { d1: ["a"] } });
    expect({ ...readPins(localStorage) }).toEqual({});
    expect(localStorage.getItem(APP_PINS_KEY)).toBeNull();
  });

  it("pins and unpins; a device whose list empties leaves the record", () => {
    let pins = togglePin({}, "d1", "com.a");
    pins = togglePin(pins, "d2", "com.b");
    pins = togglePin(pins, "d1", "com.c");
    writePins(localStorage, pins);
    expect(stored(APP_PINS_KEY)).toEqual({ v: 1, devices: { d1: ["com.a", "com.c"], d2: ["com.b"] } });
    pins = togglePin(togglePin(pins, "d2", "com.b"), "d1", "com.a");
    writePins(localStorage, pins);
    expect(stored(APP_PINS_KEY)).toEqual({ v: 1, devices: { d1: ["com.c"] } });
    writePins(localStorage, togglePin(pins, "d1", "com.c"));
    expect(localStorage.getItem(APP_PINS_KEY)).toBeNull();
  });

  it("treats a device id such as __proto__ as an ordinary key", () => {
    put(APP_PINS_KEY, '{"v":1,"devices":{"__proto__":["com.a"]}}');
    const pins = readPins(localStorage);
    expect(Object.keys(pins)).toEqual(["__proto__"]);
    expect(togglePin(pins, "__proto__", "com.b")["__proto__"]).toEqual(["com.a", "com.b"]);
  });
});

describe("usage", () => {
  it("drops malformed members on reading", () => {
    put(APP_USAGE_KEY, {
      v: 1,
      devices: {
        d1: {
          ok: { lastOpenedAt: 5, launchCount: 2 },
          negative: { lastOpenedAt: -1, launchCount: 1 },
          fraction: { lastOpenedAt: 5, launchCount: 1.5 },
          text: { lastOpenedAt: "5", launchCount: 1 },
        },
        d2: [],
        d3: { bad: null },
      },
    });
    expect(JSON.parse(JSON.stringify(readUsage(localStorage)))).toEqual({ d1: { ok: { lastOpenedAt: 5, launchCount: 2 } } });
    put(APP_USAGE_KEY, { v: 1, devices: { d3: { bad: null } } });
    expect(Object.keys(readUsage(localStorage))).toEqual([]);
    expect(localStorage.getItem(APP_USAGE_KEY)).toBeNull();
  });

  it("records an open as the time and one more launch", () => {
    let usage = recordOpen({}, "d1", "com.a", 100);
    usage = recordOpen(usage, "d1", "com.a", 200);
    usage = recordOpen(usage, "d1", "com.b", 150);
    writeUsage(localStorage, usage);
    expect(stored(APP_USAGE_KEY)).toEqual({
      v: 1,
      devices: { d1: { "com.a": { lastOpenedAt: 200, launchCount: 2 }, "com.b": { lastOpenedAt: 150, launchCount: 1 } } },
    });
  });
});
