import { describe, expect, it } from "vitest";
import { createProxyActions } from "./proxyActions";

function setup(refuse?: unknown) {
  const added: string[] = [];
  const removed: string[] = [];
  const actions = createProxyActions({
    addProxy: async (url) => {
      if (refuse !== undefined) throw refuse;
      added.push(url);
    },
    removeProxy: async (url) => {
      if (refuse !== undefined) throw refuse;
      removed.push(url);
    },
  });
  return { actions, added, removed };
}

describe("proxy mirrors", () => {
  it.each([
    ["", false],
    ["   ", false],
    ["https://mirror.example.com", true],
  ])("the add button for %j is enabled: %s", (field, enabled) => {
    const { actions } = setup();
    actions.state.field = field;
    expect(actions.addEnabled()).toBe(enabled);
  });

  it("sends the field as typed and empties it on success", async () => {
    const { actions, added } = setup();
    actions.state.field = " https://mirror.example.com/ ";
    await actions.add();
    expect(added).toEqual([" https://mirror.example.com/ "]);
    expect(actions.state).toEqual({ field: "", error: null });
  });

  it("keeps the field and shows the core's refusal under the list", async () => {
    const { actions } = setup("地址必须以 http:// 或 https:// 开头");
    actions.state.field = "ftp://x";
    await actions.add();
    expect(actions.state).toEqual({ field: "ftp://x", error: "地址必须以 http:// 或 https:// 开头" });
    await actions.remove("https://a");
    expect(actions.state.error).toBe("地址必须以 http:// 或 https:// 开头");
  });

  it("removes by address", async () => {
    const { actions, removed } = setup();
    actions.state.error = "old";
    await actions.remove("https://mirror-two.example.org");
    expect(removed).toEqual(["https://mirror-two.example.org"]);
    expect(actions.state.error).toBeNull();
  });
});
