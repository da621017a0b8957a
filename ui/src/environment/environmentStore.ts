// The scrcpy runtime as the core reports it, the set-up guide's dismissal and the download proxies (the
// configuration's `channels.proxies` are these).
import { defineStore } from "pinia";
import { computed, ref, shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type { CompatStatus, EnvStatus, ProxyList } from "../core/types";

export const useEnvironmentStore = defineStore("environment", () => {
  const api = useApi();

  const compat = shallowRef<CompatStatus | null>(null);
  const env = shallowRef<EnvStatus | null>(null);
  const dir = computed(() => env.value?.dir ?? "");
  // For this run of the page only.
  const guideDismissed = ref(false);
  const proxyList = shallowRef<ProxyList>({ direct: "", proxies: [] });

  // Both asked together; each answer that arrives is kept, and the call fails when either does.
  async function refresh(): Promise<void> {
    const [compatAnswer, envAnswer] = await Promise.allSettled([api.getCompatStatus(), api.getEnvStatus()]);
    if (compatAnswer.status === "fulfilled") compat.value = compatAnswer.value;
    if (envAnswer.status === "fulfilled") env.value = envAnswer.value;
    if (compatAnswer.status === "rejected") throw compatAnswer.reason;
    if (envAnswer.status === "rejected") throw envAnswer.reason;
  }

  function dismissGuide(): void {
    guideDismissed.value = true;
  }

  function applyProxyList(list: ProxyList): void {
    const proxies = Array.isArray(list?.proxies) ? list.proxies : [];
    proxyList.value = { direct: typeof list?.direct === "string" ? list.direct : "", proxies };
  }

  // The proxies of a whole configuration the core answered; the direct link stays as it was.
  function acceptProxies(proxies: unknown): void {
    if (!Array.isArray(proxies)) return;
    proxyList.value = { ...proxyList.value, proxies: [...(proxies as string[])] };
  }

  async function loadProxyList(): Promise<void> {
    applyProxyList(await api.getProxyList());
  }

  async function addProxy(url: string): Promise<void> {
    applyProxyList(await api.addProxyAddress(url));
  }

  async function removeProxy(url: string): Promise<void> {
    applyProxyList(await api.removeProxyAddress(url));
  }

  return {
    compat,
    env,
    dir,
    guideDismissed,
    proxyList,
    refresh,
    dismissGuide,
    acceptProxies,
    loadProxyList,
    addProxy,
    removeProxy,
  };
});
