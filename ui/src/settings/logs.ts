// The log card: retention, opening the log folder, and the run-log fields written into the defaults.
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

// A run-log field edit writes the whole effective group, so every key of it lands in the defaults with
// its current effective value.
export function runLogEdit(
  effectiveAdvanced: Readonly<Record<string, unknown>>,
  key: string,
  value: unknown,
): Record<string, unknown> {
  return { ...effectiveAdvanced, [key]: value };
}
