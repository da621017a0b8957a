// The local control service's status, as the core reports it.
import { defineStore } from "pinia";
import { shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type { RuntimeStatus } from "../core/types";

export const useLocalControlStore = defineStore("localControl", () => {
  const api = useApi();
  const status = shallowRef<RuntimeStatus>({ status: "disabled" });

  function apply(next: RuntimeStatus): void {
    if (typeof next === "object" && next !== null && typeof next.status === "string") status.value = next;
  }

  async function load(): Promise<void> {
    apply(await api.getLocalControlStatus());
  }

  return { status, apply, load };
});
