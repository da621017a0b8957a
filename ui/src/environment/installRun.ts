// The one set of install actions of the page run, shared by the environment page, the set-up guide and
// the unverified-download dialog, over the frame's install store.
import { defineStore } from "pinia";
import { watch } from "vue";
import { useApi } from "../core/useApi";
import { createInstallActions } from "./installActions";
import { useEnvironmentStore } from "./environmentStore";
import { useInstallStore } from "./installStore";

export const useInstallRun = defineStore("installRun", () => {
  const environment = useEnvironmentStore();
  const actions = createInstallActions({
    api: useApi(),
    store: useInstallStore(),
    refreshEnvironment: () => environment.refresh(),
  });
  // Lives with the store, so for the whole run.
  watch(
    () => environment.env?.ready,
    (ready, wasReady) => actions.environmentChanged(wasReady, ready),
  );
  return { ...actions };
});
