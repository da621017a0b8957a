// The application-update check shared by the about dialog and the automatic scheduler, and the
// scheduler's wiring to the page's stores.
import { defineStore } from "pinia";
import { effectScope, onScopeDispose, ref, watch } from "vue";
import { useApi } from "../core/useApi";
import type { AppUpdateCheck } from "../core/types";
import { createUpdateScheduler, type UpdateScheduler } from "../frame/updateScheduler";
import { useConfigStore } from "../config/configStore";
import { useEnvironmentStore } from "../environment/environmentStore";
import { useInstallStore } from "../environment/installStore";
import { useAboutStore } from "./aboutStore";

export const useUpdateStore = defineStore("update", () => {
  const api = useApi();

  // An application-update check has finished (answered or failed) during this run of the page.
  const checkedThisRun = ref(false);
  let pending: Promise<AppUpdateCheck> | null = null;
  let scheduler: UpdateScheduler | null = null;
  // Created during the store's setup, so the scheduler's watchers end with the store.
  const scope = effectScope();

  // One `check_app_update` at a time; a caller during a pending check gets the same answer. Its end
  // is recorded as the configuration's `lastCheckedAt`, whatever the outcome.
  function check(): Promise<AppUpdateCheck> {
    if (pending) return pending;
    const run = api.checkAppUpdate().finally(() => {
      pending = null;
      checkedThisRun.value = true;
      const now = Date.now();
      useConfigStore().edit((draft) => {
        draft.update = { ...draft.update, lastCheckedAt: now };
      });
    });
    pending = run;
    return run;
  }

  // Started once, after the boot sequence.
  function startScheduler(): UpdateScheduler {
    if (scheduler) return scheduler;
    const config = useConfigStore();
    const environment = useEnvironmentStore();
    const install = useInstallStore();
    const aboutStore = useAboutStore();
    const started = createUpdateScheduler({
      now: () => Date.now(),
      update: () => config.config?.update,
      checkedThisRun: () => checkedThisRun.value,
      aboutOpen: () => aboutStore.aboutOpen,
      busy: () => aboutStore.appUpdateBusy,
      environmentBlocks: () => environment.env !== null && environment.env.ready !== true && !environment.guideDismissed,
      confirmationPending: () => install.confirmationPending,
      check,
      offer: (result) => aboutStore.openAbout({ mode: "result", result }),
    });
    scheduler = started;
    scope.run(() => {
      watch(() => config.config, () => started.configChanged());
      watch(
        () => aboutStore.aboutOpen,
        (open) => {
          if (!open) started.aboutClosed();
        },
      );
      watch([() => environment.env, () => environment.guideDismissed, () => install.confirmationPending], () =>
        started.tryDeferred(),
      );
      onScopeDispose(() => started.stop());
    });
    started.start();
    return started;
  }

  return { checkedThisRun, check, startScheduler };
});
