// The about view's version rows: a click copies the version, marks the row for a moment, or shows why
// the copy failed.
import { useCopyFeedback, type CopyFeedbackOptions } from "../composables/useCopyFeedback";

export type VersionRow = "app" | "scrcpy";

export function useVersionCopy(options: CopyFeedbackOptions = {}) {
  const feedback = useCopyFeedback<VersionRow>(options);

  // `version` is null while it has not been read; such a row copies nothing.
  async function copy(row: VersionRow, version: string | null): Promise<void> {
    if (!version) return;
    await feedback.copy(version, row);
  }

  return { copied: feedback.copied, error: feedback.error, copy };
}
