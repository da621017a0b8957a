import { describe, expect, it } from "vitest";
import type { Device, DeviceStatus, SortDirection, SortMode } from "../core/types";
import { listSignature, manualPositions, shownOrder, sortDevices, standingInPlace, type SortPrefs } from "./deviceOrder";
import { usb, wifi } from "../testing/devices";

function prefs(sortMode: SortMode, manualOrder: string[] = [], directions: Partial<SortPrefs["directions"]> = {}): SortPrefs {
  return { sortMode, manualOrder, directions: { status: "asc", name: "asc", lastConnected: "desc", ...directions } };
}

const ids = (devices: Device[]) => devices.map((device) => device.id);

describe("manual positions", () => {
  it("places ids missing from manualOrder after it, in store order, and ignores unknown and repeated ids", () => {
    const devices = [usb("a"), usb("b"), usb("c"), usb("d")];
    const positions = manualPositions(devices, ["c", "ghost", "a", "c"]);
    expect(Object.fromEntries(positions)).toEqual({ c: 0, a: 2, b: 4, d: 5 });
  });

  it("sorts a device without a position after the one that has it in manual mode", () => {
    const devices = [usb("first"), usb("second")];
    expect(ids(sortDevices(devices, {}, prefs("manual", ["second"]), "en"))).toEqual(["second", "first"]);
  });
});

describe("sorted order", () => {
  const statuses: Record<string, DeviceStatus> = { on: "idle", off1: "offline", conn: "connected", off2: "offline" };
  const devices = [usb("off1"), usb("on"), usb("none"), usb("conn"), usb("off2")];
  const manual = ["off2", "conn", "none", "on", "off1"];

  const statusCases: Array<[SortDirection, string[]]> = [
    ["asc", ["conn", "on", "none", "off2", "off1"]],
    // Descending puts offline first and connected last; equal statuses keep their manual order.
    ["desc", ["off2", "off1", "none", "on", "conn"]],
  ];
  it.each(statusCases)("status %s ranks connected, idle, unknown, offline, ties by position", (direction, expected) => {
    expect(ids(sortDevices(devices, statuses, prefs("status", manual, { status: direction }), "en"))).toEqual(expected);
  });

  it("orders names by the language's collation: digit runs as numbers, case ignored, accents counted, blanks trimmed", () => {
    const named = [
      usb("p10", "Phone 10"),
      usb("p2", "phone 2"),
      usb("P2", " Phone 2 "),
      usb("e", "Été"),
      usb("ea", "ete"),
      usb("z", "Zebra"),
    ];
    const order = ["P2", "p2", "ea", "e", "z", "p10"];
    expect(ids(sortDevices(named, {}, prefs("name", order), "en"))).toEqual(["ea", "e", "P2", "p2", "p10", "z"]);
    expect(ids(sortDevices(named, {}, prefs("name", order, { name: "desc" }), "en"))).toEqual(["z", "p10", "P2", "p2", "e", "ea"]);
  });

  it("collates Chinese names for the Chinese language", () => {
    const named = [usb("b", "北京 2"), usb("a", "北京 10"), usb("c", "阿里")];
    const sorted = ids(sortDevices(named, {}, prefs("name", []), "zh"));
    // Whatever the pinyin order of the characters, digit runs compare as numbers.
    expect(sorted.indexOf("b")).toBeLessThan(sorted.indexOf("a"));
  });

  it("follows the language of the moment: after a switch to Chinese, names sort by pinyin", () => {
    const named = [usb("zhang", "张"), usb("li", "李"), usb("wang", "王"), usb("a", "阿")];
    const byName = (lang: string) => ids(sortDevices(named, {}, prefs("name", []), lang));
    // English collation leaves Chinese characters in code point order.
    expect(byName("en")).toEqual(["zhang", "li", "wang", "a"]);
    expect(byName("zh")).toEqual(["a", "li", "wang", "zhang"]);
    expect(byName("en")).toEqual(["zhang", "li", "wang", "a"]);
  });

  it.each<[SortDirection, string[]]>([
    ["desc", ["new", "mid", "old", "never1", "never2"]],
    ["asc", ["old", "mid", "new", "never1", "never2"]],
  ])("last connected %s keeps never-connected devices at the end", (direction, expected) => {
    const timed = [usb("never2", "x", "s1", null), usb("old", "x", "s2", 100), usb("never1", "x", "s3", null), usb("new", "x", "s4", 300), usb("mid", "x", "s5", 200)];
    const order = ["never1", "never2"];
    expect(ids(sortDevices(timed, {}, prefs("lastConnected", order, { lastConnected: direction }), "en"))).toEqual(expected);
  });

  it("breaks equal start times by position", () => {
    const timed = [usb("a", "x", "s1", 5), usb("b", "x", "s2", 5)];
    expect(ids(sortDevices(timed, {}, prefs("lastConnected", ["b", "a"]), "en"))).toEqual(["b", "a"]);
  });

  it("leaves the store untouched", () => {
    const list = [wifi("b"), usb("a")];
    sortDevices(list, {}, prefs("name", []), "en");
    expect(ids(list)).toEqual(["b", "a"]);
  });
});

describe("order shown", () => {
  const sorted = ["a", "b", "c"];
  it("prefers the drag, then the grab, then the frozen order, then the sorted order", () => {
    expect(shownOrder(sorted, { drag: ["c", "a", "b"], grab: ["b", "a", "c"], frozen: ["a", "c", "b"] })).toEqual(["c", "a", "b"]);
    expect(shownOrder(sorted, { grab: ["b", "a", "c"], frozen: ["a", "c", "b"] })).toEqual(["b", "a", "c"]);
    expect(shownOrder(sorted, { frozen: ["c", "b", "a"] })).toEqual(["c", "b", "a"]);
    expect(shownOrder(sorted, {})).toEqual(sorted);
  });

  it("appends devices that appeared during a rename in sorted order and drops those that left", () => {
    expect(shownOrder(["new2", "a", "new1", "c"], { frozen: ["c", "b", "a"] })).toEqual(["c", "a", "new2", "new1"]);
  });

  it("signs the list by store order", () => {
    expect(listSignature([usb("x"), usb("y")])).toBe("x|y");
    expect(listSignature([])).toBe("");
  });
});

describe("the card in the place of one no longer shown", () => {
  it.each<[string, string[], string, string[], string | null]>([
    ["the next one", ["a", "b", "c"], "b", ["a", "c"], "c"],
    ["the first after it still shown", ["a", "b", "c", "d"], "b", ["a", "d"], "d"],
    ["the one before, when it was last", ["a", "b", "c"], "c", ["a", "b"], "b"],
    ["the nearest before still shown", ["a", "b", "c", "d"], "c", ["a"], "a"],
    ["none, when it was the only one", ["a"], "a", [], null],
    ["its own, while it is still shown (the delete failed)", ["a", "b"], "b", ["a", "b"], "b"],
    ["none, when its place is unknown", ["a", "b"], "x", ["a", "b"], null],
  ])("%s", (_name, before, gone, shown, place) => {
    expect(standingInPlace(before, gone, shown)).toBe(place);
  });
});
