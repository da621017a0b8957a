import { defineStore, createPinia } from "pinia";
import { createApp, ref } from "vue";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createApi } from "./api";
import { provideApi, useApi } from "./useApi";
import { createFakeHost, ok } from "../testing/fakeHost";

// The pattern every store follows: a setup store takes the api the app provides.
const useVersionStore = defineStore("version-example", () => {
  const api = useApi();
  const version = ref<string | null>(null);
  async function load() {
    version.value = await api.appVersion();
  }
  return { version, load };
});

afterEach(() => vi.restoreAllMocks());

describe("useApi", () => {
  it("gives a Pinia setup store the api its app provides", async () => {
    const host = createFakeHost({ answers: { "plugin:app|version": ok("2.7.0") } });
    const app = createApp({ render: () => null });
    const pinia = createPinia();
    app.use(pinia);
    provideApi(app, createApi(host.bridge));

    const store = useVersionStore(pinia);
    await store.load();
    expect(store.version).toBe("2.7.0");
    expect(host.argsOf("plugin:app|version")).toEqual([{}]);
  });

  it("fails loudly in an app that provides none", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const app = createApp({ render: () => null });
    expect(() => app.runWithContext(() => useApi())).toThrow("no api was provided");
  });
});
