import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTestFrame } from "../testing/frame";
import { fail, ok } from "../testing/fakeHost";
import { useConfigStore } from "../config/configStore";
import { useEnvironmentStore } from "./environmentStore";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("environment store", () => {
  it("asks for compatibility and environment together and derives the directory", async () => {
    const { host } = createTestFrame();
    const environment = useEnvironmentStore();
    expect(environment.dir).toBe("");
    host.hold("get_compat_status");
    const refreshing = environment.refresh();
    // The environment is asked before the compatibility has answered.
    expect(host.argsOf("get_env_status")).toHaveLength(1);
    host.release(() => true);
    await refreshing;
    expect(environment.compat?.status).toBe("ok");
    expect(environment.dir).toBe("/home/user/.local/share/Vantrel2/scrcpy-linux-x86_64-v5.0.1");
  });

  it("keeps the answer that came when the other failed, and fails", async () => {
    createTestFrame({ answers: { get_compat_status: fail("no version") } });
    const environment = useEnvironmentStore();
    await expect(environment.refresh()).rejects.toBe("no version");
    expect(environment.compat).toBeNull();
    expect(environment.env?.ready).toBe(true);
  });

  it("sets the directory through the configuration merge, then asks both again; a failed re-check is only logged", async () => {
    const { host } = createTestFrame();
    const config = useConfigStore();
    await config.load();
    host.answer("get_env_status", fail("gone"));
    await config.setScrcpyDir("/opt/scrcpy");
    expect(host.argsOf("set_scrcpy_dir")).toEqual([{ path: "/opt/scrcpy" }]);
    expect(config.config?.scrcpyDir).toBe("/opt/scrcpy");
    expect(host.argsOf("get_compat_status")).toHaveLength(1);
    expect(vi.mocked(console.error).mock.calls.map((call) => call[0])).toEqual(["检测运行环境失败"]);
  });

  it("a refused directory rejects and asks nothing again", async () => {
    const { host } = createTestFrame({ answers: { set_scrcpy_dir: fail({ code: "environment.invalidDir" }) } });
    await expect(useConfigStore().setScrcpyDir("/nowhere")).rejects.toEqual({ code: "environment.invalidDir" });
    expect(host.argsOf("get_env_status")).toEqual([]);
  });

  it("the configuration shows the proxies it holds without marking itself unsaved", async () => {
    const list = { direct: "https://github.com/Genymobile/scrcpy/releases/", proxies: ["https://m.example.org"] };
    const { host } = createTestFrame({ answers: { add_proxy_address: ok(list), remove_proxy_address: ok({ ...list, proxies: [] }) } });
    const config = useConfigStore();
    const environment = useEnvironmentStore();
    await config.load();
    await environment.addProxy(" https://m.example.org ");
    expect(host.argsOf("add_proxy_address")).toEqual([{ url: " https://m.example.org " }]);
    expect(environment.proxyList).toEqual(list);
    expect(config.config?.channels.proxies).toEqual(["https://m.example.org"]);
    expect(config.dirty).toBe(false);
    await environment.removeProxy("https://m.example.org");
    expect(config.config?.channels.proxies).toEqual([]);
  });
});
