// Copy with feedback: a copy that worked marks what was copied for a moment; one that failed keeps its
// reason until the next copy works. One feedback at a time: the latest answer replaces the one before.
// The mark's timer goes with the scope that made it.
import { onScopeDispose, ref, type Ref } from "vue";
import { copyText } from "../browser/clipboard";

export const COPIED_MS = 1400;

export interface CopyFeedbackOptions {
  copy?: (text: string) => Promise<unknown>;
  copiedMs?: number;
}

// `Key` names what was copied where one place offers several copies (the about view's two versions).
export function useCopyFeedback<Key = true>(options: CopyFeedbackOptions = {}) {
  const write = options.copy ?? ((text: string) => copyText(text));
  const copiedMs = options.copiedMs ?? COPIED_MS;
  const copied = ref(null) as Ref<Key | null>;
  const error = ref<unknown>(null); // null when there is none
  let timer: ReturnType<typeof setTimeout> | undefined;
  let disposed = false;

  function stopTimer(): void {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  }

  // Resolves true when the text was copied.
  async function copy(text: string, key: Key): Promise<boolean> {
    try {
      await write(text);
    } catch (reason) {
      stopTimer();
      copied.value = null;
      error.value = reason;
      return false;
    }
    stopTimer();
    error.value = null;
    copied.value = key;
    // A copy that answers after its scope ended leaves no timer behind.
    if (disposed) return true;
    timer = setTimeout(() => {
      timer = undefined;
      copied.value = null;
    }, copiedMs);
    return true;
  }

  // Forgets the mark and the failure, as when what there is to copy changed.
  function reset(): void {
    stopTimer();
    copied.value = null;
    error.value = null;
  }

  onScopeDispose(() => {
    disposed = true;
    stopTimer();
  });

  return { copied, error, copy, reset };
}
