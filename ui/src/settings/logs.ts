// The log card: retention and opening the log folder.
import type { LogRetention } from "../core/types";
import type { TextKey } from "../texts/translate";
import type { KeyMessage } from "../environment/flash";

export const RETENTION_OPTIONS: ReadonlyArray<{ value: LogRetention; label: TextKey }> = [
  { value: "7d", label: "settings.log.retain7" },
  { value: "30d", label: "settings.log.retain30" },
  { value: "forever", label: "settings.log.retainForever" },
];

export function currentRetention(retention: unknown): LogRetention {
  return RETENTION_OPTIONS.some((option) => option.value === retention) ? (retention as LogRetention) : "7d";
}

// The value to write for a choice, or null when the choice is the current one (nothing is sent).
export function retentionChange(current: unknown, chosen: LogRetention): LogRetention | null {
  return chosen === currentRetention(current) ? null : chosen;
}

export async function openLogFolder(openLogDir: () => Promise<unknown>, showFlash: (message: KeyMessage) => void) {
  try {
    await openLogDir();
    showFlash({ key: "settings.log.dirOpened", tone: "success" });
  } catch (error) {
    console.error("打开日志目录失败", error);
    showFlash({ key: "settings.log.dirFailed", tone: "failure" });
  }
}
