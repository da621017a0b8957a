// The scrcpy install's progress, shared by the environment page and its dialogs. The actions that
// start, follow, confirm and cancel an install live with the environment page; this is their state.
import { defineStore } from "pinia";
import { computed, ref, shallowRef } from "vue";
import type { ChannelView, InstallOutcome } from "../core/types";

export const useInstallStore = defineStore("install", () => {
  const installing = ref(false);
  const phase = ref(""); // empty while idle
  const percent = ref(0);
  const asset = ref<string | null>(null);
  const done = ref<number | null>(null);
  const total = ref<number | null>(null);
  const version = ref<string | null>(null);
  const replaceStoppingAdb = ref(false);
  const channel = shallowRef<ChannelView | null>(null);
  const attempt = ref(0);
  const attemptTotal = ref(0);
  const attemptChannel = shallowRef<ChannelView | null>(null);
  const attemptStartedAt = ref<number | null>(null); // milliseconds since 1970
  // An outcome with status "needsConfirmation" waiting for the user.
  const pendingConfirmation = shallowRef<InstallOutcome | null>(null);
  const confirmationPending = computed(() => pendingConfirmation.value !== null);
  const lastOutcome = shallowRef<InstallOutcome | null>(null);
  const note = shallowRef<InstallOutcome["noteMessage"]>(null);
  const error = shallowRef<unknown>(null);

  // The progress of the current attempt; the note, the error, the outcomes and the installing flag stay.
  function resetProgress(): void {
    phase.value = "";
    percent.value = 0;
    asset.value = null;
    done.value = null;
    total.value = null;
    version.value = null;
    replaceStoppingAdb.value = false;
    channel.value = null;
    attempt.value = 0;
    attemptTotal.value = 0;
    attemptChannel.value = null;
    attemptStartedAt.value = null;
  }

  function reset(): void {
    resetProgress();
    installing.value = false;
    pendingConfirmation.value = null;
    lastOutcome.value = null;
    note.value = null;
    error.value = null;
  }

  return {
    installing,
    phase,
    percent,
    asset,
    done,
    total,
    version,
    replaceStoppingAdb,
    channel,
    attempt,
    attemptTotal,
    attemptChannel,
    attemptStartedAt,
    pendingConfirmation,
    confirmationPending,
    lastOutcome,
    note,
    error,
    resetProgress,
    reset,
  };
});
