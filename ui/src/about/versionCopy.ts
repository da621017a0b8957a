// The about view's version rows: a click copies the version, marks the row for 1,400 ms, or shows why
// the copy failed.
export const COPIED_MS = 1400;

export type VersionRow = "app" | "scrcpy";

export interface CopyState {
  copied: VersionRow | null;
  error: unknown; // null when there is none
}

export function createVersionCopy(
  copyText: (text: string) => Promise<unknown>,
  state: CopyState = { copied: null, error: null },
) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stopTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };

  // `version` is null while it has not been read; such a row copies nothing.
  async function copy(row: VersionRow, version: string | null): Promise<void> {
    if (!version) return;
    state.error = null;
    try {
      await copyText(version);
    } catch (error) {
      state.error = error;
      return;
    }
    stopTimer();
    state.copied = row;
    timer = setTimeout(() => {
      timer = undefined;
      state.copied = null;
    }, COPIED_MS);
  }

  return { state, copy, dispose: stopTimer };
}
