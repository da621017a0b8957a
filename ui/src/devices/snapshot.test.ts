import { describe, expect, it } from "vitest";
import { acceptsSnapshot, acceptsStatusSequence } from "./snapshot";

const list = (revision: unknown) => ({
  sortMode: "manual",
  directions: { status: "asc", name: "asc", lastConnected: "desc" },
  manualOrder: [],
  revision,
});

describe("snapshot acceptance", () => {
  it.each<[string, number | null, unknown, unknown, boolean]>([
    ["first pair at revision 0", null, [], list(0), true],
    ["first pair at a high revision", null, [], list(41), true],
    ["newer revision", 4, [], list(5), true],
    ["equal revision", 4, [], list(4), false],
    ["older revision", 4, [], list(3), false],
    ["devices that are not a list", null, {}, list(1), false],
    ["no device list", null, [], null, false],
    ["revision that is not a number", null, [], list("5"), false],
    ["revision that is not finite", 4, [], list(Infinity), false],
  ])("%s", (_, held, devices, deviceList, accepted) => {
    expect(acceptsSnapshot(held, devices, deviceList)).toBe(accepted);
  });
});

describe("status sequence", () => {
  it.each<[string, number, unknown, boolean]>([
    ["first sequence 0 after the initial -1", -1, 0, true],
    ["higher", 3, 4, true],
    ["equal", 3, 3, false],
    ["lower", 3, 2, false],
    ["missing", 3, undefined, false],
    ["not a number", -1, "7", false],
    ["not finite", -1, NaN, false],
  ])("%s", (_, last, sequence, accepted) => {
    expect(acceptsStatusSequence(last, sequence)).toBe(accepted);
  });
});
