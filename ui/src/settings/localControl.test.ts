import { describe, expect, it } from "vitest";
import type { RuntimeStatus } from "../core/types";
import { localControlLine } from "./localControl";

describe("local control line", () => {
  it.each<[string, boolean, RuntimeStatus | null, unknown]>([
    ["off", false, { status: "running", baseUrl: "http://127.0.0.1:47321" }, null],
    ["on, still disabled", true, { status: "disabled" }, { kind: "starting" }],
    ["on, starting", true, { status: "starting" }, { kind: "starting" }],
    ["on, running", true, { status: "running", baseUrl: "http://127.0.0.1:47321" }, { kind: "running", address: "127.0.0.1:47321" }],
    ["on, error", true, { status: "error", message: "端口被占用", baseUrl: "http://127.0.0.1:1" }, null],
  ])("%s", (_, enabled, status, line) => {
    expect(localControlLine(enabled, status)).toEqual(line);
  });
});
