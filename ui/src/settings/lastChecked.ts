// When the application last looked for an update, as a local date and time.
import type { Translate } from "../texts/translate";

const pad = (value: number) => String(value).padStart(2, "0");

export function localDateTime(ms: number): string {
  const date = new Date(ms);
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export function lastCheckedLine(lastCheckedAt: unknown, t: Translate): string {
  if (typeof lastCheckedAt !== "number" || !Number.isFinite(new Date(lastCheckedAt).getTime())) {
    return t("settings.update.neverChecked");
  }
  return t("settings.update.lastChecked", { time: localDateTime(lastCheckedAt) });
}
